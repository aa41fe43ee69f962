#pragma once
#include "amqp/field.h"
#include "amqp/numericfield.h"
#include <algorithm>
#include <string>
#include <string_view>

namespace AMQP
{

/**
 * An octet string whose length is written as a `Length` field. A short string holds at most 255 octets on
 * the wire: a longer text is cut there when encoded, so that the frame stays well formed.
 */
template <typename Length, char F> class StringField : public Field
{
    std::string _data;

    static constexpr size_t maximum = sizeof(decltype(Length().value())) == 1 ? 255 : 0xFFFFFFFFu;
    size_t length() const { return std::min(_data.size(), maximum); }

public:
    StringField() = default;
    StringField(const std::string &value) : _data(value) {}
    StringField(std::string &&value) : _data(std::move(value)) {}
    StringField(std::string_view value) : _data(value) {}
    StringField(const char *value) : _data(value) {}
    explicit StringField(InBuffer &frame)
    {
        auto size = Length(frame).value();
        _data.assign(frame.nextData(size), size);
    }

    const std::string &value() const { return _data; }

    std::unique_ptr<Field> clone() const override { return std::make_unique<StringField>(_data); }
    size_t size() const override { return sizeof(decltype(Length().value())) + length(); }
    void fill(OutBuffer &buffer) const override
    {
        Length(static_cast<decltype(Length().value())>(length())).fill(buffer);
        buffer.add(_data.data(), length());
    }
    char typeID() const override { return F; }
    void output(std::ostream &stream) const override { stream << "string(" << _data << ")"; }
    operator const std::string &() const override { return _data; }
    bool isString() const override { return true; }
};

using ShortString = StringField<UOctet, 's'>;
using LongString = StringField<ULong, 'S'>;

} // namespace AMQP
