#pragma once
#include "amqp/field.h"
#include "amqp/inbuffer.h"
#include "amqp/outbuffer.h"

namespace AMQP
{

/// Eight flags in one octet; flag i is bit i, bit 0 the least significant.
class BooleanSet : public Field
{
    uint8_t _byte;

public:
    BooleanSet(bool first = false, bool second = false, bool third = false, bool fourth = false, bool fifth = false,
               bool sixth = false, bool seventh = false, bool eighth = false)
        : _byte(static_cast<uint8_t>(first | second << 1 | third << 2 | fourth << 3 | fifth << 4 | sixth << 5 |
                                     seventh << 6 | eighth << 7))
    {
    }
    explicit BooleanSet(InBuffer &frame) : _byte(frame.nextUint8()) {}

    bool get(uint32_t index) const { return index < 8 && (_byte >> index & 1) != 0; }
    void set(uint32_t index, bool value)
    {
        if (index > 7) return;
        if (value)
            _byte = static_cast<uint8_t>(_byte | 1u << index);
        else
            _byte = static_cast<uint8_t>(_byte & ~(1u << index));
    }
    uint8_t value() const { return _byte; }

    std::unique_ptr<Field> clone() const override { return std::make_unique<BooleanSet>(*this); }
    size_t size() const override { return 1; }
    void fill(OutBuffer &buffer) const override { buffer.add(_byte); }
    char typeID() const override { return 't'; }
    void output(std::ostream &stream) const override
    {
        stream << "booleanset(";
        for (uint32_t i = 0; i < 8; ++i)
            stream << (i ? "," : "") << (get(i) ? 1 : 0);
        stream << ")";
    }
    bool isBoolean() const override { return true; }
};

} // namespace AMQP
