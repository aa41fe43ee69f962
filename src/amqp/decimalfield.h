#pragma once
#include "amqp/field.h"
#include "amqp/inbuffer.h"
#include "amqp/outbuffer.h"
#include <cmath>

namespace AMQP
{

/// A decimal: `number` / 10^`places`.
class DecimalField : public Field
{
    uint8_t _places;
    uint32_t _number;

public:
    DecimalField(uint8_t places = 0, uint32_t number = 0) : _places(places), _number(number) {}
    explicit DecimalField(InBuffer &frame) : _places(frame.nextUint8()), _number(frame.nextUint32()) {}

    uint8_t places() const { return _places; }
    uint32_t number() const { return _number; }
    double value() const { return _number / std::pow(10.0, _places); }

    std::unique_ptr<Field> clone() const override { return std::make_unique<DecimalField>(_places, _number); }
    size_t size() const override { return 5; }
    void fill(OutBuffer &buffer) const override
    {
        buffer.add(_places);
        buffer.add(_number);
    }
    char typeID() const override { return 'D'; }
    void output(std::ostream &stream) const override { stream << "decimal(" << value() << ")"; }
    operator float() const override { return static_cast<float>(value()); }
    operator double() const override { return value(); }
    bool isDecimal() const override { return true; }
};

} // namespace AMQP
