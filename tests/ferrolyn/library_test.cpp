/*
 * Round-trips repetitive text through compress and uncompress, then tries a capacity and an input
 * that are too small, for which uncompress gives a negative result. The second test reads the
 * lines printed by a helper process that cannot load liblz4.
 */
#include "ferrolyn/library.h"
#include "fixtures/hiddenfiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

using namespace Ferrolyn;

namespace
{

TEST(Compression, RoundTripAndLimits)
{
    EXPECT_EQ(lz4version(), 1) << "Debian ships a 1.x liblz4";
    std::string text;
    // Only seven distinct numbers recur in 200 lines, so the text packs well below the quarter of
    // its size demanded later.
    for (int i = 0; i < 200; ++i)
        text += "attempt " + std::to_string(i % 7) + " to recipient@example.org delivered\n";
    std::vector<char> packed(text.size()), unpacked(text.size());
    int size = compress(text.data(), packed.data(), text.size(), packed.size(), 0);
    ASSERT_GT(size, 0);
    EXPECT_LT(size_t(size), text.size() / 4);
    EXPECT_EQ(uncompress(packed.data(), unpacked.data(), size_t(size), unpacked.size()), int(text.size()));
    EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), text);

    EXPECT_LT(uncompress(packed.data(), unpacked.data(), size_t(size), unpacked.size() - 1), 0)
        << "data larger than the capacity";
    EXPECT_LT(uncompress(packed.data(), unpacked.data(), size_t(size) - 3, unpacked.size()), 0) << "cut short";

    std::mt19937 random(81);
    std::vector<char> noise(4096), out(4096);
    for (auto &byte : noise)
        byte = char(random());
    // Random bytes do not shrink, so LZ4 needs more than the 4096 bytes offered and the result is
    // 0, not a negative number.
    EXPECT_EQ(compress(noise.data(), out.data(), noise.size(), out.size(), 0), 0)
        << "a capacity of the input size takes only output smaller than the input";
    EXPECT_EQ(compress(noise.data(), out.data(), size_t(INT_MAX) + 1, out.size(), 0), 0)
        << "a size beyond liblz4's int is refused, not wrapped";
}

TEST(Compression, WithoutLiblz4)
{
    const auto lines = Fixtures::linesWithoutLibrary("liblz4.so", {NOLZ4_HELPER});
    // One line each for the version, two compress calls, one uncompress call, the valid flag and
    // the count of verified records read back.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "version 1");
    const std::string missing = "Method LZ4_compress_HC not found ";
    EXPECT_EQ(lines[1].substr(0, missing.size()), missing) << lines[1];
    EXPECT_EQ(lines[2].substr(0, missing.size()), missing) << "the binding is tried again: " << lines[2];
    EXPECT_EQ(lines[3].rfind("Method LZ4_decompress_safe not found ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "valid 0");
    EXPECT_EQ(lines[5], "result 2") << "the records of the open block are kept";
}

} // namespace
