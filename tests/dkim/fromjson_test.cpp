// Key objects of a message record: which members give which key, and which objects are refused.
#include "dkim/fromjson.h"
#include "foundation/filter/child.h"
#include "foundation/json/value.h"
#include "foundation/toolbox/datetime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using Norvander::JSON::parse;
using Norvander::JSON::Value;

namespace
{
// The file is read on the first call, and the static string serves the later ones. pkcs8() and
// bare() both start from this text, so the three key forms in the rows are one and the same RSA
// key.
const std::string &pkcs1()
{
    static const std::string pem = []
    {
        std::ifstream file(KESTROM_VECTORS_DIR "/dkimpy-testdata/test.private");
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }();
    return pem;
}

// Hands the PKCS #1 text to the openssl command and keeps what it prints. A throw inside the
// initializer leaves the static unset, so the next call would run the command again rather than
// return an empty key.
const std::string &pkcs8()
{
    static const std::string pem = []
    {
        Child::Output output = Child::run({"/usr/bin/openssl", "pkcs8", "-topk8", "-nocrypt"}, pkcs1());
        // A PKCS #1 header reads "BEGIN RSA PRIVATE KEY", which does not contain the words
        // searched for, so text that came back unconverted is refused even with exit status 0.
        if (output.status != 0 || output.text.find("BEGIN PRIVATE KEY") == std::string::npos)
            throw std::runtime_error("openssl pkcs8 failed");
        return output.text;
    }();
    return pem;
}

/// The PKCS #1 body without its armour lines, all on one line.
const std::string &bare()
{
    static const std::string body = []
    {
        std::string text;
        std::istringstream lines(pkcs1());
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test. getline has already removed the line ends, so the remaining lines join without a
        // break.
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("-----", 0) != 0) text += line;
        return text;
    }();
    return body;
}

// A marker for Row::expire and not a time: the loop compares with it to choose between an exact
// check and a check against the clock.
const int64_t now = -1; // "the present": between the times before and after reading

// One object and the key expected from it. The defaults describe an object with nothing but
// selector, domain and key, so a row stops at the last member that differs. Rows are filled by
// position: "priority digits" has to write out algorithm, dkim, arc and expire to reach its 12,
// and moving a member here changes the meaning of every longer row.
struct Row
{
    const char *name;
    const char *json; // the object without "key", which the row's key form adds
    // A function instead of a string, so that the text is made when the row runs and not while the
    // table is built.
    const std::string &(*key)();
    const char *error; // null: the object gives a key
    const char *algorithm = "rsa-sha256";
    bool dkim = true, arc = false;
    int64_t expire = 0;
    int32_t priority = 0;
    const char *canonicalization = "relaxed/simple";
    std::vector<std::string> headers = {};
    bool report = false, oversign = false;
};
} // namespace

