// The console's JSON writer: stored bytes that are not UTF-8 leave as U+FFFD, one for each maximal ill-formed
// subpart, in strings and member names alike; well-formed text and the rest of the serialiser's text stay as they are.
#include "httpd/jsontext.h"

#include "foundation/filter/string.h"
#include "foundation/json/value.h"

#include <gtest/gtest.h>

#include <string>

using Norvander::Httpd::JsonText;
using Norvander::JSON::Value;

namespace
{

const std::string fffd = "\xEF\xBF\xBD";

std::string times(const std::string &text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

/// The value's compact text written with the serialiser's buffer of `size` bytes, so that its pieces end anywhere.
std::string written(const Value &value, size_t size)
{
    std::string text;
    Norvander::Filter::String sink(&text);
    JsonText writer(&sink);
    std::string scratch(size, '\0');
    value.dumpto(writer, scratch.data(), scratch.size());
    return text;
}

TEST(JsonText, IllFormedUtf8BecomesOneReplacementForEachMaximalSubpart)
{
    const struct
    {
        const char *what;
        std::string stored;
        std::string written;
    } cases[] = {
        {"a lone FF", "d5.test\xff", "d5.test" + fffd},
        {"valid text of every length", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"the highest code points", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
        {"U+FFFD itself", fffd, fffd},
        // Unicode's own example: 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64
        {"maximal subparts",
         "a\xF1\x80\x80\xE1\x80\xC2"
         "b\x80"
         "c\x80\xBF"
         "d",
         "a" + times(fffd, 3) + "b" + fffd + "c" + fffd + fffd + "d"},
        {"overlong forms of two, three and four bytes", "\xC0\xAF|\xE0\x80\xAF|\xF0\x80\x80\xAF",
         times(fffd, 2) + "|" + times(fffd, 3) + "|" + times(fffd, 4)},
        {"surrogates", "\xED\xA0\x80|\xED\xBF\xBF", times(fffd, 3) + "|" + times(fffd, 3)},
        {"above U+10FFFF", "\xF4\x90\x80\x80|\xF5\x80|\xFE\xFF",
         times(fffd, 4) + "|" + times(fffd, 2) + "|" + times(fffd, 2)},
        {"cut short at the end of the string", "x\xF0\x9F\x98", "x" + fffd},
        {"cut short by an ASCII byte and by a new character", "\xE2\x82x\xF0\x9F\xE2\x82\xAC",
         fffd + "x" + fffd + "\xE2\x82\xAC"},
        {"stray continuation bytes", "\x80\xBF", times(fffd, 2)},
    };
    for (const auto &row : cases)
    {
        EXPECT_EQ(JsonText::compact(Value(row.stored)), "\"" + row.written + "\"") << row.what;
        Value member(fjson_type_object);
        member.set(row.stored.c_str(), Value(row.stored));
        const std::string expected = "{\"" + row.written + "\":\"" + row.written + "\"}";
        EXPECT_EQ(JsonText::compact(member), expected) << row.what << ", as a member's name and value";
        // the serialiser's pieces may end inside a character or a subpart
        for (size_t size : {1u, 2u, 3u, 5u})
            EXPECT_EQ(written(member, size), expected) << row.what << ", in pieces of " << size;
    }
}

TEST(JsonText, EverythingElseIsTheSerialisersText)
{
    const Value value = Norvander::JSON::parse(R"({"a":[1,2.5,true,null],"b":"q\"\\\n\u0001","c":{}})");
    EXPECT_EQ(JsonText::compact(value), R"({"a":[1,2.5,true,null],"b":"q\"\\\n\u0001","c":{}})");
    EXPECT_EQ(JsonText::compact(Value()), "null");
}

} // namespace
