/*
 * Turns small JSON documents into addresses and DKIM keys and compares the results with expected
 * texts and numbers. The address tests read a "to" value or a single address, then ask for the
 * mailbox text and the JSON form, with the flag that ignores template errors on or off. The DKIM
 * tests share one RSA key, made once for the suite, and build each entry around it. The tests run
 * python3 and openssl as outside commands, and the expiry test changes the time zone of the whole
 * process while it runs.
 */
#include "mime/dkimkey.h"
#include "responsive/address.h"
#include "responsive/dkimkey.h"
#include "responsive/helpers.h"
#include "responsive/variables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

using namespace Norvander;
using namespace Norvander::Responsive;
using ResponsiveTest::parse;
using ResponsiveTest::run;

namespace
{

// Wraps the text in single quotes for a shell command. A quote inside closes the quoting, adds an
// escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string shellQuoted(const std::string &text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

const Version v28(28);

TEST(Addresses, Forms)
{
    Variables data(parse(R"({"user": "ann"})"));
    struct Case
    {
        // Names the case in a failure message.
        const char *what;
        const char *document;
        const char *mailbox;
        // Compared with the serialised JSON character by character, so the spaces inside brackets
        // and braces count.
        const char *json;
    } cases[] = {
        {"one string", R"({"to": "a@example.com"})", "a@example.com", R"([ { "address": "a@example.com" } ])"},
        {"an object with an empty name", R"({"to": {"name": "", "address": "a@example.com"}})", "a@example.com",
         R"([ { "address": "a@example.com" } ])"},
        {"a name", R"({"to": {"name": "Ann Lee", "address": "a@example.com"}})", "Ann Lee <a@example.com>",
         R"([ { "name": "Ann Lee", "address": "a@example.com" } ])"},
        {"empty elements leave no gap", R"({"to": ["", "a@example.com", {}, 5, {"address": ""}, "b@example.com"]})",
         "a@example.com, b@example.com", R"([ { "address": "a@example.com" }, { "address": "b@example.com" } ])"},
        {"non-string members are empty", R"({"to": {"name": 5, "address": "a@example.com"}})", "a@example.com",
         R"([ { "address": "a@example.com" } ])"},
        {"personalised", R"({"to": {"name": "{$user}", "address": "{$user}@example.com"}})", "ann <ann@example.com>",
         R"([ { "name": "ann", "address": "ann@example.com" } ])"},
        {"an empty list is null", R"({"to": []})", "", "null"},
        {"a number is no list", R"({"to": 5})", "", "null"},
        {"absent", R"({})", "", "null"},
    };
    for (const auto &test : cases)
    {
        Addresses to(v28, parse(test.document), "to");
        EXPECT_EQ(to.mailbox(&data, false), test.mailbox) << test.what;
        JSON::Value json = to.json(&data, false);
        // A null value is recognised by its type and spelled out here, so the expected column can
        // say "null" for it.
        EXPECT_EQ(json.type() == fjson_type_null ? std::string("null") : json.str(), test.json) << test.what;
    }
}

TEST(Addresses, FailuresGiveEmptyText)
{
    // No variables are needed: "{if}" has no condition and fails as a template whatever the data
    // holds.
    Variables data(parse("{}"));
    Address broken(v28, parse(R"({"name": "{if}", "address": "a@example.com"})"));
    EXPECT_EQ(broken.mailbox(&data, false), "") << "a template error even when errors are not ignored";
    EXPECT_EQ(broken.mailbox(&data, true), "{if} <a@example.com>") << "quiet: the template text (braces are atext)";
    // Unlike mailbox(), which gives an empty text for the same template, json() passes the error
    // on unless errors are ignored.
    EXPECT_THROW(broken.json(&data, false), std::runtime_error);
    EXPECT_EQ(broken.json(&data, true).get("name").str(), "{if}");
    Address rejected(v28, parse(R"({"name": "Ann", "address": "not an address"})"));
    EXPECT_EQ(rejected.mailbox(nullptr, false), "") << "what the MIME model rejects";
}

TEST(Addresses, EncodedWordsDecodeBack)
{
    // UTF-8 bytes of two u-umlauts and a euro sign, plus double quotes. A \x escape takes in every
    // hex digit that follows, so the letter after one must not be 0-9 or a-f; here r, l and a
    // space end them.
    const std::string name = "J\xc3\xbcrgen M\xc3\xbcller \xe2\x82\xac \"quoted\"";
    // The same name as above, with its quotes escaped once more for JSON. A raw literal would
    // leave the \x escapes undecoded, hence the ordinary string in the middle. Change both
    // spellings together.
    Address address(v28,
                    parse(R"({"name": ")" + std::string("J\xc3\xbcrgen M\xc3\xbcller \xe2\x82\xac \\\"quoted\\\"") +
                          R"(", "address": "j@example.com"})"));
    std::string text = address.mailbox(nullptr, false);
    ASSERT_NE(text.find("=?"), std::string::npos) << text;
    // c3 and e2 are the lead bytes of the non-ASCII characters in the name, so one of them would
    // show up if a character were left unencoded.
    EXPECT_EQ(text.find_first_of("\xc3\xe2"), std::string::npos) << "7-bit only: " << text;
    EXPECT_NE(text.find("<j@example.com>"), std::string::npos) << text;
    // Python's email package serves as an independent decoder: parseaddr splits name from address,
    // and decode_header with make_header joins the encoded words. The script sits in single quotes
    // for the shell, so it may contain double quotes alone.
    std::string decoded =
        run("/usr/bin/python3 -c 'import sys, email.utils, email.header; "
            "n, a = email.utils.parseaddr(sys.argv[1]); "
            "sys.stdout.write(str(email.header.make_header(email.header.decode_header(n))) + \"|\" + a)' " +
            shellQuoted(text));
    EXPECT_EQ(decoded, name + "|j@example.com") << text;
}