TEST(FromJson, KeyObjects)
{
    const char *base = R"("selector": "test", "domain": "example.com")";
    // The members bring their own leading comma, so an empty string still gives valid JSON with
    // just the two base members.
    auto object = [&](const std::string &members) { return std::string("{") + base + members + "}"; };
    // Several rows differ only in how a value is absent or mistyped. A missing canonicalization
    // gives relaxed/simple, while an empty or null one gives simple/simple. Protocols without a
    // known word fall back to DKIM alone, but ["ARC"] turns DKIM off. Fractions are cut toward
    // zero, so 2.9 gives 2 and -2.9 gives -2. The string "false" counts as true because it is not
    // empty, while 0.5 and [] count as false.
    const std::vector<Row> rows = {
        {"defaults", "", pkcs1, nullptr},
        {"PKCS #8", "", pkcs8, nullptr},
        {"bare base64", "", bare, nullptr},
        {"ARC in capitals alone", R"(, "protocols": ["ARC"])", pkcs1, nullptr, "rsa-sha256", false, true},
        {"both words", R"(, "protocols": ["dkim", "arc", "smtp"])", pkcs1, nullptr, "rsa-sha256", true, true},
        {"protocols as a string", R"(, "protocols": "arc")", pkcs1, nullptr},
        {"no protocols", R"(, "protocols": [])", pkcs1, nullptr},
        {"other words only", R"(, "protocols": ["tls", 1, null])", pkcs1, nullptr},
        {"sha1", R"(, "algorithm": "sha1")", pkcs1, nullptr, "rsa-sha1"},
        {"rsa-sha1", R"(, "algorithm": "rsa-sha1")", pkcs1, nullptr, "rsa-sha1"},
        {"RSA-SHA1 in capitals", R"(, "algorithm": "RSA-SHA1")", pkcs1, nullptr, "rsa-sha256"},
        {"a numeric algorithm", R"(, "algorithm": 1)", pkcs1, nullptr, "rsa-sha256"},
        {"canonicalization relaxed", R"(, "canonicalization": "relaxed")", pkcs1, nullptr, "rsa-sha256", true, false, 0,
         0, "relaxed/simple"},
        {"canonicalization in capitals", R"(, "canonicalization": "Simple/RELAXED")", pkcs1, nullptr, "rsa-sha256",
         true, false, 0, 0, "simple/relaxed"},
        {"canonicalization empty", R"(, "canonicalization": "")", pkcs1, nullptr, "rsa-sha256", true, false, 0, 0,
         "simple/simple"},
        {"canonicalization null", R"(, "canonicalization": null)", pkcs1, nullptr, "rsa-sha256", true, false, 0, 0,
         "simple/simple"},
        {"expire 0", R"(, "expire": 0)", pkcs1, nullptr},
        {"expire null", R"(, "expire": null)", pkcs1, nullptr},
        {"expire integer", R"(, "expire": 1900000000)", pkcs1, nullptr, "rsa-sha256", true, false, 1900000000},
        {"expire date", R"(, "expire": "2030-03-17 17:46:40")", pkcs1, nullptr, "rsa-sha256", true, false, 1900000000},
        {"expire date with fraction", R"(, "expire": "2030-03-17 17:46:40.75")", pkcs1, nullptr, "rsa-sha256", true,
         false, 1900000000},
        {"expire HTTP date", R"(, "expire": "Sun, 17 Mar 2030 17:46:40 GMT")", pkcs1, nullptr, "rsa-sha256", true,
         false, 1900000000},
        {"expire seconds as a string", R"(, "expire": "1900000000")", pkcs1, nullptr, "rsa-sha256", true, false, now},
        {"expire with a fraction", R"(, "expire": 1900000000.5)", pkcs1, nullptr, "rsa-sha256", true, false, now},
        {"priority digits", R"(, "priority": "12abc")", pkcs1, nullptr, "rsa-sha256", true, false, 0, 12},
        {"priority 2.9", R"(, "priority": 2.9)", pkcs1, nullptr, "rsa-sha256", true, false, 0, 2},
        {"priority -2.9", R"(, "priority": -2.9)", pkcs1, nullptr, "rsa-sha256", true, false, 0, -2},
        {"priority true", R"(, "priority": true)", pkcs1, nullptr, "rsa-sha256", true, false, 0, 1},
        {"priority object", R"(, "priority": {"a": 1})", pkcs1, nullptr},
        {"headers",
         R"(, "headers": ["List-Id", null, 7, "X-Campaign"])",
         pkcs1,
         nullptr,
         "rsa-sha256",
         true,
         false,
         0,
         0,
         "relaxed/simple",
         {"List-Id", "7", "X-Campaign"}},
        {"headers not an array", R"(, "headers": "List-Id")", pkcs1, nullptr},
        {"flags",
         R"(, "report": "false", "oversign": 2)",
         pkcs1,
         nullptr,
         "rsa-sha256",
         true,
         false,
         0,
         0,
         "relaxed/simple",
         {},
         true,
         true},
        {"flags off", R"(, "report": 0.5, "oversign": [])", pkcs1, nullptr},
        {"a bad body word", R"(, "canonicalization": "relaxed/loose")", pkcs1,
         "unsupported canonicalization algorithm"},
        {"a bad header word", R"(, "canonicalization": "nice")", pkcs1, "unsupported canonicalization algorithm"},
        {"a number as canonicalization", R"(, "canonicalization": 1)", pkcs1, "unsupported canonicalization algorithm"},
    };
    for (const Row &row : rows)
    {
        Value json = parse(object(row.json).c_str());
        ASSERT_EQ(json.type(), fjson_type_object) << row.name;
        // The key is set after parsing because PEM text contains line breaks, which a JSON string
        // literal may not hold unescaped.
        json.set("key", Value(row.key()));
        // Taken before the key is made, and again right after it, so that an expire that falls
        // back to the present must lie between the two.
        double before = Norvander::Toolbox::DateTime().time();
        try
        {
            DKIM::FromJson key(json);
            double after = Norvander::Toolbox::DateTime().time();
            // Reaching this point means that the object was accepted, so a row that names an error
            // fails here.
            EXPECT_EQ(row.error, nullptr) << row.name;
            EXPECT_STREQ(key.key.domain().ascii(), "example.com") << row.name;
            EXPECT_EQ(key.key.selector(), "test") << row.name;
            EXPECT_EQ(key.key.algorithm(), row.algorithm) << row.name;
            EXPECT_EQ(key.key.report(), row.report) << row.name;
            EXPECT_EQ(key.dkim, row.dkim) << row.name;
            EXPECT_EQ(key.arc, row.arc) << row.name;
            // Both bounds are cut to whole seconds: with 100.7 before and 101.2 after, an expire
            // of 100 or 101 passes.
            if (row.expire == now)
            {
                EXPECT_GE(key.expire, static_cast<int64_t>(before)) << row.name;
                EXPECT_LE(key.expire, static_cast<int64_t>(after)) << row.name;
            }
            else
                EXPECT_EQ(key.expire, row.expire) << row.name;
            EXPECT_EQ(key.priority, row.priority) << row.name;
            EXPECT_EQ(key.oversign, row.oversign) << row.name;
            EXPECT_EQ(key.canonicalization.name(), row.canonicalization) << row.name;
            // Compared as a list, so order counts too: the null entry is dropped and the number 7
            // becomes the text "7".
            EXPECT_EQ(std::vector<std::string>(key.headers.names().begin(), key.headers.names().end()), row.headers)
                << row.name;
        }
        catch (const std::exception &error)
        {
            // A row that expects a key can land here as well. Comparing with "no error" then fails
            // and prints the message that was thrown.
            EXPECT_STREQ(error.what(), row.error == nullptr ? "no error" : row.error) << row.name;
        }
    }
}

