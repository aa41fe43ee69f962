#include "ferrolyn/crc32.h"

#include <bit>
#include <cstring>

namespace Ferrolyn
{

namespace
{

constexpr uint32_t polynomial = 0xEDB88320;

constexpr Crc32Lookup makeLookup()
{
    Crc32Lookup lookup{};
    for (uint32_t byte = 0; byte < 256; ++byte)
    {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (polynomial & (0u - (crc & 1)));
        lookup.slices[0][byte] = crc;
    }
    for (int slice = 1; slice < 16; ++slice)
        for (uint32_t byte = 0; byte < 256; ++byte)
        {
            uint32_t previous = lookup.slices[slice - 1][byte];
            lookup.slices[slice][byte] = (previous >> 8) ^ lookup.slices[0][previous & 0xFF];
        }
    return lookup;
}

alignas(64) constexpr Crc32Lookup lookup = makeLookup();

constexpr uint32_t makeHalfbyte(uint32_t nibble)
{
    uint32_t crc = nibble;
    for (int bit = 0; bit < 4; ++bit)
        crc = (crc >> 1) ^ (polynomial & (0u - (crc & 1)));
    return crc;
}

constexpr uint32_t halfbyte[16] = {
    makeHalfbyte(0),  makeHalfbyte(1),  makeHalfbyte(2),  makeHalfbyte(3),  makeHalfbyte(4),  makeHalfbyte(5),
    makeHalfbyte(6),  makeHalfbyte(7),  makeHalfbyte(8),  makeHalfbyte(9),  makeHalfbyte(10), makeHalfbyte(11),
    makeHalfbyte(12), makeHalfbyte(13), makeHalfbyte(14), makeHalfbyte(15),
};

// The slicing steps work on little-endian words; a big-endian host swaps each load.
inline uint32_t load(const unsigned char *p)
{
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    return word;
}

inline uint32_t bytes(const unsigned char *p, size_t length, uint32_t crc)
{
    const auto &t = lookup.slices[0];
    while (length-- > 0)
        crc = (crc >> 8) ^ t[(crc ^ *p++) & 0xFF];
    return crc;
}

inline uint32_t step4(const unsigned char *p, uint32_t crc)
{
    const auto &t = lookup.slices;
    uint32_t one = load(p) ^ crc;
    return t[0][one >> 24] ^ t[1][(one >> 16) & 0xFF] ^ t[2][(one >> 8) & 0xFF] ^ t[3][one & 0xFF];
}

inline uint32_t step8(const unsigned char *p, uint32_t crc)
{
    const auto &t = lookup.slices;
    uint32_t one = load(p) ^ crc;
    uint32_t two = load(p + 4);
    return t[0][two >> 24] ^ t[1][(two >> 16) & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^ t[3][two & 0xFF] ^ t[4][one >> 24] ^
           t[5][(one >> 16) & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[7][one & 0xFF];
}

inline uint32_t step16(const unsigned char *p, uint32_t crc)
{
    const auto &t = lookup.slices;
    uint32_t one = load(p) ^ crc;
    uint32_t two = load(p + 4);
    uint32_t three = load(p + 8);
    uint32_t four = load(p + 12);
    return t[0][four >> 24] ^ t[1][(four >> 16) & 0xFF] ^ t[2][(four >> 8) & 0xFF] ^ t[3][four & 0xFF] ^
           t[4][three >> 24] ^ t[5][(three >> 16) & 0xFF] ^ t[6][(three >> 8) & 0xFF] ^ t[7][three & 0xFF] ^
           t[8][two >> 24] ^ t[9][(two >> 16) & 0xFF] ^ t[10][(two >> 8) & 0xFF] ^ t[11][two & 0xFF] ^
           t[12][one >> 24] ^ t[13][(one >> 16) & 0xFF] ^ t[14][(one >> 8) & 0xFF] ^ t[15][one & 0xFF];
}

inline uint32_t fourStep8(const unsigned char *p, uint32_t crc)
{
    return step8(p + 24, step8(p + 16, step8(p + 8, step8(p, crc))));
}

inline uint32_t fourStep16(const unsigned char *p, uint32_t crc)
{
    return step16(p + 48, step16(p + 32, step16(p + 16, step16(p, crc))));
}

/// Width bytes per Step while they last, then byte by byte; with Prefetch the memory ahead is asked for early.
template <size_t Width, uint32_t (*Step)(const unsigned char *, uint32_t), bool Prefetch = false>
uint32_t sliced(const void *data, size_t length, uint32_t crc, size_t prefetch = 0)
{
    auto p = static_cast<const unsigned char *>(data);
    crc = ~crc;
    for (; length >= Width; length -= Width, p += Width)
    {
        if constexpr (Prefetch) __builtin_prefetch(p + prefetch);
        crc = Step(p, crc);
    }
    return ~bytes(p, length, crc);
}

} // namespace

const Crc32Lookup &crc32Lookup()
{
    return lookup;
}

uint32_t crc32_bitwise(const void *data, size_t length, uint32_t crc)
{
    auto p = static_cast<const unsigned char *>(data);
    crc = ~crc;
    while (length-- > 0)
    {
        crc ^= *p++;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (polynomial & (0u - (crc & 1)));
    }
    return ~crc;
}

uint32_t crc32_halfbyte(const void *data, size_t length, uint32_t crc)
{
    auto p = static_cast<const unsigned char *>(data);
    crc = ~crc;
    while (length-- > 0)
    {
        crc = halfbyte[(crc ^ *p) & 0x0F] ^ (crc >> 4);
        crc = halfbyte[(crc ^ (*p >> 4)) & 0x0F] ^ (crc >> 4);
        ++p;
    }
    return ~crc;
}

uint32_t crc32_1byte(const void *data, size_t length, uint32_t crc)
{
    return ~bytes(static_cast<const unsigned char *>(data), length, ~crc);
}

uint32_t crc32_4bytes(const void *data, size_t length, uint32_t crc)
{
    return sliced<4, step4>(data, length, crc);
}

uint32_t crc32_8bytes(const void *data, size_t length, uint32_t crc)
{
    return sliced<8, step8>(data, length, crc);
}

uint32_t crc32_4x8bytes(const void *data, size_t length, uint32_t crc)
{
    return sliced<32, fourStep8>(data, length, crc);
}

uint32_t crc32_16bytes(const void *data, size_t length, uint32_t crc)
{
    return sliced<64, fourStep16>(data, length, crc);
}

uint32_t crc32_16bytes_prefetch(const void *data, size_t length, uint32_t crc, size_t prefetch)
{
    return sliced<64, fourStep16, true>(data, length, crc, prefetch);
}

uint32_t crc32_fast(const void *data, size_t length, uint32_t crc)
{
    return sliced<64, fourStep16>(data, length, crc);
}

uint32_t crc32(const void *data, size_t length, uint32_t crc)
{
    auto p = static_cast<const unsigned char *>(data);
    size_t head = (8 - reinterpret_cast<uintptr_t>(p) % 8) % 8;
    if (head >= length) return crc32_1byte(p, length, crc);
    return crc32_fast(p + head, length - head, crc32_1byte(p, head, crc));
}

} // namespace Ferrolyn
