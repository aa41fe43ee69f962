/*
 * Tests the general filters and sinks that pass on, hold, join or complete pieces without any
 * encoding. Many tests put a Recorder at the end of the chain, because the number of calls, the
 * piece boundaries, the pointers and the stable flag matter as much as the text. Where a filter
 * acts at the end of the data, an inner scope destroys it before the result is checked.
 */
#include "foundation/filter/append.h"
#include "foundation/filter/bufferuntil.h"
#include "foundation/filter/combinecalls.h"
#include "foundation/filter/forceend.h"
#include "foundation/filter/memory.h"
#include "foundation/filter/merge.h"
#include "foundation/filter/split.h"
#include "foundation/filter/stream.h"
#include "foundation/filter/string.h"
#include "recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace Norvander::Filter;
using Harness::Recorder;
using testing::ElementsAre;

TEST(Memory, SmallPiecesShareOneOwningBlock)
{
    Memory memory;
    char a[] = "ab", b[] = "cd";
    memory.append(a, 2, false);
    // An unstable piece must be copied, and these two bytes fit in the room the first piece left
    // in its 512-byte block.
    memory.append(b, 2, false);
    ASSERT_EQ(memory.buffers().size(), 1u);
    EXPECT_EQ(memory.buffers()[0].capacity, 512u);
    memory.collapse();
    EXPECT_EQ(std::string(memory.data(), memory.size()), "abcd");
}

TEST(Memory, LargeStablePiecesAreBorrowedAndAdjacentOnesJoin)
{
    std::string big(300, 'x');
    Memory memory;
    memory.append("0123456789", 10, false);
    memory.append(big.data(), 200, true);
    // On its own this piece would be copied, being under the 128-byte limit, but it starts where
    // the borrowed block ends and so stretches that block from 200 to 300 bytes.
    memory.append(big.data() + 200, 100, true); // right behind the borrowed block
    ASSERT_EQ(memory.buffers().size(), 2u);
    // A capacity of 0 marks a block that points into the caller's memory and has no room to append
    // to.
    EXPECT_EQ(memory.buffers()[1].capacity, 0u);
    EXPECT_EQ(memory.buffers()[1].data, big.data());
    EXPECT_EQ(memory.buffers()[1].size, 300u);

    Memory copied;
    copied.append("0123456789", 10, false);
    copied.append(big.data(), 100, true);
    EXPECT_EQ(copied.buffers().size(), 1u) << "a stable piece of 128 bytes or less is copied";

    memory.collapse();
    ASSERT_EQ(memory.buffers().size(), 1u);
    EXPECT_EQ(std::string(memory.data(), memory.size()), "0123456789" + big);
    memory.append("z", 1, false);
    EXPECT_EQ(memory.buffers().size(), 2u) << "the collapsed block has no room left";
    EXPECT_EQ(Memory().data(), nullptr);
}

TEST(CombineCalls, JoinsAdjacentStablePieces)
{
    const char *text = "abcdefg";
    Recorder out;
    {
        CombineCalls combine(&out);
        combine.append(text, 3, true);
        combine.append(text + 3, 4, true);
        EXPECT_TRUE(out.calls.empty());
        combine.flush();
        EXPECT_EQ(out.flushes, 0) << "the flush stops here";
        combine.append(text, 2, true);
        combine.append("XY", 2, false); // forces the pending piece out first
        // These bytes follow ab in memory, but XY has already forced ab out, so cd becomes a piece
        // of its own, delivered when the filter is destroyed.
        combine.append(text + 2, 2, true);
    }
    EXPECT_THAT(out.pieces(), ElementsAre("abcdefg", "ab", "XY", "cd"));
    // The same pointer shows that the two pieces were joined by widening the range, not by
    // copying.
    EXPECT_EQ(out.calls[0].data, text);
    EXPECT_TRUE(out.calls[0].stable);
    EXPECT_FALSE(out.calls[2].stable);
}

TEST(BufferUntil, PassesWordsAndHoldsTheUnfinishedOne)
{
    Recorder out;
    BufferUntil buffer(&out, " \r\n\t");
    buffer.append("ab cd", 5, true);
    EXPECT_THAT(out.pieces(), ElementsAre("ab"));
    // The two figures count bytes and characters; the two-byte character at the end of this test
    // adds 2 to the first and 1 to the second.
    EXPECT_EQ(buffer.held(), BufferSize(2, 2));
    buffer.append(" ", 1, true);
    EXPECT_THAT(out.pieces(), ElementsAre("ab", "cd"));
    EXPECT_EQ(buffer.held(), BufferSize(1, 1));
    buffer.append("e  f", 4, true);
    // The two spaces enclose an empty word, which is passed on as an empty piece.
    EXPECT_THAT(out.pieces(), ElementsAre("ab", "cd", "e", ""));
    buffer.append("\xC3\xA9", 2, true);
    EXPECT_EQ(buffer.held(), BufferSize(4, 3)) << "held f and the two-byte character after the separator's 1";
}