// Each object must make the constructor throw. The first six lack a usable key, selector or domain
// and share one message; the last two have all three members as strings, but the key text cannot
// be read.
TEST(FromJson, RequiredMembersAndUnreadableKeys)
{
    // A null message means that any exception will do, since the wording for an unreadable key is
    // not fixed by this test.
    const std::pair<std::string, const char *> objects[] = {
        {R"({"selector": "s", "domain": "example.com"})", "invalid dkim key in json"},
        {R"({"key": 5, "selector": "s", "domain": "example.com"})", "invalid dkim key in json"},
        {R"({"key": "K", "domain": "example.com"})", "invalid dkim key in json"},
        {R"({"key": "K", "selector": null, "domain": "example.com"})", "invalid dkim key in json"},
        {R"({"key": "K", "selector": "s"})", "invalid dkim key in json"},
        {R"({"key": "K", "selector": "s", "domain": ["example.com"]})", "invalid dkim key in json"},
        {R"({"key": "not a key", "selector": "s", "domain": "example.com"})", nullptr},
        {R"({"key": "", "selector": "s", "domain": "example.com"})", nullptr},
    };
    for (const auto &[text, error] : objects)
    {
        Value json = parse(text.c_str());
        ASSERT_EQ(json.type(), fjson_type_object) << text;
        // the checks on "key" come before the key is read: "K" stands for a good key
        if (json["key"].type() == fjson_type_string && json["key"].str() == "K") json.set("key", Value(pkcs1()));
        try
        {
            DKIM::FromJson made(json);
            ADD_FAILURE() << "no error for " << text;
        }
        catch (const std::exception &thrown)
        {
            // The throw itself is already what the test needs; the wording is compared only where
            // the table gives one.
            if (error != nullptr)
            {
                EXPECT_STREQ(thrown.what(), error) << text;
            }
        }
    }
}

// A domain in Unicode must come out in its ASCII form, so "bücher" becomes the label
// "xn--bcher-kva".
TEST(FromJson, DomainsInUnicodeAndOddForms)
{
    Value json = parse(R"({"selector": "s", "domain": "bücher.example"})");
    json.set("key", Value(pkcs1()));
    DKIM::FromJson key(json);
    EXPECT_STREQ(key.key.domain().ascii(), "xn--bcher-kva.example");

    // Only the domain is replaced, so the key and selector stay good and the refusal has to come
    // from the domain: it has an empty label between its two dots, and the byte 0xff never occurs
    // in UTF-8.
    json.set("domain", Value("bad..name\xff"));
    // The braces matter: with round brackets the statement would declare a new variable called
    // json instead of making a key from the existing one.
    EXPECT_ANY_THROW(DKIM::FromJson{json});
}
