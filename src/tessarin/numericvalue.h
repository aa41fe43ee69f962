#pragma once
#include "tessarin/variantvalue.h"

namespace Tessarin
{

class NumericValue : public Value
{
public:
    explicit NumericValue(int64_t value) : _value(value) {}

    std::string toString() const override;
    int64_t toNumeric() const override { return _value; }
    bool toBoolean() const override { return _value != 0; }
    double toDouble() const override { return double(_value); }
    /// As a key an integer is a position; a negative one is a huge position, so it finds nothing in a list.
    VariantValue lookupIn(const Value &container) const override { return container.member(size_t(uint64_t(_value))); }

private:
    int64_t _value;
};

} // namespace Tessarin
