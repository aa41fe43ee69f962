#pragma once
#include "tessarin/variantvalue.h"

namespace Tessarin
{

class DoubleValue : public Value
{
public:
    explicit DoubleValue(double value) : _value(value) {}

    bool arithmeticFloat() const override { return true; }
    /// At most five decimals, without trailing zeros or a trailing point.
    std::string toString() const override;
    int64_t toNumeric() const override;
    bool toBoolean() const override { return _value != 0.0; }
    double toDouble() const override { return _value; }

private:
    double _value;
};

} // namespace Tessarin
