#pragma once
#include "tessarin/variantvalue.h"

namespace Tessarin
{

/// Bytes in no particular encoding; as a number read like strtoll and strtod, 0 when unreadable.
class StringValue : public Value
{
public:
    explicit StringValue(std::string value) : _value(std::move(value)) {}

    std::string toString() const override { return _value; }
    int64_t toNumeric() const override;
    /// False only for the empty text and for "0".
    bool toBoolean() const override { return !_value.empty() && _value != "0"; }
    double toDouble() const override;

    const std::string &text() const { return _value; }

private:
    std::string _value;
};

} // namespace Tessarin
