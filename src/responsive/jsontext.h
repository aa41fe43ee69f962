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
    std::string text;
    JSON::Appender appender(text);
    char buffer[256];
    value.dumpto(appender, buffer, sizeof buffer);
    return text;
}

} // namespace Norvander::Responsive
