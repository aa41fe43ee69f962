/*
 * Checks modifiers by the names under which a data set finds them: first the complete list of
 * names, then digests, base64, JSON, URL, number and date formatting. Fixed cases go through
 * check() as tables of input, parameters and expected result, while random bytes are compared with
 * what the coreutils programs print for the same bytes. The generators have fixed seeds, so a
 * failure can be repeated. The helper text() runs one modifier and gives its result as text; where
 * a failure is expected, modify() is called directly inside EXPECT_THROW.
 */
#include "tessarin/data.h"
#include "tessarin/encodingmodifiers.h"
#include "tessarin/modifiers.h"
#include "tessarin/openssl.h"
#include "tessarin/textmodifiers.h"

#include "tessarin/modifiertest.h"

#include "tessarin/command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace ModifierTest;

using CommandTest::run;

namespace
{

std::string text(const char *name, const VariantValue &input, const Parameters &parameters = {})
{
    return modifier(name).modify(input, parameters).toString();
}

std::string randomBytes(std::mt19937 &generator, size_t size)
{
    // The distribution draws int and the result is cast, because the standard does not allow char
    // as its type.
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = char(byte(generator));
    return bytes;
}

std::string utc(const char *format, time_t when)
{
    struct tm broken;
    gmtime_r(&when, &broken);
    char buffer[256];
    // strftime returns the number of bytes written, which becomes the length of the string. A
    // result that does not fit gives 0 and so an empty string.
    return std::string(buffer, strftime(buffer, sizeof(buffer), format, &broken));
}

} // namespace

TEST(Modifiers, Registration)
{
    // In the order in which a data set registers them.
    static const char *const names[] = {"toupper",
                                        "upper",
                                        "tolower",
                                        "capitalize",
                                        "lower",
                                        "cat",
                                        "count_words",
                                        "count_characters",
                                        "count_paragraphs",
                                        "default",
                                        "escape",
                                        "indent",
                                        "replace",
                                        "nl2br",
                                        "spacify",
                                        "truncate",
                                        "count",
                                        "strlen",
                                        "empty",
                                        "ucfirst",
                                        "trim",
                                        "regex_replace",
                                        "substr",
                                        "strstr",
                                        "strpos",
                                        "number_format",
                                        "date_format",
                                        "jsonencode",
                                        "jsondecode",
                                        "urlencode",
                                        "urldecode",
                                        "range",
                                        "md5",
                                        "sha1",
                                        "sha256",
                                        "sha512",
                                        "base64_encode",
                                        "base64_decode"};
    // Asserted first, so a host without the library stops here with the reason and not at a count
    // or a name further down.
    ASSERT_TRUE(Tessarin::Internal::OpenSSL::instance().available()) << "libssl is needed on the test host";
    const auto &builtin = Tessarin::Internal::BuiltinModifiers::builtin();
    // The names in the list are distinct, so an equal count together with finding each one below
    // means that the table holds no other name.
    EXPECT_EQ(builtin.size(), std::size(names));
    const Tessarin::Data data;
    // Collects addresses, so names that share an instance count once: 38 names with two shared
    // pairs leave 36.
    std::set<const Tessarin::Modifier *> instances;
    for (const char *name : names)
    {
        const Tessarin::Modifier *found = data.modifier(name, strlen(name));
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found, builtin.find(name)) << name;
        instances.insert(found);
    }
    // One instance under two names, twice.
    EXPECT_EQ(instances.size(), std::size(names) - 2);
    EXPECT_EQ(builtin.find("upper"), builtin.find("toupper"));
    EXPECT_EQ(builtin.find("lower"), builtin.find("tolower"));
    // nl2br is served by the replace class or one derived from it.
    EXPECT_NE(dynamic_cast<const Tessarin::Internal::ReplaceModifier *>(builtin.find("nl2br")), nullptr);
    EXPECT_NE(dynamic_cast<const Tessarin::Internal::Sha512Modifier *>(builtin.find("sha512")), nullptr);
    EXPECT_EQ(data.modifier("Upper", 5), nullptr);
}

TEST(Modifiers, DigestsMatchCoreutils)
{
    // These two digests are written out, so they hold without any outside program.
    check("md5", {{"empty", "", {}, "s\"d41d8cd98f00b204e9800998ecf8427e\""}});
    check("sha1", {{"abc", "abc", {}, "s\"a9993e364706816aba3e25717850c26c9cd0d89d\""}});
    std::mt19937 generator(38);
    const std::pair<const char *, const char *> tools[] = {
        {"md5", "md5sum"}, {"sha1", "sha1sum"}, {"sha256", "sha256sum"}, {"sha512", "sha512sum"}};
    for (const size_t size : {size_t(0), size_t(1), size_t(55), size_t(64), size_t(1000), size_t(70001)})
    {
        const std::string bytes = randomBytes(generator, size);
        for (const auto &[name, tool] : tools)
        {
            // The size is passed along because random bytes can include NUL, which would otherwise
            // end the text.
            const std::string digest = text(name, VariantValue(bytes.data(), bytes.size()));
            const std::string expected = run(tool, bytes);
            // The tools print the digest, then blanks and the file name, so the part before the
            // first blank is the digest.
            EXPECT_EQ(digest, expected.substr(0, expected.find(' '))) << name << " of " << size << " bytes";
        }
    }
    // The integer is hashed as the two characters "42" and not as its bytes in memory.
    EXPECT_EQ(text("sha256", 42), text("sha256", "42")) << "digests are of the text";
}

