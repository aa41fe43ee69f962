/*
 * Tests the Gzip and Gunzip filters against each other, in gzip format and as raw streams. One
 * helper compresses a string through a filter that is destroyed to end the stream, the other
 * inflates in a single call and reports the output with the reader's complete and failed flags.
 * The tests cover flushing, finishing and resetting a filter as well as cut, damaged and foreign
 * input.
 */
#include "foundation/filter/gunzip.h"
#include "foundation/filter/gzip.h"
#include "foundation/filter/string.h"
#include "foundation/filter/zlib.h"
#include "harness.h"

#include <gtest/gtest.h>

using namespace Norvander::Filter;

namespace
{

std::string compress(const std::string &data, bool raw = false)
{
    std::string out;
    String sink(&out);
    {
        // No finish is called here: the destructor at the end of the scope writes the rest of the
        // stream, so out is whole only after it.
        Gzip gzip(raw, &sink);
        gzip.append(data);
    }
    return out;
}

struct Inflated
{
    std::string data;
    bool complete;
    bool failed;
};

// The flags are read straight after the one append, so they describe the stream as far as it was
// fed, with no signal that the data has ended.
Inflated inflate(const std::string &compressed, bool raw = false)
{
    Inflated result;
    String sink(&result.data);
    Gunzip gunzip(raw, &sink);
    gunzip.append(compressed);
    result.complete = gunzip.complete();
    result.failed = gunzip.failed();
    return result;
}

// The numbers run 0, 919, 838 and so on, repeating only after 1000 lines, so the text compresses
// well but still leaves a body long enough to cut and damage.
std::string sample()
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + " of the body\r\n";
    return text;
}

} // namespace

TEST(Gzip, EmptyInputStillGivesAWholeStream)
{
    ASSERT_TRUE(Norvander::Zlib::valid());
    std::string empty = compress("");
    ASSERT_GE(empty.size(), 18u) << "header and trailer";
    EXPECT_EQ(empty.substr(0, 2), "\x1f\x8b");
    Inflated back = inflate(empty);
    EXPECT_EQ(back.data, "");
    EXPECT_TRUE(back.complete);
}

TEST(Gzip, FlushMakesWhatWasWrittenReadable)
{
    std::string out;
    String sink(&out);
    Gzip gzip(false, &sink);
    gzip.append(std::string("first part"));
    gzip.flush();
    // The trailer is not written yet, so the reader gets all the text but cannot call the stream
    // complete.
    Inflated sofar = inflate(out);
    EXPECT_EQ(sofar.data, "first part");
    EXPECT_FALSE(sofar.complete) << "the stream has not ended";
}

TEST(Gzip, FinishEndsOneStreamAndStartsTheNext)
{
    // each finished stream is whole on its own, equal to what a new filter makes of the same input
    for (bool raw : {false, true})
    {
        std::string out;
        String sink(&out);
        Gzip gzip(raw, &sink);
        for (const std::string &input : {sample(), std::string("short"), std::string()})
        {
            // With only the current stream in out, anything the filter carried over from the input
            // before would show as a difference from a fresh filter's result. The empty string
            // comes last, so even a stream without data must follow a finished one.
            out.clear();
            gzip.append(input);
            ASSERT_TRUE(gzip.finish());
            EXPECT_EQ(out, compress(input, raw)) << raw;
            Inflated back = inflate(out, raw);
            EXPECT_EQ(back.data, input) << raw;
            EXPECT_TRUE(back.complete) << raw;
        }
    }
}

TEST(Gunzip, ZlibWrappedDataGivesNothing)
{
    // zlib's own wrapping of "hello", which the gzip reader does not take.
    const std::string wrapped("\x78\x9c\xcb\x48\xcd\xc9\xc9\x07\x00\x06\x2c\x02\x15", 13);
    Inflated back = inflate(wrapped);
    EXPECT_EQ(back.data, "");
    EXPECT_FALSE(back.complete);
    EXPECT_TRUE(back.failed);
}