TEST(Merge, RunsBecomeOneReplacement)
{
    Recorder out;
    Merge merge(&out, " \t", " ");
    merge.append("ab  \t cd", 8, true);
    EXPECT_THAT(out.pieces(), ElementsAre("ab", " ", "cd"));
    out.calls.clear();
    merge.append(" x", 2, true);
    // The run opens this call, so the text in front of it goes out as an empty piece.
    EXPECT_THAT(out.pieces(), ElementsAre("", " ", "x"));
}

TEST(Split, NoSeparatorAtTheVeryEnd)
{
    std::string out;
    String sink(&out);
    {
        Split split(&sink, 76, "\r\n");
        split.append(std::string(76, 'a'));
        // A full line gets its separator only when another byte follows, so the CR LF appears with
        // the b and never ends the output.
        EXPECT_EQ(out, std::string(76, 'a'));
        split.append("b");
    }
    EXPECT_EQ(out, std::string(76, 'a') + "\r\nb");
}

TEST(ForceEnd, CompletesOnlyWhatIsMissing)
{
    // added is the part of the terminator the stream's end still lacks: ab CR needs only LF, while
    // CR LF followed by x ends in x and needs both bytes again.
    struct Row
    {
        const char *name;
        std::vector<std::string> pieces;
        const char *added;
    } rows[] = {
        {"letter", {"ab"}, "\r\n"},
        {"CR", {"ab\r"}, "\n"},
        {"CR LF", {"ab\r\n"}, ""},
        {"CR and LF in two calls", {"ab\r", "\n"}, ""},
        {"CR LF then an empty piece", {"ab\r\n", ""}, ""},
        {"CR LF then text", {"\r\n", "x"}, "\r\n"},
        {"empty stream", {}, "\r\n"},
    };
    for (const Row &row : rows)
    {
        std::string out, fed;
        String sink(&out);
        {
            ForceEnd end(&sink, "\r\n", 2);
            for (const std::string &piece : row.pieces)
            {
                end.append(piece);
                fed += piece;
            }
        }
        EXPECT_EQ(out, fed + row.added) << row.name;
    }
}

TEST(ForceEnd, LongerTerminatorAcrossPieces)
{
    std::string out;
    String sink(&out);
    {
        ForceEnd end(&sink, "\r\n.\r\n", 5);
        end.append("x\r\n");
        // The stream now ends in the first three of the five terminator bytes, spread over two
        // calls, so only the final CR LF is added.
        end.append(".");
    }
    EXPECT_EQ(out, "x\r\n.\r\n");
}

TEST(Append, AddsTheTrailerEvenToAnEmptyStream)
{
    Recorder out;
    {
        // Nothing is appended, so the trailer can come only from the destructor. It is passed on
        // as stable, so the bytes given to the constructor must outlive the receiver's use of
        // them.
        Append append(&out, "\r\n", 2);
    }
    ASSERT_EQ(out.calls.size(), 1u);
    EXPECT_EQ(out.calls[0].text, "\r\n");
    EXPECT_TRUE(out.calls[0].stable);
}

TEST(Result, ReadsStreamsToTheEnd)
{
    std::string big(10000, 'q');
    std::istringstream input(big);
    Recorder out;
    EXPECT_EQ(out.append(input), big.size());
    EXPECT_EQ(out.text(), big);
    // The 10000 bytes arrive as 4096, 4096 and 1808.
    EXPECT_EQ(out.calls.size(), 3u) << "4096-byte pieces";
    EXPECT_EQ(out.append(input), 0u) << "a stream at its end gives nothing";
    EXPECT_EQ(out.calls.size(), 3u);

    std::ostringstream written;
    Stream stream(&written);
    EXPECT_EQ(stream.append("abc", 3, false), 3u);
    EXPECT_EQ(written.str(), "abc");
}

namespace
{
/// A stream buffer that takes bytes but cannot tell a position.
class Unseekable : public std::streambuf
{
public:
    std::string taken;

protected:
    // No put area is set, so each byte written ends up here, and the base class answers position
    // requests with -1.
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof()) taken += traits_type::to_char_type(c);
        return c;
    }
};
} // namespace

TEST(Stream, CountsWhatThePositionGrewBy)
{
    std::ostringstream written;
    // With two bytes already in the stream, a count taken from the position alone would give 5
    // instead of 3.
    written << "xy";
    Stream stream(&written);
    EXPECT_EQ(stream.append("abc", 3, true), 3u);
    EXPECT_EQ(stream.append(std::string("de")), 2u);
    EXPECT_EQ(stream.flush(), 0u);
    EXPECT_EQ(written.str(), "xyabcde");

    Unseekable buffer;
    std::ostream unseekable(&buffer);
    Stream blind(&unseekable);
    EXPECT_EQ(blind.append("abcd", 4, false), 4u) << "without a position, the size";
    EXPECT_EQ(blind.flush(), 0u);
    EXPECT_EQ(buffer.taken, "abcd");
}
