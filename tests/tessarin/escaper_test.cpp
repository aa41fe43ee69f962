/*
 * Tests the escapers that Escaper::get() hands out by name, in both directions. Tables of Case
 * hold exact inputs and outputs for HTML, URL and JSON, which encoded() and decoded() run through
 * the named escaper. Malformed input is treated differently by format: HTML and URL decoding leave
 * it as it is, while JSON decoding stops and keeps what came before it. Two further tests let
 * outside programs judge the output, Python's JSON reader and the base64 command, which get their
 * input through the file that run() writes.
 */
#include "tessarin/escaper.h"
#include "tessarin/openssl.h"

#include "tessarin/command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>

using Tessarin::Internal::Escaper;

using CommandTest::run;

namespace
{

struct Case
{
    const char *what;
    // Being a std::string, the input can hold NUL bytes; such cases are built with an explicit
    // size, since a plain literal would end at the NUL.
    std::string input;
    std::string output;
};

// The text is taken by value, so the caller's string stays unchanged whatever encode() does with
// its argument.
std::string encoded(const char *name, std::string text)
{
    return Escaper::get(name)->encode(text);
}

std::string decoded(const char *name, std::string text)
{
    return Escaper::get(name)->decode(text);
}

} // namespace

TEST(Escapers, Names)
{
    // Unknown names, the empty name and "raw" yield the escaper that changes nothing, not a null
    // pointer. Names are case-sensitive, so "HTML" is unknown while "html" is not.
    EXPECT_EQ(Escaper::get("HTML"), Escaper::get("null"));
    EXPECT_EQ(Escaper::get(""), Escaper::get("null"));
    EXPECT_EQ(Escaper::get("raw"), Escaper::get("null"));
    EXPECT_NE(Escaper::get("html"), Escaper::get("null"));
    EXPECT_NE(Escaper::get("json"), Escaper::get("null"));
    EXPECT_NE(Escaper::get("url"), Escaper::get("null"));
    ASSERT_TRUE(Tessarin::Internal::OpenSSL::instance().available());
    EXPECT_NE(Escaper::get("base64"), Escaper::get("null"));
    EXPECT_EQ(encoded("null", "<&\"\x01"), "<&\"\x01");
    EXPECT_EQ(decoded("null", "&lt;%41"), "&lt;%41");
}

TEST(Escapers, Html)
{
    const Case encodes[] = {
        {"all five", "<a href=\"x\">'&'</a>", "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;"},
        {"an entity is escaped once", "&lt;", "&amp;lt;"},
        {"plain text unchanged", "plain text, UTF-8 \xc3\xa9", "plain text, UTF-8 \xc3\xa9"},
        {"empty", "", ""},
    };
    for (const auto &c : encodes)
        EXPECT_EQ(encoded("html", c.input), c.output) << c.what;
    // Decoding goes over the text once: "&amp;lt;" becomes "&lt;" and must not go on to become
    // "<". Only the five entities that the encoder writes are known, in small letters and with
    // their semicolon.
    const Case decodes[] = {
        {"the encoded ampersand entity stays an entity", "&amp;lt;", "&lt;"},
        {"all five", "&lt;&gt;&quot;&apos;&amp;", "<>\"'&"},
        {"adjacent", "&lt;&lt;", "<<"},
        {"other entities are left", "&nbsp;&#60;&LT;", "&nbsp;&#60;&LT;"},
        {"a broken entity", "&lt", "&lt"},
    };
    for (const auto &c : decodes)
        EXPECT_EQ(decoded("html", c.input), c.output) << c.what;
}

