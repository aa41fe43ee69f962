#include "foundation/filter/lineends.h"

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace Norvander::Filter
{

namespace
{

bool endsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// The bytes of a 64-byte block at `p` that the rules stop at, from one bit per byte for each of the four kinds;
/// p[64] completes the masks of what follows each byte, `carry` tells whether the byte before the block was a CR.
inline uint64_t irregularBits(uint64_t cr, uint64_t lf, uint64_t space, uint64_t tab, const char *p, uint64_t &carry,
                              bool blanks)
{
    const uint64_t top = uint64_t{1} << 63;
    uint64_t lfAfter = (lf >> 1) | (p[64] == '\n' ? top : 0);
    uint64_t bits = (cr & ~lfAfter) | (lf & ~((cr << 1) | carry));
    if (blanks)
    {
        uint64_t after = ((space | tab | cr | lf) >> 1) | (endsBlank(p[64]) ? top : 0);
        bits |= tab | (space & after);
    }
    carry = cr >> 63;
    return bits;
}

#if defined(__SSE2__)
uint64_t equal128(const char *p, char c)
{
    const __m128i wanted = _mm_set1_epi8(c);
    uint64_t bits = 0;
    for (int i = 0; i < 4; ++i)
    {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
        bits |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)))} << (16 * i);
    }
    return bits;
}

/// Whole 64-byte blocks, while the byte after one is still before `limit`: the first stop, or null with `p` moved
/// past the blocks.
const char *blocks128(const char *&p, const char *limit, bool blanks, uint64_t &carry)
{
    for (; limit - p >= 64; p += 64)
    {
        uint64_t space = blanks ? equal128(p, ' ') : 0, tab = blanks ? equal128(p, '\t') : 0;
        uint64_t bits = irregularBits(equal128(p, '\r'), equal128(p, '\n'), space, tab, p, carry, blanks);
        if (bits != 0) return p + __builtin_ctzll(bits);
    }
    return nullptr;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Twice the bytes a compare, where the processor has it: most of what a relaxed body costs beyond its digest.
#define KESTROM_LINEENDS_AVX2 1
__attribute__((target("avx2"))) uint64_t equal256(const char *p, char c)
{
    const __m256i wanted = _mm256_set1_epi8(c);
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
    return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)))} |
           uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)))} << 32;
}

__attribute__((target("avx2"))) const char *blocks256(const char *&p, const char *limit, bool blanks, uint64_t &carry)
{
    for (; limit - p >= 64; p += 64)
    {
        uint64_t space = blanks ? equal256(p, ' ') : 0, tab = blanks ? equal256(p, '\t') : 0;
        uint64_t bits = irregularBits(equal256(p, '\r'), equal256(p, '\n'), space, tab, p, carry, blanks);
        if (bits != 0) return p + __builtin_ctzll(bits);
    }
    return nullptr;
}

bool hasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
#endif

} // namespace

const char *LineEnds::irregular(const char *data, const char *limit, bool blanks)
{
    const char *p = data;
    uint64_t carry = 0;
#if defined(KESTROM_LINEENDS_AVX2)
    static const bool avx2 = hasAvx2();
    if (const char *hit = avx2 ? blocks256(p, limit, blanks, carry) : blocks128(p, limit, blanks, carry)) return hit;
#elif defined(__SSE2__)
    if (const char *hit = blocks128(p, limit, blanks, carry)) return hit;
#endif
    bool cr = carry != 0;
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
