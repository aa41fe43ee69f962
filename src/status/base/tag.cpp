#include "status/base/tag.h"

#include <cstring>

namespace Status
{

namespace
{

size_t length(const Norvander::JSON::Value &value, const char *text)
{
    if (!text) return 0;
    // A string's own length counts the bytes behind an embedded NUL as well.
    return value.type() == fjson_type_string ? value.size() : std::strlen(text);
}

} // namespace

Tag::Tag(const Norvander::JSON::Value &value) : _value(value), _text(_value.c_str()), _size(length(_value, _text)) {}

Tag::Tag(const Tag &other) : _value(other._value), _text(_value.c_str()), _size(other._size) {}

Tag &Tag::operator=(const Tag &other)
{
    if (this == &other) return *this;
    _value = other._value;
    _text = _value.c_str();
    _size = other._size;
    return *this;
}

Tag::~Tag() = default;

} // namespace Status
