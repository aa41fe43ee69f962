// What the console's form handlers make of posted times, new REST tokens and the
// answer of a created or taken-over row.
#include "web/form/posted.h"

#include "web/console/conversions.h"

#include "web/form/fields.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>

namespace
{

// A field with the plain name decides alone, even when it is empty (then 0). Only without it are
// its _date and _time halves read, and a missing half gives 0. The expected value is the pair in
// UTC: 1704153600 for 2024-01-02 plus 11045 seconds for 03:04:05 is 1704164645.
TEST(DateTime, TheFieldItselfOrItsDateAndTime)
{
    // Together 61 characters, one more than the 60 that are still looked at, so the pair gives 0
    // and not the current time.
    std::string longDate(40, '2'), longTime(21, '1');
    struct Case
    {
        WebTest::Fields fields;
        int64_t value;
    } cases[] = {
        {{{"begin", "1700000000"}, {"begin_date", "2024-01-02"}, {"begin_time", "03:04:05"}}, 1700000000},
        {{{"begin", "4102444800"}}, 4102444800},
        {{{"begin", "-5"}}, -5},
        {{{"begin", ""}, {"begin_date", "2024-01-02"}, {"begin_time", "03:04:05"}}, 0},
        {{{"begin_date", "2024-01-02"}, {"begin_time", "03:04:05"}}, 1704164645},
        {{{"begin_date", "2100-01-01"}, {"begin_time", "00:00:00"}}, 4102444800},
        {{{"begin_date", "2024-01-02"}}, 0},
        {{{"begin_time", "03:04:05"}}, 0},
        {{{"until_date", "2024-01-02"}, {"until_time", "03:04:05"}}, 0},
        {{}, 0},
        {{{"begin_date", longDate.c_str()}, {"begin_time", longTime.c_str()}}, 0},
    };
    for (const auto &c : cases)
    {
        auto variables = WebTest::form(c.fields);
        EXPECT_EQ(Web::DateTime(variables, "begin").value(), c.value) << testing::PrintToString(c.fields);
    }
    // seconds are a whole number, or the field is refused
    for (const char *seconds : {"-5x", "1.5", "1e9", "99999999999999999999"})
    {
        // The last of these has 20 digits, beyond the 64-bit maximum of about 9.2e18, and is
        // refused rather than wrapped or clamped.
        auto variables = WebTest::form({{"begin", seconds}});
        EXPECT_THROW(Web::DateTime(variables, "begin"), Web::Refused) << seconds;
    }

    // unreadable, or just within 60 characters, is now
    const std::pair<std::string, std::string> unreadable[] = {
        {"2024-13-45", "xx"}, {"", ""}, {std::string(40, '2'), std::string(20, '1')}};
    for (const auto &[date, time] : unreadable)
    {
        // Both halves are present here, even if empty, which sets these cases apart from the
        // missing halves above that give 0.
        auto variables = WebTest::form({{"begin_date", date.c_str()}, {"begin_time", time.c_str()}});
        // The clock is read on both sides of the conversion, so that a second ticking over in
        // between does not fail the test.
        int64_t before = std::time(nullptr);
        int64_t value = Web::DateTime(variables, "begin").value();
        EXPECT_GE(value, before) << date << " " << time;
        EXPECT_LE(value, std::time(nullptr)) << date << " " << time;
    }
}

TEST(DateTime, FillsAllSixtyFourBits)
{
    // The value is above 2147483647, so a detour through a signed 32-bit integer would change it.
    auto variables = WebTest::form({{"until", "4102444800"}});
    Norvander::Sql::BigInteger filled = Web::DateTime(variables, "until");
    EXPECT_EQ(filled.value, 4102444800);
}

TEST(RandomToken, DigitsAndLettersEachTimeAnew)
{
    const std::string alphabet = "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::set<std::string> seen;
    std::set<char> used;
    for (int i = 0; i < 8; ++i)
    {
        // The template argument is the length of the text itself, without a terminating NUL.
        Web::RandomToken<255> token;
        std::string text = token.c_str();
        ASSERT_EQ(text.size(), 255u);
        EXPECT_EQ(text.find_first_not_of(alphabet), std::string::npos) << text;
        used.insert(text.begin(), text.end());
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 8u);
    // 2040 draws over 62 characters leave none out but by a freak
    EXPECT_EQ(used.size(), 62u);
}

TEST(ResultData, CreatedAndStolen)
{
    // Both sides pass through str(), so the spacing of the literals does not count. The "from"
    // member appears only with a second argument.
    EXPECT_EQ(Web::ResultData(42).str(), Norvander::JSON::parse(R"({"id": 42, "result": "created"})").str());
    EXPECT_EQ(Web::ResultData(7, 3).str(), Norvander::JSON::parse(R"({"id": 7, "result": "stolen", "from": 3})").str());
    // 4294967296 is 2^32, an id that 32 bits would cut to 0.
    EXPECT_EQ(Web::ResultData(4294967296).str(),
              Norvander::JSON::parse(R"({"id": 4294967296, "result": "created"})").str());
}

} // namespace
