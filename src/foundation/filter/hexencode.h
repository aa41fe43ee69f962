#pragma once
#include "foundation/filter/filter.h"

namespace Norvander::Filter
{

/// Percent-escapes (lower-case digits) every byte that is not printable or is in the reserved set.
class HexEncode : public Filter
{
public:
    /// `reserved` may be null; it is not copied and must outlive the filter.
    HexEncode(Result *next, const char *reserved) : Filter(next), _reserved(reserved) {}

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

    bool allowed(char c) const;

private:
    static constexpr const char *_hex = "0123456789abcdef";
    const char *_reserved;
};

} // namespace Norvander::Filter
