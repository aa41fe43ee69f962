#include "foundation/filter/lineends.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Norvander::Filter
{

namespace
{

bool endsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

#if defined(__SSE2__)
/// One bit per byte of the 64 at `data` that equals `c`.
inline uint64_t equal(const char *data, __m128i c)
{
    uint64_t bits = 0;
    for (int i = 0; i < 4; ++i)
    {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * i));
        bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, c)))) << (16 * i);
    }
    return bits;
}
#endif

} // namespace

const char *LineEnds::irregular(const char *data, const char *limit, bool blanks)
{
    const char *p = data;
    bool cr = false;
#if defined(__SSE2__)
    const __m128i crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
    const __m128i spaces = _mm_set1_epi8(' '), tabs = _mm_set1_epi8('\t');
    uint64_t carry = 0;
    while (limit - p >= 64)
    {
        uint64_t cr64 = equal(p, crs), lf64 = equal(p, lfs);
        // the byte after the block completes the masks of what follows each byte
        const uint64_t top = uint64_t{1} << 63;
        uint64_t lfAfter = (lf64 >> 1) | (p[64] == '\n' ? top : 0);
        uint64_t changed = (cr64 & ~lfAfter) | (lf64 & ~((cr64 << 1) | carry));
        if (blanks)
        {
            uint64_t space64 = equal(p, spaces), tab64 = equal(p, tabs);
            uint64_t after = ((space64 | tab64 | cr64 | lf64) >> 1) | (endsBlank(p[64]) ? top : 0);
            changed |= tab64 | (space64 & after);
        }
        if (changed != 0) return p + __builtin_ctzll(changed);
        carry = cr64 >> 63;
        p += 64;
    }
    cr = carry != 0;
#endif
    for (; p < limit; ++p)
    {
        char c = *p;
        if (c == '\r' ? p[1] != '\n' : c == '\n' ? !cr : blanks && (c == '\t' || (c == ' ' && endsBlank(p[1]))))
            return p;
        cr = c == '\r';
    }
    return limit;
}

} // namespace Norvander::Filter
