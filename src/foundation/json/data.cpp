/*
 * Gives a counted handle on a libfastjson object lenient reads and in-place member changes. The
 * reads switch on the object's kind and convert what they find, so a kind with no sensible
 * conversion yields a default instead of an error. The member changes act on the shared object, so
 * other handles on it see them. Changing the kind instead swaps the object under this one handle.
 */
#include "foundation/json/data.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace Norvander::JSON
{

// Other handles on the old object keep it unchanged; this one gives up its reference and starts
// empty. A kind without a case, such as null, leaves the handle null.
fjson_object *Data::force(fjson_type kind)
{
    if (type() == kind) return _object;
    fjson_object *made = nullptr;
    switch (kind)
    {
    case fjson_type_boolean:
        made = function::new_boolean(false);
        break;
    case fjson_type_double:
        made = function::new_double(0.0);
        break;
    case fjson_type_int:
        made = function::new_int(0);
        break;
    case fjson_type_object:
        made = function::new_object();
        break;
    case fjson_type_array:
        made = function::new_array();
        break;
    case fjson_type_string:
        made = function::new_string("");
        break;
    default:
        break;
    }
    function::put(_object);
    _object = made;
    return _object;
}

size_t Data::size() const
{
    switch (type())
    {
    case fjson_type_null:
        return 0;
    case fjson_type_object:
        return function::object_length(_object);
    case fjson_type_array:
        return function::array_length(_object);
    case fjson_type_string:
        return function::get_string_len(_object);
    default:
        return function::size(_object);
    }
}

const char *Data::c_str() const
{
    // A string comes back as its raw text without quotes, any other kind but null as its JSON
    // text.
    switch (type())
    {
    case fjson_type_null:
        return nullptr;
    case fjson_type_string:
        return function::get_string(_object);
    default:
        return function::to_json_string(_object);
    }
}

int64_t Data::numeric() const
{
    switch (type())
    {
    case fjson_type_boolean:
        return function::get_boolean(_object) ? 1 : 0;
    case fjson_type_int:
        return function::get_int64(_object);
    case fjson_type_double:
    {
        // A plain cast of NaN or of a value beyond 64 bits is undefined; saturate instead.
        double value = std::trunc(function::get_double(_object));
        if (std::isnan(value)) return 0;
        // The literal rounds to 2^63 as a double, one above the largest int64_t, so the comparison
        // must include equality: 2^63 itself would not fit the cast.
        if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
        if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(value);
    }
    case fjson_type_string:
        return std::atoi(function::get_string(_object));
    default:
        return 0;
    }
}

double Data::decimal() const
{
    switch (type())
    {
    case fjson_type_boolean:
        return function::get_boolean(_object) ? 1.0 : 0.0;
    case fjson_type_int:
        return static_cast<double>(function::get_int64(_object));
    case fjson_type_double:
        return function::get_double(_object);
    case fjson_type_string:
        return std::strtod(function::get_string(_object), nullptr);
    default:
        return 0.0;
    }
}

bool Data::boolean() const
{
    switch (type())
    {
    case fjson_type_boolean:
        return function::get_boolean(_object);
    case fjson_type_int:
        return function::get_int64(_object) != 0;
    case fjson_type_double:
        // Truncating first keeps this in step with numeric(): 0.5 becomes 0 and reads as false.
        return std::trunc(function::get_double(_object)) != 0.0;
    case fjson_type_string:
        // The content is not looked at, so even an empty string or "false" reads as true.
        return true;
    default:
        return false;
    }
}

std::string Data::str() const
{
    switch (type())
    {
    case fjson_type_null:
        return "null";
    case fjson_type_string:
        // The explicit length keeps NUL bytes inside the string, where c_str() alone would end the
        // copy early.
        return std::string(function::get_string(_object), function::get_string_len(_object));
    default:
        return function::to_json_string(_object);
    }
}

void Data::set(const char *name, const Data &value)
{
    if (name == nullptr) return;
    force(fjson_type_object);
    // The library takes over one reference, so an extra one is taken here and `value` keeps its
    // own.
    function::object_add(_object, name, function::get(value._object));
}

void Data::insert(const char *name, const Data &value)
{
    if (name == nullptr) return;
    force(fjson_type_object);
    function::object_add_new(_object, name, function::get(value._object));
}

void Data::remove(const char *name)
{
    // Unlike set(), this does not force an object: removing from another kind leaves the value as
    // it is.
    if (name == nullptr || type() != fjson_type_object) return;
    function::object_del(_object, name);
}

} // namespace Norvander::JSON
