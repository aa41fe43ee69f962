#include "amqp/array.h"
#include "amqp/inbuffer.h"
#include "amqp/outbuffer.h"
#include "amqp/stringfield.h"

namespace AMQP
{

Array::Array(InBuffer &frame)
{
    uint32_t remaining = frame.nextUint32();
    while (remaining != 0)
    {
        remaining -= 1;
        auto field = Field::decode(frame);
        if (!field) continue;
        remaining -= static_cast<uint32_t>(field->size());
        _fields.push_back(std::move(field));
    }
}

Array::Array(const Array &array) : Field()
{
    _fields.reserve(array._fields.size());
    for (const auto &field : array._fields)
        _fields.push_back(field->clone());
}

Array &Array::operator=(const Array &array)
{
    if (this == &array) return *this;
    Array copy(array);
    _fields = std::move(copy._fields);
    return *this;
}

const Field &Array::get(uint32_t index) const
{
    static const ShortString empty;
    if (index < _fields.size()) return *_fields[index];
    return empty;
}

size_t Array::size() const
{
    size_t result = 4;
    for (const auto &field : _fields)
        result += field->encodedSize();
    return result;
}

void Array::fill(OutBuffer &buffer) const
{
    buffer.add(static_cast<uint32_t>(size() - 4));
    for (const auto &field : _fields)
        field->encode(buffer);
}

void Array::output(std::ostream &stream) const
{
    stream << "array(";
    for (size_t i = 0; i < _fields.size(); ++i)
    {
        stream << (i ? "," : "");
        _fields[i]->output(stream);
    }
    stream << ")";
}

} // namespace AMQP
