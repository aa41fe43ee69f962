/*
 * Computes CRC-32C either with the processor's crc32 instruction or with eight lookup tables built
 * at compile time. The dispatcher picks a path on its first call and keeps it for the life of the
 * process. Both paths take the running register and return it uninverted, so a buffer can be fed
 * in pieces by passing each result to the next call.
 */
#include "foundation/toolbox/crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <nmmintrin.h>
#endif

namespace Norvander::Toolbox
{

namespace
{

using Table = std::array<uint32_t, 256>;

// Entry i is the register after byte i has been shifted out lowest bit first, as the reflected
// polynomial requires. For 128, seven shifts bring the set bit down to 1 and the eighth leaves the
// polynomial itself, which the assertion on entry 128 checks.
constexpr Table byteTable()
{
    Table table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) ? (r >> 1) ^ 0x82F63B78u : r >> 1;
        table[i] = r;
    }
    return table;
}

constexpr Table nextTable(const Table &before, const Table &base)
{
    Table table{};
    for (size_t i = 0; i < 256; ++i)
        table[i] = (before[i] >> 8) ^ base[before[i] & 0xff];
    return table;
}

// Slicing-by-8: o32 is the byte table, each later one advances the CRC by one more byte of zeros.
constexpr Table crc_tableil8_o32 = byteTable();
constexpr Table crc_tableil8_o40 = nextTable(crc_tableil8_o32, crc_tableil8_o32);
constexpr Table crc_tableil8_o48 = nextTable(crc_tableil8_o40, crc_tableil8_o32);
constexpr Table crc_tableil8_o56 = nextTable(crc_tableil8_o48, crc_tableil8_o32);
constexpr Table crc_tableil8_o64 = nextTable(crc_tableil8_o56, crc_tableil8_o32);
constexpr Table crc_tableil8_o72 = nextTable(crc_tableil8_o64, crc_tableil8_o32);
constexpr Table crc_tableil8_o80 = nextTable(crc_tableil8_o72, crc_tableil8_o32);
constexpr Table crc_tableil8_o88 = nextTable(crc_tableil8_o80, crc_tableil8_o32);

static_assert(crc_tableil8_o32[1] == 0xF26B8303u);
static_assert(crc_tableil8_o32[128] == 0x82F63B78u);

inline uint32_t step(uint32_t crc, uint8_t byte)
{
    return (crc >> 8) ^ crc_tableil8_o32[(crc ^ byte) & 0xff];
}

inline uint32_t load32(const uint8_t *p)
{
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word; // little-endian on every host this runs on
}

using Path = uint32_t (*)(const void *, size_t, uint32_t);

} // namespace

uint32_t crc32Table(const void *data, size_t size, uint32_t crc)
{
    auto p = static_cast<const uint8_t *>(data);
    // Steps byte by byte to a four-byte boundary so that the loads in the main loop are aligned;
    // the result does not depend on where the split falls.
    while (size > 0 && (reinterpret_cast<uintptr_t>(p) & 3) != 0)
    {
        crc = step(crc, *p++);
        --size;
    }
    for (; size >= 8; size -= 8, p += 8)
    {
        crc ^= load32(p);
        uint32_t high = load32(p + 4);
        // The register is already folded into the first four bytes. The first byte still has seven
        // to follow, so it takes the o88 table; the eighth has none and takes o32.
        crc = crc_tableil8_o88[crc & 0xff] ^ crc_tableil8_o80[(crc >> 8) & 0xff] ^
              crc_tableil8_o72[(crc >> 16) & 0xff] ^ crc_tableil8_o64[crc >> 24] ^ crc_tableil8_o56[high & 0xff] ^
              crc_tableil8_o48[(high >> 8) & 0xff] ^ crc_tableil8_o40[(high >> 16) & 0xff] ^
              crc_tableil8_o32[high >> 24];
    }
    while (size-- > 0)
        crc = step(crc, *p++);
    return crc;
}

#if defined(__x86_64__)

bool crc32Hardware()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    // Leaf 0 reports the highest leaf available, and leaf 1, whose ecx bit 20 flags SSE4.2, exists
    // only when that is not zero.
    if (eax == 0) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    return (ecx & (1u << 20)) != 0;
}

// The attribute enables SSE4.2 for this function alone, so the rest of the program can be built
// for processors without it.
__attribute__((target("sse4.2"))) uint32_t crc32Instruction(const void *data, size_t size, uint32_t crc)
{
    auto p = static_cast<const uint8_t *>(data);
    uint64_t wide = crc;
    for (; size >= 8; size -= 8, p += 8)
    {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        wide = _mm_crc32_u64(wide, word);
    }
    // The 64-bit instruction leaves the upper half zero, so narrowing loses nothing.
    crc = static_cast<uint32_t>(wide);
    if (size >= 4)
    {
        crc = _mm_crc32_u32(crc, load32(p));
        p += 4;
        size -= 4;
    }
    if (size >= 2)
    {
        uint16_t half;
        std::memcpy(&half, p, sizeof half);
        crc = _mm_crc32_u16(crc, half);
        p += 2;
        size -= 2;
    }
    if (size > 0) crc = _mm_crc32_u8(crc, *p);
    return crc;
}

#else

bool crc32Hardware()
{
    return false;
}
uint32_t crc32Instruction(const void *data, size_t size, uint32_t crc)
{
    return crc32Table(data, size, crc);
}

#endif

uint32_t crc32(const void *data, size_t size, uint32_t crc)
{
    static const Path path = crc32Hardware() ? &crc32Instruction : &crc32Table;
    return path(data, size, crc);
}

} // namespace Norvander::Toolbox
