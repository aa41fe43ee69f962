/*
 * Parses parameter lists, directly or behind a content type, and writes them back, checking the
 * joining and splitting of RFC 2231 sections in both directions. Most parsing tests go through
 * parsed() and compare either one looked-up value or the whole list flattened by names(). The
 * writing tests build a Params with set, or parse one, pass it to written(), and in the later
 * tests parse that output again to prove that no value changed.
 */
#include "foundation/filter/string.h"
#include "foundation/json/value.h"
#include "mime/capabilities.h"
#include "mime/contenttype.h"
#include "mime/params.h"

#include "written.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace Norvander::Mime;

namespace
{

// Flattens the list, in its own order, to "key=value;" pairs. The key is a pointer with a length
// and is copied by that length. Values appear decoded and unescaped, so a semicolon inside one
// looks like a separator: b="x; y" gives "b=x; y;".
std::string names(const Params &params)
{
    std::string out;
    for (const auto &param : params.list())
        out += std::string(param->key.name, param->key.length) + "=" + param->value.value + ";";
    return out;
}

Params parsed(const std::string &text, bool strict = true)
{
    return Params(text.data(), text.size(), strict);
}

TEST(Params, RFC2231Examples)
{
    std::ifstream file(KESTROM_VECTORS_DIR "/rfc-examples/rfc-examples.json");
    // Stops here when the vectors are not found; parsing an empty buffer would hide the real
    // cause.
    ASSERT_TRUE(file.good());
    std::stringstream buffer;
    buffer << file.rdbuf();
    std::string json = buffer.str();
    auto cases = Norvander::JSON::parse(json.data(), json.size())["rfc2231"]["cases"];
    // A fixed count keeps a shortened file from passing with fewer checks.
    ASSERT_EQ(cases.size(), 3u);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        auto c = cases.get(static_cast<int>(i));
        std::string header = c["header"].str();
        // The value after "Content-Type: " and without the final CR LF.
        std::string value = header.substr(14, header.size() - 16);
        if (!c["python_agrees"].boolean())
        {
            // The RFC prints these sections without the ";" between them, which ends the list after section 0.
            ContentType printed(value.data(), value.size(), true);
            EXPECT_EQ(printed.params.get(c["parameter"].c_str()), "This is even more ") << header;
            // Puts a ";" in front of each fold that lacks one. The search starts at 1 so that
            // value[fold - 1] exists. Inserting moves the fold one place on, which the fold++
            // follows: in "x\r\n y" the fold at 1 gives "x;\r\n y" with the fold at 2. The next
            // search then starts behind it.
            for (size_t fold = value.find("\r\n ", 1); fold != std::string::npos; fold = value.find("\r\n ", fold + 4))
                if (value[fold - 1] != ';') value.insert(fold++, ";");
        }
        ContentType type(value.data(), value.size(), true);
        EXPECT_EQ(type.params.get(c["parameter"].c_str()), c["expected"].str()) << value;
    }
}