// Fixture that generates the RSA key once for the suite, because starting openssl for each test
// would be slow.
class DkimEntry : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Error output is dropped, so a missing or failing tool shows up as text without the PEM
        // marker, which the next line tests.
        key = new std::string(run("openssl genrsa 1024 2>/dev/null"));
        ASSERT_NE(key->find("PRIVATE KEY"), std::string::npos) << "the openssl tool is needed";
    }
    static void TearDownTestSuite()
    {
        delete key;
        key = nullptr;
    }

    // Builds an entry with the shared key. The extra text goes in before the closing brace, so it
    // is either empty or starts with a comma: `, "algorithm": 1` becomes a third member. The key
    // is set afterwards, which spares escaping its line feeds for JSON.
    static JSON::Value entry(const std::string &extra)
    {
        JSON::Value value = parse(R"({"domain": "example.com", "selector": "s1")" + extra + "}");
        value.set("key", JSON::Value(*key));
        return value;
    }

    static std::string *key;
};

std::string *DkimEntry::key = nullptr;

TEST_F(DkimEntry, Algorithms)
{
    struct Case
    {
        const char *extra;
        const char *algorithm;
    } cases[] = {{"", "rsa-sha256"},
                 {R"(, "algorithm": "sha1")", "rsa-sha1"},
                 {R"(, "algorithm": "rsa-sha1")", "rsa-sha1"},
                 {R"(, "algorithm": "sha256")", "rsa-sha256"},
                 {R"(, "algorithm": "md5")", "rsa-sha256"},
                 {R"(, "algorithm": 1)", "rsa-sha256"}};
    for (const auto &test : cases)
    {
        DkimKey dkim(entry(test.extra));
        // Fatal for this test, since the next lines dereference the pointer.
        ASSERT_NE(dkim.key(), nullptr) << test.extra;
        EXPECT_EQ(dkim.key()->algorithm(), test.algorithm) << test.extra;
        EXPECT_EQ(dkim.key()->selector(), "s1");
    }
}

