#pragma once
#include "tessarin/variantvalue.h"

namespace Tessarin
{

/// The built-in variable "smarty": its member "now" is the current Unix time; every other member is null.
class State : public Value
{
public:
    VariantValue member(const char *name, size_t size) const override;
};

} // namespace Tessarin