TEST(Gunzip, IgnoresBytesAfterTheEnd)
{
    Inflated back = inflate(compress("payload") + "trailing garbage");
    EXPECT_EQ(back.data, "payload");
    EXPECT_TRUE(back.complete);
}

// A cut or damaged stream gives at most a prefix of the data and never reports
// itself complete, so a consumer can refuse it.
TEST(Gunzip, TruncatedOrCorruptInputIsNotComplete)
{
    const std::string data = sample();
    for (bool raw : {false, true})
    {
        const std::string whole = compress(data, raw);
        ASSERT_TRUE(inflate(whole, raw).complete);
        // The step grows with the position: cuts 0 to 8 are all tried, then 10, 12, 14, 16, 19 and
        // so on, dense around the header and sparser in the data.
        for (size_t cut = 0; cut < whole.size(); cut += 1 + cut / 8)
        {
            Inflated back = inflate(whole.substr(0, cut), raw);
            EXPECT_FALSE(back.complete) << "cut at " << cut << (raw ? ", raw" : "");
            EXPECT_EQ(data.compare(0, back.data.size(), back.data), 0) << "output is a prefix, cut at " << cut;
        }
    }
    const std::string whole = compress(data);
    // A gzip stream ends in four CRC bytes and then four length bytes, so size - 6 falls in the
    // CRC and size - 2 in the length.
    struct Row
    {
        const char *name;
        size_t at;
    } rows[] = {
        {"in the data", whole.size() / 2}, {"in the CRC", whole.size() - 6}, {"in the length", whole.size() - 2}};
    for (const Row &row : rows)
    {
        std::string damaged = whole;
        damaged[row.at] = static_cast<char>(damaged[row.at] ^ 0x40);
        Inflated back = inflate(damaged);
        EXPECT_FALSE(back.complete) << row.name;
        EXPECT_TRUE(back.failed) << row.name;
    }
}

// What inflate wrote before it found the damage goes on, as it does when the same
// stream comes in small pieces: the output must not depend on how it was cut.
TEST(Gunzip, DamageKeepsWhatWasDecodedBeforeItHoweverCut)
{
    const std::string data = sample();
    const std::string whole = compress(data);
    auto gunzip = [](Harness::Chain &chain) { chain.addLast<Gunzip>(false); };
    std::string badCrc = whole;
    badCrc[whole.size() - 6] = static_cast<char>(badCrc[whole.size() - 6] ^ 0x40);
    // The CRC stands behind the data, so the whole text is already decoded when the mismatch
    // shows, and all of it is expected.
    Harness::check({"damaged CRC", gunzip, badCrc, data});
    std::string badData = whole;
    badData[whole.size() / 2] = static_cast<char>(badData[whole.size() / 2] ^ 0x40);
    // How much comes out before damage in the middle is not fixed, so only agreement between the
    // feeds is checked; the next line makes sure they do not merely agree on nothing.
    Harness::check({"damaged data", gunzip, badData, std::nullopt});
    EXPECT_FALSE(Harness::run(gunzip, badData, Harness::Feed::Whole).empty());
}

TEST(Gunzip, ResetReadsTheNextStream)
{
    std::string out;
    String sink(&out);
    Gunzip gunzip(false, &sink);
    gunzip.append(compress("one"));
    EXPECT_TRUE(gunzip.complete());
    // The argument sets the format of the next stream, here raw, while the sink stays the same and
    // out goes on growing.
    EXPECT_TRUE(gunzip.reset(true));
    EXPECT_FALSE(gunzip.complete());
    gunzip.append(compress("two", true));
    EXPECT_TRUE(gunzip.complete());
    EXPECT_EQ(out, "onetwo");

    std::string zipped;
    String zipSink(&zipped);
    {
        Gzip gzip(false, &zipSink);
        gzip.append(std::string("discarded"));
        EXPECT_TRUE(gzip.reset(false));
        // Clearing after the reset removes whatever the first stream wrote, so zipped must hold a
        // stream that can be read on its own.
        zipped.clear();
        gzip.append(std::string("kept"));
    }
    EXPECT_EQ(inflate(zipped).data, "kept");
}
