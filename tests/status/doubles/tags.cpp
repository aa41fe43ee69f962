// A message's tags as plain copies, until the delivery state's tag classes land.
#include "status/base/tags.h"

namespace Status
{

Tag::Tag(const Tag &other) : _value(other._value), _text(_value.c_str()) {}

Tag &Tag::operator=(const Tag &other)
{
    _value = other._value;
    _text = _value.c_str();
    return *this;
}

Tag::~Tag() = default;

Tags::~Tags() = default;

} // namespace Status
