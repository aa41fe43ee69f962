/*
 * Runs the CRC-32 functions of one table against a known check value and against zlib's crc32, and
 * checks the lookup slices against the bitwise function. The functions share one signature of
 * data, length and start value, and a result can be passed back in as the next start value, so
 * input can be checked whole or in pieces.
 */
#include "ferrolyn/crc32.h"

#include "dynamic/function.h"
#include "foundation/filter/zlib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace Ferrolyn;

namespace
{

// Binds the fourth argument to 256 so that the function fits the three-argument pointer in the
// table.
uint32_t prefetching(const void *data, size_t length, uint32_t crc)
{
    return crc32_16bytes_prefetch(data, length, crc, 256);
}

struct Variant
{
    const char *name;
    uint32_t (*function)(const void *, size_t, uint32_t);
} variants[] = {
    {"bitwise", crc32_bitwise},   {"halfbyte", crc32_halfbyte},      {"1byte", crc32_1byte},
    {"4bytes", crc32_4bytes},     {"8bytes", crc32_8bytes},          {"4x8bytes", crc32_4x8bytes},
    {"16bytes", crc32_16bytes},   {"16bytes_prefetch", prefetching}, {"fast", crc32_fast},
    {"aligned data path", crc32},
};

TEST(Crc32, CheckValueInOneAndTwoPieces)
{
    for (const auto &v : variants)
    {
        EXPECT_EQ(v.function("123456789", 9, 0), 0xCBF43926u) << v.name;
        // The inner call covers "1234" and its result becomes the start value for "56789".
        EXPECT_EQ(v.function("56789", 5, v.function("1234", 4, 0)), 0xCBF43926u) << v.name;
        EXPECT_EQ(v.function("", 0, 0x12345678), 0x12345678u) << v.name << ": empty input keeps the start value";
    }
}

TEST(Crc32, TablesFollowThePolynomial)
{
    const auto &lookup = crc32Lookup();
    EXPECT_EQ(lookup.slices[0][1], 0x77073096u);
    EXPECT_EQ(lookup.slices[0][255], 0x2D02EF8Du);
    // Slice k is a byte followed by k zero bytes, over the raw register.
    for (int k = 1; k < 16; ++k)
    {
        unsigned char bytes[16] = {0xA5};
        // The functions invert the register on entry and on return. A start value of ~0 therefore
        // gives a raw register of 0, and the outer ~ undoes the last inversion. For slice 1 the
        // input is A5 00.
        EXPECT_EQ(lookup.slices[k][0xA5], ~crc32_bitwise(bytes, size_t(k) + 1, ~0u)) << "slice " << k;
    }
}

TEST(Crc32, EqualsZlibAtEveryLengthAndOffset)
{
    using Zlib = unsigned long(unsigned long, const unsigned char *, unsigned int);
    Norvander::Dynamic::Function<Zlib> zlib(Norvander::Zlib::library(), "crc32");
    std::mt19937 random(81);
    // The largest offset, 7, plus the largest length, 300, stays within these 308 bytes.
    std::vector<unsigned char> buffer(300 + 8);
    for (auto &byte : buffer)
        byte = static_cast<unsigned char>(random());
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t length = 0; length <= 300; ++length)
        {
            const unsigned char *data = buffer.data() + offset;
            auto expected = uint32_t(zlib(0, data, unsigned(length)));
            for (const auto &v : variants)
                ASSERT_EQ(v.function(data, length, 0), expected)
                    << v.name << " at offset " << offset << ", length " << length;
            // Continuing from a start value, as the block chain does.
            ASSERT_EQ(crc32_fast(data, length, 0xDEADBEEF), uint32_t(zlib(0xDEADBEEF, data, unsigned(length))));
        }

    // Long inputs, through many rounds of the 64-byte loops.
    std::vector<unsigned char> large(3 * 16384 + 302);
    for (auto &byte : large)
        byte = static_cast<unsigned char>(random());
    // The lengths sit just below, on and above multiples of 16384. The longest one at offset 3
    // ends exactly at the end of the buffer.
    for (size_t length : {16383, 16384, 16385, 16384 + 64, 32768 + 100, 3 * 16384, 3 * 16384 + 299})
        for (size_t offset : {0, 3})
        {
            auto expected = uint32_t(zlib(0x5A5A5A5A, large.data() + offset, unsigned(length)));
            for (const auto &v : variants)
                EXPECT_EQ(v.function(large.data() + offset, length, 0x5A5A5A5A), expected)
                    << v.name << " at offset " << offset << ", length " << length;
        }
}

} // namespace