TEST(Modifiers, Base64MatchesCoreutils)
{
    std::mt19937 generator(3800);
    for (const size_t size : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(100), size_t(5000)})
    {
        const std::string bytes = randomBytes(generator, size);
        const std::string encoded = text("base64_encode", VariantValue(bytes.data(), bytes.size()));
        // The option -w0 turns off the line breaks that base64 adds by default, since the
        // modifier's output has none.
        EXPECT_EQ(encoded, run("base64 -w0", bytes)) << size << " bytes";
        EXPECT_EQ(text("base64_decode", encoded), bytes) << size << " bytes";
    }
}

TEST(Modifiers, JsonAndUrl)
{
    // The leading s and the outer quotes are how check() writes a text result; they are not part
    // of the encoded text.
    check("jsonencode", {{"quotes and controls", "a\"b\\\n\x01", {}, "s\"a\\\"b\\\\\\n\\u0001\""}});
    check("jsondecode", {{"escapes", "a\\\"b\\n\\u0041", {}, "s\"a\"b\nA\""}});
    // A blank becomes a plus sign, and the two bytes of the UTF-8 letter are encoded one by one
    // with capital digits. Decoding accepts small digits too, as in %3d.
    check("urlencode", {{"form encoding", "a b&c=d/\xc3\xa9", {}, "s\"a+b%26c%3Dd%2F%C3%A9\""}});
    check("urldecode", {{"back", "a+b%26c%3dd", {}, "s\"a b&c=d\""}});
}

TEST(Modifiers, NumberFormat)
{
    // The parameters are decimals, point and separator. Of the last two only the first character
    // is used, so ";;" and "__" turn 1234.5 into 1_234;5. An empty point beside a separator falls
    // back to a dot, and a point without a separator leaves the digits ungrouped. 4294967297 is
    // 2^32 + 1, whose low 32 bits are 1, so one decimal is printed.
    check("number_format", {
                               {"decimals", 1234.5, {2}, "s\"1234.50\""},
                               {"point and separator", 1234567.891, {2, ",", "."}, "s\"1.234.567,89\""},
                               {"separator without point", 1234567.891, {2, "", ","}, "s\"1,234,567.89\""},
                               {"first character only", 1234.5, {1, ";;", "__"}, "s\"1_234;5\""},
                               {"point alone never groups", 1234567.0, {0, ","}, "s\"1234567\""},
                               {"rounding", 2.675, {0}, "s\"3\""},
                               {"negative", -1234567.891, {1, ".", ","}, "s\"-1,234,567.9\""},
                               {"a text that is no number", "abc", {2}, "s\"0.00\""},
                               {"an integer", 7, {3}, "s\"7.000\""},
                               {"no parameter leaves the input", 1234.5, {}, left},
                               {"decimals as a 32-bit number", 1.5, {int64_t(4294967297)}, "s\"1.5\""},
                           });
    // Beyond 100 decimals the rest would only be zeros and room.
    const std::string many = text("number_format", 0.5, {1000000});
    // A request for 1000000 decimals is cut to 100, which here are the 5 and 99 zeros.
    EXPECT_EQ(many, "0.5" + std::string(99, '0'));
    EXPECT_EQ(text("number_format", 0.5, {100}), many);
}

TEST(Modifiers, DateFormat)
{
    // A text of digits is read as seconds since 1970, leading zeros included: "0086400" is one day
    // and gives 1970-01-02. Other texts are read as dates, in UTC unless they name an offset, so
    // 03:04:05 +0200 prints as 01:04.
    check("date_format", {
                             {"epoch, %e padded", 0, {}, "s\"Jan  1, 1970\""},
                             {"digits are seconds", "1700000000", {}, "s\"Nov 14, 2023\""},
                             {"integer", int64_t(1700000000), {}, "s\"Nov 14, 2023\""},
                             {"leading zeros", "0086400", {"%Y-%m-%d"}, "s\"1970-01-02\""},
                             {"format", 86400, {"%Y-%m-%d"}, "s\"1970-01-02\""},
                             {"a date text", "1970-01-02 03:04:05", {"%H:%M"}, "s\"03:04\""},
                             {"a zone", "1970-01-02 03:04:05 +0200", {"%d %H:%M"}, "s\"02 01:04\""},
                             {"before 1970", "1969-12-31 23:59:59", {"%s"}, "s\"-1\""},
                         });
    const time_t before = time(nullptr);
    // An empty text means the current time. The day may change during the call, so the dates
    // before and after it are both accepted.
    const std::string today = text("date_format", "");
    EXPECT_TRUE(today == utc("%b %e, %Y", before) || today == utc("%b %e, %Y", time(nullptr))) << today;

    // A result may have 255 characters; the table below shows that 256 throw.
    const std::string longest(255, 'x');
    EXPECT_EQ(text("date_format", 0, {longest}), longest);
    // The sign keeps -5 from being read as seconds, and it is no date either. 99999999999999999
    // seconds lead past the year three billion, which the int year of struct tm cannot hold, so
    // gmtime fails.
    const struct
    {
        const char *what;
        VariantValue input;
        Parameters parameters;
    } failures[] = {
        {"a text it cannot read", "next blue moon", {}},
        {"Feb 30", "2024-02-30", {}},
        {"a negative number's text", -5, {}},
        {"an empty format", 0, {""}},
        {"a result too long", 0, {std::string(256, 'x')}},
        {"a number too large for gmtime", "99999999999999999", {}},
    };
    for (const auto &failure : failures)
        EXPECT_THROW(modifier("date_format").modify(failure.input, failure.parameters), std::runtime_error)
            << failure.what;
}