TEST(Escapers, Url)
{
    const Case encodes[] = {
        {"space", "a b", "a+b"},
        {"tilde", "~", "%7E"},
        {"high byte", "\xc3", "%C3"},
        {"unreserved", "azAZ09_-.", "azAZ09_-."},
        {"reserved", "a=1&b/c?", "a%3D1%26b%2Fc%3F"},
        {"plus and percent", "+%", "%2B%25"},
        {"NUL and 0xFF", std::string("\0\xff", 2), "%00%FF"},
    };
    for (const auto &c : encodes)
        EXPECT_EQ(encoded("url", c.input), c.output) << c.what;
    // A percent sign counts only with two hexadecimal digits after it. Otherwise it is copied
    // unchanged, as with "%4g", where just the first digit is valid.
    const Case decodes[] = {
        {"plus", "a+b", "a b"},
        {"either case", "%7e%7E%c3", "~~\xc3"},
        {"one digit at the end", "abc%4", "abc%4"},
        {"not hexadecimal", "%zz%4g", "%zz%4g"},
        {"percent at the end", "100%", "100%"},
        {"NUL byte", "%00", std::string("\0", 1)},
    };
    for (const auto &c : decodes)
        EXPECT_EQ(decoded("url", c.input), c.output) << c.what;
}

TEST(Escapers, Json)
{
    const Case encodes[] = {
        {"short forms", "\b\t\n\f\r\"\\", "\\b\\t\\n\\f\\r\\\"\\\\"},
        {"other control bytes", "\x01\x0b\x1f", "\\u0001\\u000b\\u001f"},
        {"NUL byte", std::string("a\0b", 3), "a\\u0000b"},
        {"solidus, DEL and UTF-8 pass", "/\x7f\xe2\x82\xac", "/\x7f\xe2\x82\xac"},
    };
    for (const auto &c : encodes)
        EXPECT_EQ(encoded("json", c.input), c.output) << c.what;
    const Case decodes[] = {
        {"short forms", "\\\"\\/\\\\\\b\\f\\n\\r\\t", "\"/\\\b\f\n\r\t"},
        {"ASCII as \\u", "\\u0041\\u001F\\u007f", "A\x1f\x7f"},
        {"\\u beyond ASCII stops", "cost \\u20ac 5", "cost "},
        {"short \\u stops", "a\\u00", "a"},
        {"\\x stops", "a\\x01b", "a"},
        {"unknown escape stops", "a\\qb", "a"},
        {"backslash at the end stops", "abc\\", "abc"},
        {"embedded NUL ends the text", std::string("a\0b", 3), "a"},
    };
    for (const auto &c : decodes)
        EXPECT_EQ(decoded("json", c.input), c.output) << c.what;
}

TEST(Escapers, JsonReadBackByPython)
{
    std::string text;
    // Covers the whole ASCII range, with its control bytes, before the UTF-8 sequences of two,
    // three and four bytes.
    for (int c = 0; c < 0x80; ++c)
        text.push_back(char(c));
    text += "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80";
    // The encoder gives only the inside of a JSON string, so the quotes are added here.
    const std::string json = "\"" + encoded("json", text) + "\"";
    // The default strict reader refuses raw control bytes and unknown escapes.
    const std::string read =
        run("/usr/bin/python3 -c 'import json,sys; sys.stdout.buffer.write(json.load(open(sys.argv[1], "
            "encoding=\"utf-8\")).encode(\"utf-8\"))'",
            json);
    EXPECT_EQ(read, text);
    // The round trip starts after the first character and so leaves out the NUL, which only the
    // Python check covers.
    EXPECT_EQ(decoded("json", encoded("json", text.substr(1))), text.substr(1));
}

TEST(Escapers, Base64AgainstCoreutils)
{
    std::mt19937 random(35);
    // The two random lengths come from the seeded generator, so they are the same on each run.
    for (size_t length : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(57), size_t(100), size_t(8191),
                          size_t(20000), size_t(random() % 5000), size_t(random() % 5000)})
    {
        SCOPED_TRACE(length);
        std::string bytes;
        for (size_t i = 0; i < length; ++i)
            bytes.push_back(char(random()));
        const std::string text = encoded("base64", bytes);
        EXPECT_EQ(text, run("base64 -w0", bytes));
        if (length == 100)
        {
            // 100 bytes make 34 groups of three, the last one padded, and each group becomes four
            // characters: 34 * 4 = 136.
            EXPECT_EQ(text.size(), 136u);
        }
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(decoded("base64", text), bytes);
    }
    // Not base64 yields what came before it, perhaps nothing; never a throw.
    EXPECT_EQ(decoded("base64", "aGVsbG8="), "hello");
    EXPECT_NO_THROW(decoded("base64", "!!!not base64!!!"));
    EXPECT_EQ(decoded("base64", ""), "");
}