TEST_F(DkimEntry, Expiry)
{
    // 3723 is 3600 + 2 * 60 + 3, the seconds from midnight to 01:02:03.
    const int64_t second = 1767225600 + 3723; // 2026-01-01 01:02:03 UTC
    struct Case
    {
        const char *what;
        const char *expire;
        int64_t result; // -1: the current time
    } cases[] = {
        {"absent", "", 0},
        {"null", R"(, "expire": null)", 0},
        {"zero", R"(, "expire": 0)", 0},
        {"an integer", R"(, "expire": 1767225600)", 1767225600},
        {"first form", R"(, "expire": "2026-01-01 01:02:03")", second},
        {"first form with a fraction", R"(, "expire": "2026-01-01 01:02:03.75")", second},
        {"a dot alone", R"(, "expire": "2026-01-01 01:02:03.")", -1},
        {"a fraction with text after it", R"(, "expire": "2026-01-01 01:02:03.5x")", -1},
        {"second form", R"(, "expire": "Thu, 01 Jan 2026 01:02:03 GMT")", second},
        {"second form with trailing text", R"(, "expire": "Thu, 01 Jan 2026 01:02:03 GMT x")", -1},
        {"second form with a fraction", R"(, "expire": "Thu, 01 Jan 2026 01:02:03 GMT.5")", -1},
        {"third form", R"(, "expire": "Thursday, 01-Jan-26 01:02:03 GMT")", second},
        {"fourth form", R"(, "expire": "Thu Jan  1 01:02:03 2026")", second},
        {"fourth form with trailing text", R"(, "expire": "Thu Jan  1 01:02:03 2026 UTC")", -1},
        {"no form", R"(, "expire": "tomorrow")", -1},
        {"a double is text in no form", R"(, "expire": 1.5)", -1},
    };
    const char *saved = getenv("TZ");
    // Copied at once, because setenv below may invalidate the pointer that getenv returned.
    const std::string old = saved != nullptr ? saved : "";
    // Every case must give the same number in both zones. Kolkata is five and a half hours ahead
    // of UTC, so a date read as local time would be off by 19800 seconds.
    for (const char *zone : {"UTC", "Asia/Kolkata"})
    {
        setenv("TZ", zone, 1);
        tzset();
        for (const auto &test : cases)
        {
            // A text in no accepted form yields the current time, which can't be predicted
            // exactly. The clock is read before and after, and the result has to lie between the
            // two.
            int64_t before = time(nullptr);
            DkimKey dkim(entry(test.expire));
            int64_t after = time(nullptr);
            ASSERT_NE(dkim.key(), nullptr) << test.what;
            if (test.result >= 0)
                EXPECT_EQ(dkim.expire(), test.result) << zone << ": " << test.what;
            else
                EXPECT_TRUE(dkim.expire() >= before && dkim.expire() <= after) << zone << ": " << test.what;
        }
    }
    // An unset TZ and an empty one are different settings, so the variable is removed if it did
    // not exist before.
    if (saved != nullptr)
        setenv("TZ", old.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(DkimEntry, PriorityAndHeaders)
{
    DkimKey plain(entry(""));
    EXPECT_EQ(plain.priority(), 0);
    EXPECT_TRUE(plain.names().empty());
    DkimKey text(entry(R"(, "priority": "7", "headers": ["List-Id", null, 5, "X-Mailer"])"));
    EXPECT_EQ(text.priority(), 7);
    // The null element is skipped and the number 5 becomes the text "5", so four elements give
    // three names.
    ASSERT_EQ(text.names().size(), 3u);
    EXPECT_STREQ(text.names()[0], "List-Id");
    EXPECT_STREQ(text.names()[1], "5");
    DkimKey copy = text;
    // Replaces the object the copy was taken from; the copy's name pointers must not depend on it.
    text = DkimKey(entry(""));
    EXPECT_STREQ(copy.names()[2], "X-Mailer") << "a copy keeps the names valid";
    EXPECT_TRUE(DkimKey(entry(R"(, "headers": "List-Id")")).names().empty()) << "not an array";
    // The fraction is cut off, not rounded: 2.9 gives 2.
    EXPECT_EQ(DkimKey(entry(R"(, "priority": 2.9)")).priority(), 2);
}

TEST_F(DkimEntry, UnusableEntriesHaveNoKey)
{
    struct Case
    {
        const char *what;
        std::string json;
    } cases[] = {
        {"domain not a string", R"({"domain": 1, "selector": "s", "key": "k"})"},
        {"no selector", R"({"domain": "example.com", "key": "k"})"},
        {"no key", R"({"domain": "example.com", "selector": "s"})"},
        {"a bad key", R"({"domain": "example.com", "selector": "s", "key": "bm90IGEga2V5"})"},
        {"a bad domain", R"({"domain": "a..b", "selector": "s", "key": "k"})"},
    };
    for (const auto &test : cases)
        EXPECT_EQ(DkimKey(parse(test.json)).key(), nullptr) << test.what;
    // The body of the PEM text alone is wrapped again.
    std::string body;
    // Starts behind the BEGIN line and takes one line per round up to its line feed. The END line
    // is skipped by its dashes, and the rest is joined without line feeds into one long text.
    for (size_t line = key->find('\n') + 1, end; (end = key->find('\n', line)) != std::string::npos; line = end + 1)
        if (key->compare(line, 5, "-----") != 0) body += key->substr(line, end - line);
    JSON::Value bare = parse(R"({"domain": "example.com", "selector": "s"})");
    bare.set("key", JSON::Value(body));
    EXPECT_NE(DkimKey(bare).key(), nullptr);
}

} // namespace
