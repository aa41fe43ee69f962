#pragma once
#include "dns/resolver/constants.h"

namespace DNS
{

/// The header bits of a query (BIT_AD, BIT_CD, BIT_DO, BIT_RD); a plain value.
class Bits
{
public:
    Bits(int bits = BIT_RD) : _bits(bits) {}
    virtual ~Bits() = default;

    bool AD() const { return _bits & BIT_AD; }
    bool CD() const { return _bits & BIT_CD; }
    bool DO() const { return _bits & BIT_DO; }
    bool RD() const { return _bits & BIT_RD; }
    bool dnssec() const { return DO(); }
    int value() const { return _bits; }

private:
    int _bits;
};

} // namespace DNS
