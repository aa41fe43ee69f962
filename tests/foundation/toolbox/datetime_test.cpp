/*
 * Checks the conversion of times and data sizes to and from text. DateTime is formatted and parsed
 * under several process zones, which a Zone object sets and puts back, and DataSize is read from
 * text with units and printed again. The tables hold the edges: rounding, unknown units, values
 * out of range and text that cannot be parsed.
 */
#include "foundation/toolbox/datasize.h"
#include "foundation/toolbox/datetime.h"
#include "foundation/toolbox/zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace Norvander::Toolbox;

namespace
{

// Makes a null result comparable, since building a std::string from a null pointer is undefined.
std::string text(const char *formatted)
{
    return formatted ? formatted : "(null)";
}

} // namespace

TEST(DateTime, CompleteFraction)
{
    // With digits the time is rounded, so 1.05 at one digit gives "01.1", but with none the
    // fraction is cut: 1.5 gives "01" and not "02". Seven digits are refused with null.
    struct
    {
        double time;
        int digits;
        const char *expected;
    } cases[] = {
        {1.5, 3, "1970-01-01 00:00:01.500"},
        {1.5, 0, "1970-01-01 00:00:01"},
        {1.5, 7, "(null)"},
        {1.05, 1, "1970-01-01 00:00:01.1"},
        {1.000001, 6, "1970-01-01 00:00:01.000001"},
        // rounding up to a whole second carries instead of printing a fourth digit
        {1.9996, 3, "1970-01-01 00:00:02.000"},
        {59.99999999, 6, "1970-01-01 00:01:00.000000"},
        {1614834367.25, 2, "2021-03-04 05:06:07.25"},
    };
    for (const auto &c : cases)
    {
        DateTime time(c.time);
        EXPECT_EQ(text(time.complete(c.digits)), c.expected) << c.time << " at " << c.digits;
    }
}

TEST(DateTime, FormatsAndCache)
{
    // The rule is spelled out in full, so the test needs no zone database. In November it gives
    // one hour ahead of UTC, which turns 08:49:37 into 09:49:37.
    Zone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    DateTime time(784111777.0); // 1994-11-06 08:49:37 UTC
    const char *first = time.sql();
    EXPECT_STREQ(first, "1994-11-06 08:49:37");
    // Compares the pointers, not the text: a repeated call returns the same buffer.
    EXPECT_EQ(time.sql(), first);
    EXPECT_STREQ(time.sql(true), "1994-11-06 09:49:37");
    EXPECT_STREQ(time.iso8601(), "1994-11-06T08:49:37+0000");
    EXPECT_STREQ(time.iso8601(true), "1994-11-06T09:49:37+0100");
    EXPECT_STREQ(time.rfc822(), "Sun, 06 Nov 94 08:49:37 +0000");
    EXPECT_STREQ(time.ansi(), "Sun Nov  6 08:49:37 1994");
    // another format or width replaces the cached text in the same buffer
    EXPECT_STREQ(time.complete(2), "1994-11-06 08:49:37.00");
    EXPECT_STREQ(first, "1994-11-06 08:49:37.00");
}

// None of the texts depends on the local zone; those that name none are read as UTC. The same
// number of seconds must therefore come out under each zone, also in July when some of them are on
// summer time.
TEST(DateTime, ParsedFormsAgreeInEveryZone)
{
    struct
    {
        const char *text;
        double expected;
    } cases[] = {
        {"2021-03-04 05:06:07.25", 1614834367.25},
        {"2021-07-01 12:00:00", 1625140800.0}, // summer time in the zones below
        {"1994-11-06 08:49:37", 784111777.0},
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777.0},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777.0},
        {"Sun Nov  6 08:49:37 1994", 784111777.0},
    };
    for (const char *zoneName : {"UTC", "CET-1CEST,M3.5.0,M10.5.0/3", "America/New_York", "Asia/Kolkata"})
    {
        Zone zone(zoneName);
        for (const auto &c : cases)
            EXPECT_DOUBLE_EQ(DateTime(c.text).time(), c.expected) << c.text << " in " << zoneName;
    }
}

TEST(DateTime, UnparsableTextIsNow)
{
    for (const char *bad :
         {"2021-03-04 05:06:07.", "2021-03-04 05:06:07.2x", "Sun, 06 Nov 1994 08:49:37 UTC", "yesterday", ""})
    {
        // Taken before parsing, so the result cannot be smaller; the two seconds above it allow
        // for a slow run.
        double before = static_cast<double>(time(nullptr));
        double parsed = DateTime(bad).time();
        EXPECT_GE(parsed, before) << bad;
        EXPECT_LE(parsed, before + 2) << bad;
        // The cast drops any fraction, so equality proves that there was none.
        EXPECT_EQ(parsed, static_cast<double>(static_cast<long>(parsed))) << "whole seconds for " << bad;
    }
}

// A float has 24 significant bits. Between 2^33 and 2^34 its values lie 1024 apart, so 12345678901
// becomes the nearest multiple, 12345678848.
TEST(DataSize, ParsesUnitsInSinglePrecision)
{
    struct
    {
        const char *text;
        uint64_t bytes;
    } cases[] = {
        {"100MB", 104857600},
        {"1.5 gb", 1610612736},
        {"  2 Kb", 2048},
        {"1tb", 1099511627776},
        {"64k", 64},                     // unknown unit counts as bytes
        {"12345678901", 12345678848ULL}, // float precision
        {"abc", 0},
        {"", 0},
        {"-5 mb", 0},            // no negative counts
        {"1e30 tb", UINT64_MAX}, // clamped, not undefined
    };
    for (const auto &c : cases)
        EXPECT_EQ(DataSize(c.text).bytes(), c.bytes) << c.text;
    EXPECT_EQ(DataSize(std::string("3 MB")).bytes(), 3145728u);
}

// A larger unit is used only above its own size: 1024 stays "1024B" and 1025 becomes "1KB". These
// sizes print without a fraction, so the extra byte does not show.
TEST(DataSize, HumanReadable)
{
    struct
    {
        uint64_t bytes;
        const char *text;
    } cases[] = {
        {0, "0B"},
        {1024, "1024B"},
        {1025, "1KB"},
        {(1u << 20), "1024KB"},
        {(1u << 20) + 1, "1MB"},
        {(1ull << 30) * 3 + 1, "3GB"},
        {(1ull << 40) * 5 + 7, "5TB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DataSize(c.bytes).humanReadable(2), c.text) << c.bytes;
}
