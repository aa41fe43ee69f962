#pragma once
#include "foundation/filter/hexdecode.h"

namespace Norvander::Filter
{

/// Decodes form and URL encoding: percent-escapes, and "+" as a space.
class UrlDecode : public HexDecode
{
public:
    explicit UrlDecode(Result *next) : HexDecode(next) {}

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override { return decode(data, size, stable, true); }
};

} // namespace Norvander::Filter
