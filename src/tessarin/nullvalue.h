#pragma once
#include "tessarin/variantvalue.h"

namespace Tessarin
{

/// Nothing: empty text, zero, false, no members.
class NullValue : public Value
{
public:
    VariantValue lookupIn(const Value &) const override { return VariantValue(); }
};

} // namespace Tessarin
