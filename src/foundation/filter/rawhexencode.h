#pragma once
#include "foundation/filter/filter.h"

namespace Norvander::Filter
{

/// Every byte as two upper-case hex digits, one two-byte piece per byte.
class RawHexEncode : public Filter
{
public:
    explicit RawHexEncode(Result *next) : Filter(next) {}

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

    static constexpr const char *_hex = "0123456789ABCDEF";
};

} // namespace Norvander::Filter