// Errors act at two levels. A bad key or value drops that parameter and parsing goes on after the
// next unquoted semicolon, while a blank after "=", junk after a quoted value or an unfinished
// comment ends the list, keeping what was read. Sections are joined after the plain parameters,
// under the name as section 0 spells it, and stop at the first gap. Their bytes are joined before
// the charset is applied, so a character split as %C3 and %A4 comes out whole.
TEST(Params, Parsing)
{
    struct Case
    {
        const char *name;
        std::string text;
        // Strict accepts only token characters in an unquoted value; lenient also takes "/" and
        // "=".
        bool strict;
        std::string expected;
    } cases[] = {
        {"token, quoted and comments", " a=1; (c) b=\"x; y\" (d);c=3", true, "a=1;b=x; y;c=3;"},
        {"strict drops a slash and goes on", "a=x/y; b=2; c=p=q; d=4", true, "b=2;d=4;"},
        {"lenient keeps them", "a=x/y; c=p=q", false, "a=x/y;c=p=q;"},
        {"blank before = drops the parameter", "a =1; b=2", true, "b=2;"},
        {"blank after = ends the list", "a= 1; b=2", true, "a=;"},
        {"skip honours quoted semicolons", "a=x/\"; \"y; b=2", true, "b=2;"},
        {"junk after a value ends the list", "a=\"u\"v; b=2", true, "a=u;"},
        {"sections 0 and 2 without 1", "t*0=ab; t*2=ef", true, "t=ab;"},
        {"sections without a section 0", "t*1=ab; t*2=ef; u=1", true, "u=1;"},
        {"sections join after the others", "t*1=\"cd\"; T*0=ab; u=1", true, "u=1;T=abcd;"},
        {"an extended section continues the charset", "t*0*=utf-8''%C3; t*1*=%A4x", true, "t=\xc3\xa4x;"},
        {"unknown charset drops a single parameter", "t*=nosuch-charset''%41; u=1", true, "u=1;"},
        {"unknown charset empties sections", "t*0*=nosuch-charset''%41; t*1=b", true, "t=;"},
        {"missing language", "t*=utf-8'%41", true, ""},
        {"ISO-8859-1 to UTF-8", "t*=iso-8859-1'de'K%F6ln", true, "t=K\xc3\xb6ln;"},
        {"unfinished comment ends the list", "a=1; (b=2", true, "a=1;"},
        {"trailing semicolon", "a=1;", true, "a=1;"},
        {"non-ASCII token is strict only", "a=\xc3\xa4; b=1", true, "b=1;"},
        {"bad key section parts", "a**=1; b*0**=2; c*x=3; d*=utf-8''4", true, "d=4;"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(names(parsed(c.text, c.strict)), c.expected) << c.name;
}

TEST(Params, ThousandsOfSectionsJoin)
{
    // A crafted header may carry a huge number of sections; joining them must not search them all for each one.
    constexpr size_t count = 100000;
    std::string text;
    // Written from the highest section down to 0, so joining in order of arrival would give the
    // reversed text. The test n-- > 0 lets the unsigned counter reach 0 without wrapping.
    for (size_t n = count; n-- > 0;)
        text += "t*" + std::to_string(n) + "=" + static_cast<char>('a' + n % 26) + ";";
    std::string expected;
    // Each letter depends on its section number, for example section 27 gives "b", so a misplaced
    // section shows.
    for (size_t n = 0; n < count; ++n)
        expected += static_cast<char>('a' + n % 26);
    EXPECT_EQ(parsed(text).get("t"), expected);
    // as many names, each with only a section 0
    text.clear();
    // The opposite load: here it is finding the name, not the section, that must not search the
    // whole list each time.
    for (size_t n = 0; n < count; ++n)
        text += "t" + std::to_string(n) + "*0=x;";
    Params many = parsed(text);
    ASSERT_EQ(many.list().size(), count);
    // The last name is "t99999", six characters, so the order of arrival survived the joining.
    EXPECT_EQ(many.list().back()->key.length, 6u);
}

// Names are matched whole and without regard to case. get returns an empty string for a missing
// name, just as for an empty value, so parameter() with its null result is the way to tell them
// apart.
TEST(Params, LookupAndSet)
{
    std::string text = "Charset=us-ascii; name=x";
    Params params = parsed(text);
    EXPECT_EQ(params.get("charset"), "us-ascii");
    EXPECT_EQ(params.get("missing"), "");
    EXPECT_EQ(params.parameter("nam"), nullptr);
    // Setting an existing name replaces its value in place: the count stays 2 and the parameter
    // keeps its position at the front.
    EXPECT_TRUE(params.set("CHARSET", "utf-8"));
    EXPECT_EQ(params.size(), 2u);
    EXPECT_EQ(params.get("charset"), "utf-8");
    EXPECT_EQ(params.list().front()->key.length, 7u);
    // Names that could not be written as a plain key are refused: one with a blank, one with "*",
    // which marks sections and extended values, and the empty one.
    EXPECT_FALSE(params.set("a b", "x"));
    EXPECT_FALSE(params.set("a*", "x"));
    EXPECT_FALSE(params.set("", "x"));
    std::string name = "filename";
    EXPECT_TRUE(params.set(name.c_str(), std::string("f.txt")));
    // Overwrites the buffer that was passed as the name. The lookup below succeeds only if set
    // made its own copy.
    name.assign("overwritten");
    EXPECT_EQ(params.get("filename"), "f.txt");
}

// The form follows the value: bare when it is a token or empty, quoted with escapes when it has
// blanks or specials, percent-encoded with a charset when it is not ASCII. A long value is split
// into numbered sections: "filename*0=" takes 11 characters, which leaves 78 - 11 = 67 for the
// first and 33 for the second.
TEST(Params, Writing)
{
    struct Case
    {
        const char *name;
        const char *key;
        std::string value;
        std::string expected;
    } cases[] = {
        {"token", "charset", "utf-8", "; charset=utf-8"},
        {"empty value", "name", "", "; name="},
        {"quoted with escapes", "name", "a \"b\\c\"/d", "; name=\"a \\\"b\\\\c\\\"/d\""},
        {"extended", "name", "K\xc3\xb6ln 1.txt", "; name*=utf-8''K%c3%b6ln%201.txt"},
        {"100 letters split at 67", "filename", std::string(100, 'a'),
         "; \r\n filename*0=" + std::string(67, 'a') + ";\r\n filename*1=" + std::string(33, 'a')},
    };
    for (const Case &c : cases)
    {
        Params params;
        params.set(c.key, c.value);
        EXPECT_EQ(written(params), c.expected) << c.name;
    }
}

// Splitting must keep every line within the limit (78 counted from the name: the fold's blank and the ";" come on top),
// never cut an escape, and parse back to the same value.
TEST(Params, SplitValuesRoundTrip)
{
    // Forty repeats give 240 characters in which each quote and backslash needs an escape, so
    // split points fall near many of them.
    std::string quoted;
    // Mixes two-byte characters, blanks and a literal "%", which must itself be encoded or the
    // parser would read it as an escape.
    std::string extended;
    for (int i = 0; i < 40; ++i)
    {
        quoted += "a \"q\\ ";
        extended += "\xc3\xa4 %x";
    }
    for (const std::string &value : {quoted, extended})
    {
        Params params;
        params.set("title", value);
        std::string out = written(params);
        size_t start = 0;
        while (start < out.size())
        {
            size_t end = out.find("\r\n", start);
            if (end == std::string::npos) end = out.size();
            // 78 plus one for the blank of the fold and one for the semicolon.
            EXPECT_LE(end - start, 80u) << out;
            start = end + 2;
        }
        // Drop the leading "; " and parse what was written.
        std::string text = out.substr(2);
        Params back = parsed(text);
        EXPECT_EQ(back.get("title"), value) << out;
    }
}

// A name that fills the line by itself leaves no room to split into: sections of next to nothing would make a
// received Content-Type grow with the square of its size when it is written again.
TEST(Params, NamesLongerThanTheLineDoNotMultiplyTheOutput)
{
    // Either one alone is far longer than a line. Repeating this name for sections of one
    // character would give about 3000 * 3000 octets.
    const std::string name(3000, 'n'), value(3000, 'v');
    struct Case
    {
        const char *name;
        std::string text; // the parameter as received
        std::string value;
    } cases[] = {
        {"token", name + "=" + value, value},
        {"quoted", name + "=\"" + value + " x\"", value + " x"},
        {"extended", name + "*=utf-8''" + value + "%C3%B6", value + "\xc3\xb6"},
    };
    for (const Case &c : cases)
    {
        std::string text = "text/plain; " + c.text;
        ContentType type(text.data(), text.size(), true);
        ASSERT_EQ(type.params.get(name.c_str()), c.value) << c.name;
        std::string out = written(type);
        // Leaves room for quoting and escapes, but not for writing the name many times: for the
        // token row the input is 6013 octets and the bound 12026.
        EXPECT_LT(out.size(), 2 * text.size()) << c.name;
        // Skips the content type itself and leaves only the parameter list for parsed().
        std::string back = out.substr(out.find(';') + 1);
        EXPECT_EQ(parsed(back).get(name.c_str()), c.value) << c.name;
    }
}

} // namespace
