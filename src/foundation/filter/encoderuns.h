#pragma once
// Shared by the encoders of this directory; not part of the interface.
#include "foundation/filter/filter.h"

namespace Norvander::Filter::Detail
{

/// Passes runs of bytes for which `plain` holds in one call (caller's flag) and hands every other byte to `escape`.
template <typename Plain, typename Escaper>
size_t encodeRuns(const char *data, size_t size, bool stable, Result *next, Plain plain, Escaper escape)
{
    size_t total = 0;
    const char *run = data;
    const char *end = data + size;
    for (const char *p = data; p < end; ++p)
    {
        if (plain(*p)) continue;
        if (p > run) total += next->append(run, static_cast<size_t>(p - run), stable);
        total += escape(*p);
        run = p + 1;
    }
    if (end > run) total += next->append(run, static_cast<size_t>(end - run), stable);
    return total;
}

/// "%" and two digits from `hex`, not stable.
inline size_t percent(Result *next, const char *hex, char c)
{
    auto byte = static_cast<unsigned char>(c);
    char escape[3] = {'%', hex[byte >> 4], hex[byte & 0x0F]};
    return next->append(escape, 3, false);
}

} // namespace Norvander::Filter::Detail
