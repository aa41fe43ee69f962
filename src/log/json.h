#pragma once
// How the logs read numbers and texts out of message and result JSON.
#include "foundation/json/function.h"
#include "foundation/json/processor.h"
#include "foundation/json/value.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace Log
{

/**
 * A member as the log formats have always counted it: a boolean 0 or 1, a double truncated towards zero, an
 * integer as it is, a string read as a decimal number in 32 bits, anything else 0.
 */
inline int64_t integer(const Norvander::JSON::Value &value)
{
    switch (value.type())
    {
    case fjson_type_boolean:
    case fjson_type_int:
    case fjson_type_double:
        return value.numeric();
    case fjson_type_string:
        return static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
    default:
        return 0;
    }
}

/// The JSON text of any value, strings quoted, in the library's spaced form; "null" for null. A NUL in a string is
/// written as \u0000: the library's own text would end the string there and lose the rest of a tag.
inline std::string serialised(const Norvander::JSON::Value &value)
{
    if (value.type() == fjson_type_null) return "null";
    std::string text;
    Norvander::JSON::Appender appender(text);
    value.dumpto(appender);
    return text;
}

/// Adds a member that the object (an object already) does not have yet, without looking for it first; shared.
inline void insert(Norvander::JSON::Value &object, const char *name, const Norvander::JSON::Value &value)
{
    namespace function = Norvander::JSON::function;
    function::object_add_new(object.object(), name, function::get(value.object()));
}

} // namespace Log
