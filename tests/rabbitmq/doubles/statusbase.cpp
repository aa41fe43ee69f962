// The message tags as the broker-layer tests need them, for a tree in which the
// shared delivery-state values are still headers only; built only while status_base has no sources.
#include "status/base/tag.h"
#include "status/base/tags.h"

#include <cstring>
#include <string>

namespace Status
{

Tag::Tag(const Norvander::JSON::Value &value) : _value(value), _text(_value.c_str()) {}
Tag::Tag(const Tag &other) : _value(other._value), _text(_value.c_str()) {}
Tag &Tag::operator=(const Tag &other)
{
    _value = other._value;
    _text = _value.c_str();
    return *this;
}
Tag::~Tag() = default;

bool Tag::operator==(const Tag &other) const
{
    return std::strcmp(_text ? _text : "", other._text ? other._text : "") == 0;
}
bool Tag::operator<(const Tag &other) const
{
    return std::strcmp(_text ? _text : "", other._text ? other._text : "") < 0;
}

Tags::Tags(const Norvander::JSON::Value &value)
{
    if (value.type() != fjson_type_array) return;
    for (size_t index = 0; index < value.size(); ++index)
    {
        auto element = value.get(static_cast<int>(index));
        if (element.type() == fjson_type_string) emplace_back(element);
    }
}
Tags::~Tags() = default;

} // namespace Status
