/*
 * Builds a message's tag list from a broker header's field array or from a JSON array, keeping the
 * strings in their order and passing over other elements.
 */
#include "status/base/tags.h"

#include "amqp/array.h"

#include <string>

namespace Status
{

Tags::Tags(const AMQP::Array &array)
{
    uint32_t count = array.count();
    // The count includes elements that the loop skips, so this reserves an upper bound.
    reserve(count);
    for (uint32_t index = 0; index < count; ++index)
    {
        const AMQP::Field &field = array.get(index);
        if (!field.isString()) continue;
        const std::string &bytes = field;
        emplace_back(Norvander::JSON::Value(bytes));
    }
}

Tags::Tags(const Norvander::JSON::Value &value)
{
    if (value.type() != fjson_type_array) return;
    size_t count = value.size();
    reserve(count);
    for (size_t index = 0; index < count; ++index)
    {
        Norvander::JSON::Value element = value.get(static_cast<int>(index));
        if (element.type() == fjson_type_string) emplace_back(element);
    }
}

Tags::~Tags() = default;

} // namespace Status
