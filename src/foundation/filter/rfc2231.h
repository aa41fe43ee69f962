#pragma once
#include "foundation/filter/hexencode.h"

namespace Norvander::Filter
{

/// Percent-encodes a MIME parameter value; the caller writes "utf-8''" in front of a non-ASCII value.
class Rfc2231 : public HexEncode
{
public:
    explicit Rfc2231(Result *next) : HexEncode(next, " *'%()<>@,;:\\\"/[]?=") {}
};

} // namespace Norvander::Filter
