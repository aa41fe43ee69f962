/*
 * Lets a template read a JSON value through one set of conversions, chosen by the value's type.
 * Member and element lookups wrap what they find in a new wrapper, so they can be chained; asking
 * a non-object for a named member gives a wrapped null instead of an error.
 */
#include "log/jsonwrapper.h"

#include "log/json.h"
#include "tessarin/variantvalue.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Log
{

std::string JsonWrapper::toString() const
{
    switch (_value.type())
    {
    case fjson_type_null:
        return "-";
    case fjson_type_array:
    case fjson_type_object:
        return serialised(_value);
    default:
        return _value.str();
    }
}

int64_t JsonWrapper::toInteger() const
{
    return integer(_value);
}

bool JsonWrapper::toBoolean() const
{
    return _value.boolean();
}

double JsonWrapper::toDouble() const
{
    return _value.decimal();
}

size_t JsonWrapper::memberCount() const
{
    switch (_value.type())
    {
    case fjson_type_null:
        return 0;
    case fjson_type_object:
    case fjson_type_array:
    case fjson_type_string:
        return _value.size();
    default:
        // Booleans and numbers have no elements, so the length of their text is counted.
        return std::strlen(_value.c_str());
    }
}

Tessarin::VariantValue JsonWrapper::member(const char *name, size_t size) const
{
    if (_value.type() != fjson_type_object) return std::make_shared<JsonWrapper>(Norvander::JSON::Value());
    // The copy gives the lookup a NUL-terminated key that may be changed; a key that itself
    // contains "_" cannot be reached by name.
    std::string key(name, size);
    for (auto &c : key)
        if (c == '_') c = '-';
    return std::make_shared<JsonWrapper>(_value.get(key.c_str()));
}

Tessarin::VariantValue JsonWrapper::member(size_t index) const
{
    return std::make_shared<JsonWrapper>(_value.get(static_cast<int32_t>(index)));
}

} // namespace Log
