/*
 * Presents one stored flag as a template value, converted on each call: true reads as "true", 1
 * and 1.0, false as "false", 0 and 0.0.
 */
#pragma once
#include "tessarin/variantvalue.h"

namespace Tessarin
{

class BoolValue : public Value
{
public:
    explicit BoolValue(bool value) : _value(value) {}

    std::string toString() const override { return _value ? "true" : "false"; }
    int64_t toNumeric() const override { return _value ? 1 : 0; }
    bool toBoolean() const override { return _value; }
    double toDouble() const override { return _value ? 1.0 : 0.0; }
    /// As a key a boolean picks position 1 or 0.
    VariantValue lookupIn(const Value &container) const override { return container.member(size_t(_value ? 1 : 0)); }

private:
    bool _value;
};

} // namespace Tessarin
