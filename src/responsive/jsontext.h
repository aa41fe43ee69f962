#pragma once
#include "foundation/json/processor.h"
#include "foundation/json/value.h"

#include <string>

namespace Norvander::Responsive
{

/// A string as it is, any other value as its JSON text without blanks (so [1, 2] reads "[1,2]"), null as "".
inline std::string compactText(const JSON::Value &value)
{
    switch (value.type())
    {
    case fjson_type_null:
        return {};
    case fjson_type_string:
        return std::string(value.c_str(), value.size());
    default:
        break;
    }
    class Collect : public JSON::Processor
    {
    public:
        size_t process(const char *data, size_t size) override
        {
            text.append(data, size);
            return size;
        }
        std::string text;
    } collect;
    char buffer[256];
    value.dumpto(collect, buffer, sizeof buffer);
    return collect.text;
}

} // namespace Norvander::Responsive
