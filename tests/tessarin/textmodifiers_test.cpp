/*
 * Pins down what the text modifiers return, as tables whose rows give a label, an input value, the
 * parameters and the expected result. The result is written as a short dump: s"..." is a string,
 * i3 an integer, {0:s"a"} a container with its keys, so a row fixes the kind of the result as well
 * as its content. The constant left marks rows where the modifier leaves the input as it was,
 * which is a different outcome from returning an equal string. Many rows sit on the border between
 * those two outcomes. The tests share nothing but constant helpers, so their order does not
 * matter.
 */
#include "tessarin/modifiers.h"
#include "tessarin/textmodifiers.h"

#include "tessarin/modifiertest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>

using namespace ModifierTest;

namespace
{

// A default-constructed handle holds the null value, so a row can pass it as its input.
const VariantValue null;

// Names the vector explicitly, so that list({}) is an empty list; a VariantValue built from
// nothing would be null instead.
VariantValue list(std::vector<VariantValue> values)
{
    return VariantValue(std::move(values));
}

VariantValue abc()
{
    return list({"a", "b", "c"});
}

} // namespace

// Case changes touch ASCII letters and pass bytes from 0x80 through, so the two bytes of an
// accented letter survive in either direction. On null, toupper gives an empty string while
// ucfirst leaves the input. When adding rows, keep a hex escape from being followed by a digit or
// a letter a to f, which the compiler would read as part of the escape.
TEST(TextModifiers, Case)
{
    check("toupper", {{"bytes of UTF-8 pass", "h\xc3\xa9llo w0rld", {}, "s\"H\xc3\xa9LLO W0RLD\""},
                      {"a number's text", 42, {}, "s\"42\""},
                      {"null is empty", null, {}, "s\"\""}});
    check("tolower", {{"ASCII only", "\xc3\x89T\xc3\x89 ABC", {}, "s\"\xc3\x89t\xc3\x89 abc\""}});
    check("ucfirst", {{"first byte", "abc def", {}, "s\"Abc def\""},
                      {"a digit stays", "1abc", {}, "s\"1abc\""},
                      {"empty leaves the input", "", {}, left},
                      {"null leaves the input", null, {}, left}});
}

// Without the flag a word that contains a digit is left alone, so "r2d2" stays and "unit" becomes
// "Unit". With true as the single parameter it becomes "R2d2". The "2nd" rows look the same both
// ways because the first byte is a digit and has no upper case. A second parameter switches the
// flag off again, even when both are true.
TEST(TextModifiers, Capitalize)
{
    check("capitalize",
          {
              {"words", "hello world 2nd place", {}, "s\"Hello World 2nd Place\""},
              {"digit word starting with a digit", "hello world 2nd place", {true}, "s\"Hello World 2nd Place\""},
              {"digit word stays", "r2d2 unit", {}, "s\"r2d2 Unit\""},
              {"digit word with true", "r2d2 unit", {true}, "s\"R2d2 Unit\""},
              {"the flag is read only when alone", "r2d2 unit", {true, true}, "s\"r2d2 Unit\""},
              {"a hyphen joins", "jean-luc", {}, "s\"Jean-luc\""},
              {"every blank ends a word", "a\tb\nc\rd\fe\vf  g", {}, "s\"A\tB\nC\rD\fE\vF  G\""},
              {"the rest of a word stays", "mIxED", {}, "s\"MIxED\""},
              {"leading blank", " ab", {}, "s\" Ab\""},
              {"empty", "", {}, "s\"\""},
          });
}

// Parameters are appended by their text, so 1 adds "1" and true adds "true". Null input counts as
// empty text.
TEST(TextModifiers, Cat)
{
    check("cat", {{"every parameter in order", "a", {"b", 1, true}, "s\"ab1true\""},
                  {"none", "a", {}, "s\"a\""},
                  {"null input", null, {"x"}, "s\"x\""}});
}

TEST(TextModifiers, Counts)
{
    // A word is a run between blanks that holds at least one letter, so the lone "-" in "Hello,
    // world - again!" is passed over and the count is 3.
    check("count_words", {
                             {"punctuation alone is no word", "Hello, world - again!", {}, "i3"},
                             {"empty", "", {}, "i0"},
                             {"leading blanks", "  leading", {}, "i1"},
                             {"bytes from 0x80 are letters", "\xc3\xa9 -- \xe2\x82\xac", {}, "i2"},
                             {"every blank separates", "a\tb\nc\vd\fe\rf", {}, "i6"},
                             {"only punctuation", "-- !! ...", {}, "i0"},
                         });
    // This counts bytes: "a b\tc" has five, of which the blank and the tab are left out unless the
    // parameter is true.
    check("count_characters", {{"blanks left out", "a b\tc", {}, "i3"},
                               {"blanks counted", "a b\tc", {true}, "i5"},
                               {"bytes, not characters", "\xc3\xa9", {}, "i2"}});
    // The result is the number of line break bytes, not of text blocks. CR and LF count
    // separately, so "a\r\nb" gives 2 and a text without a break gives 0.
    check("count_paragraphs",
          {{"no break", "a", {}, "i0"}, {"CR and LF each", "a\r\nb", {}, "i2"}, {"empty lines", "\n\n", {}, "i2"}});
    check("strlen",
          {{"bytes", "h\xc3\xa9llo", {}, "i6"}, {"a number's text", 12345, {}, "i5"}, {"null", null, {}, "i0"}});
}

TEST(TextModifiers, CountAndEmptyByKind)
{
    // Both modifiers depend on the kind of value. For count, a scalar has no members, so "abc"
    // gives 0 and not 1 or 3. For empty, a scalar is judged by its text: integer 0 reads "0" and
    // is not empty, although the same value converts to false as a boolean.
    const VariantValue map{{"x", 1}, {"y", 2}};
    const VariantValue emptyList = list({});
    const VariantValue emptyMap = VariantValue(std::map<std::string, VariantValue>());
    check("count", {{"list", abc(), {}, "i3"},
                    {"map", map, {}, "i2"},
                    {"string", "abc", {}, "i0"},
                    {"integer", 5, {}, "i0"},
                    {"null", null, {}, "i0"}});
    check("empty", {{"null", null, {}, "true"},
                    {"empty string", "", {}, "true"},
                    {"empty list", emptyList, {}, "true"},
                    {"empty map", emptyMap, {}, "true"},
                    {"integer 0 reads '0'", 0, {}, "false"},
                    {"false reads 'false'", false, {}, "false"},
                    {"list", abc(), {}, "false"},
                    {"text", "x", {}, "false"}});
}

TEST(TextModifiers, Default)
{
    // The choice rests on the input's text being empty, not on its truth. A list has no text, so
    // even a filled one is replaced, while integer 0 keeps its place. The default comes back as a
    // string: 5 becomes s"5".
    check("default", {{"null takes the default, as a string", null, {5}, "s\"5\""},
                      {"text leaves the input", "x", {"y"}, left},
                      {"no default leaves the input", null, {}, left},
                      {"empty string", "", {"d"}, "s\"d\""},
                      {"a list's text is empty", abc(), {"d"}, "s\"d\""},
                      {"integer 0 is text", 0, {"d"}, left}});
}

TEST(TextModifiers, Escape)
{
    // An unknown escape name is no error. It still yields a string with the same bytes rather than
    // the untouched input, which is why those rows do not expect left.
    check("escape", {{"html by default", "<a&b>", {}, "s\"&lt;a&amp;b&gt;\""},
                     {"by name", "a b&c", {"url"}, "s\"a+b%26c\""},
                     {"unknown name changes nothing", "<a>", {"nope"}, "s\"<a>\""},
                     {"names are case-sensitive", "<a>", {"HTML"}, "s\"<a>\""}});
}

TEST(TextModifiers, Indent)
{
    // Spelled out as a string so that the row at the limit compares every one of the 1000 bytes.
    const std::string thousand(1000, ' ');
    // The limit applies to the count times the length of the indent text: 501 times "ab" is 1002
    // bytes and is refused, 1000 single blanks are accepted. The count is first cut to 32 bits, so
    // 4294967298, which is 2^32 + 2, indents by 2, and 4294967295 turns into -1, which indents by
    // nothing.
    check("indent", {
                        {"four blanks by default", "a\nb", {}, "s\"    a\n    b\""},
                        {"count and text, also after a final line feed", "x\n", {2, "-"}, "s\"--x\n--\""},
                        {"zero", "a\nb", {0}, "s\"a\nb\""},
                        {"negative", "a\nb", {-3}, "s\"a\nb\""},
                        {"empty indent text", "a", {3, ""}, "s\"a\""},
                        {"a 1000-byte prefix is allowed", "a", {1000}, "s\"" + thousand + "a\""},
                        {"a longer prefix leaves the input", "a", {1001}, left},
                        {"the limit counts bytes of the prefix", "a", {501, "ab"}, left},
                        {"gigabytes asked for", "a\nb", {2000000000}, left},
                        {"the count is a 32-bit number", "x", {int64_t(4294967298)}, "s\"  x\""},
                        {"a count that wraps to negative", "x", {int64_t(4294967295)}, "s\"x\""},
                    });
}

TEST(TextModifiers, Replace)
{
    // Scanning goes on behind the inserted text, so replacing "a" with "aa" in "aaa" ends after
    // three steps with six letters. Matches do not overlap: "aaaa" holds "aa" at 0 and at 2,
    // giving "bb". An empty search text would match everywhere and is refused.
    check("replace", {
                         {"no endless growth", "aaa", {"a", "aa"}, "s\"aaaaaa\""},
                         {"every occurrence", "abcabc", {"bc", "X"}, "s\"aXaX\""},
                         {"removal", "a-b-c", {"-", ""}, "s\"abc\""},
                         {"absent search", "abc", {"z", "y"}, "s\"abc\""},
                         {"empty search leaves the input", "abc", {"", "y"}, left},
                         {"one parameter leaves the input", "abc", {"a"}, left},
                         {"overlapping matches scan on", "aaaa", {"aa", "b"}, "s\"bb\""},
                     });
    // The tag takes the place of the line feed instead of being added in front of it.
    check("nl2br", {{"line feed replaced", "a\nb", {}, "s\"a<br />b\""},
                    {"carriage return stays", "a\r\nb", {}, "s\"a\r<br />b\""},
                    {"no line feed", "ab", {}, "s\"ab\""}});
}

TEST(TextModifiers, Spacify)
{
    // The separator goes between bytes, never after the last one. Empty text leaves the input with
    // the default separator, but an explicit empty separator gives a string even then.
    check("spacify", {{"blank by default", "abc", {}, "s\"a b c\""},
                      {"separator", "abc", {"--"}, "s\"a--b--c\""},
                      {"one byte", "a", {}, "s\"a\""},
                      {"empty text leaves the input", "", {}, left},
                      {"empty text and separator", "", {""}, "s\"\""},
                      {"empty separator", "abc", {""}, "s\"abc\""}});
}

TEST(TextModifiers, Truncate)
{
    // Twenty times "word " is exactly 100 bytes, well past the default length of 80.
    const std::string hundred = []
    {
        std::string text;
        while (text.size() < 100)
            text += "word ";
        return text;
    }();
    // The ending counts toward the length: 15 less the three dots leaves 12 bytes, "Hello wonder",
    // and dropping the broken word leaves "Hello". By default 80 - 3 = 77 bytes hold 15 whole
    // words and "wo"; without that piece and the blank before it, 74 remain. With length 2 the
    // ending does not fit and is returned alone, longer than asked.
    check("truncate", {
                          {"partial word removed", "Hello wonderful world", {15}, "s\"Hello...\""},
                          {"break words", "Hello wonderful world", {15, "...", true}, "s\"Hello wonder...\""},
                          {"long enough", "Hello wonderful world", {30}, "s\"Hello wonderful world\""},
                          {"exactly long enough", "Hello", {5}, "s\"Hello\""},
                          {"no room for text", "Hello wonderful world", {2}, "s\"...\""},
                          {"zero is empty at once", "Hello", {0}, "s\"\""},
                          {"negative never truncates", "Hello wonderful world", {-1}, "s\"Hello wonderful world\""},
                          {"own ending", "Hello wonderful world", {10, "!"}, "s\"Hello!\""},
                          {"a word ending at the cut stays", "Hello world again", {14}, "s\"Hello world...\""},
                          {"80 by default", hundred, {}, "s\"" + hundred.substr(0, 74) + "...\""},
                          {"short text by default", "short", {}, "s\"short\""},
                          {"$ also matches at a line end", "ab cd\nef gh", {8}, "s\"ab...\""},
                      });
}

TEST(TextModifiers, Trim)
{
    // The parameter is a set of bytes, not a prefix or suffix, so "+-" strips both in any order.
    // Stripping stops at the first byte outside the set, which keeps the "+-" between a and b.
    check("trim", {{"blanks only", "   ", {}, "s\"\""},
                   {"own set", "xxaxx", {"x"}, "s\"a\""},
                   {"the four default bytes", " \t\n\ra b\r\n\t ", {}, "s\"a b\""},
                   {"vertical tab is not in the default set", "\va\v", {}, "s\"\va\v\""},
                   {"empty set removes nothing", " a ", {""}, "s\" a \""},
                   {"set of several bytes", "-+a+-b-+", {"+-"}, "s\"a+-b\""}});
}

TEST(TextModifiers, RegexReplace)
{
    // In the replacement $1 is a group and $& the whole match. A pattern that does not compile
    // leaves the input and lets no exception out. The named group in the last row is not part of
    // the grammar std::regex uses by default, so the row also holds the choice of regex syntax in
    // place.
    check("regex_replace", {
                               {"groups", "id:42", {"(\\w+):", "[$1]"}, "s\"[id]42\""},
                               {"every match", "a1b22c", {"\\d+", "#"}, "s\"a#b#c\""},
                               {"whole match", "ab", {"b", "<$&>"}, "s\"a<b>\""},
                               {"no match", "abc", {"z", "y"}, "s\"abc\""},
                               {"bad pattern leaves the input", "abc", {"(a", "x"}, left},
                               {"one parameter leaves the input", "abc", {"a"}, left},
                               {"Perl syntax", "foo bar", {"(?<w>o+)", "0"}, "s\"f0 bar\""},
                           });
}

TEST(TextModifiers, Substrings)
{
    // A start equal to the length is still valid and gives an empty string; one more leaves the
    // input. A negative length is no error but means the rest of the text.
    check("substr", {
                        {"from start", "abcdef", {2}, "s\"cdef\""},
                        {"start and length", "abcdef", {2, 3}, "s\"cde\""},
                        {"start at the end", "abcdef", {6}, "s\"\""},
                        {"start beyond the end", "abcdef", {7}, left},
                        {"negative start", "abcdef", {-1}, left},
                        {"negative length takes the rest", "abcdef", {2, -1}, "s\"cdef\""},
                        {"length beyond the end", "abcdef", {4, 10}, "s\"ef\""},
                        {"no parameter", "abcdef", {}, left},
                    });
    // An absent needle gives null, while a missing parameter leaves the input; strpos reports
    // absence as the integer -1 instead.
    check("strstr", {
                        {"from the needle", "key=value", {"="}, "s\"=value\""},
                        {"before the needle", "key=value", {"=", true}, "s\"key\""},
                        {"first occurrence", "a=b=c", {"=", true}, "s\"a\""},
                        {"absent needle is null", "key=value", {"#"}, "null"},
                        {"absent needle before is null", "key=value", {"#", true}, "null"},
                        {"no parameter", "key=value", {}, left},
                    });
    check("strpos", {{"offset", "abc", {"c"}, "i2"},
                     {"absent", "abc", {"z"}, "i-1"},
                     {"empty needle", "abc", {""}, "i0"},
                     {"no parameter", "abc", {}, left}});
}

TEST(TextModifiers, Range)
{
    const VariantValue map{{"x", 1}, {"y", 2}, {"z", 3}};
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    // Positions count from 1 and both ends are included: 2 and 1 select positions 2 to 3, which
    // are the list's keys 1 and 2. Keys are carried over, not renumbered. The last rows need the
    // end to be found without start plus count wrapping to a negative number: 1 plus the largest
    // integer must still reach the end of the list.
    check("range", {
                       {"first n", abc(), {2}, "{0:s\"a\",1:s\"b\"}"},
                       {"s to s + c", abc(), {2, 1}, "{1:s\"b\",2:s\"c\"}"},
                       {"0 and n as n", abc(), {0, 2}, "{0:s\"a\",1:s\"b\"}"},
                       {"zero", abc(), {0}, "{}"},
                       {"beyond the end", abc(), {1, 100}, "{0:s\"a\",1:s\"b\",2:s\"c\"}"},
                       {"a map keeps its keys", map, {2, 1}, "{y:i2,z:i3}"},
                       {"a string cannot be iterated", "abc", {2}, left},
                       {"null cannot be iterated", null, {2}, left},
                       {"no parameter", abc(), {}, left},
                       {"bounds that overflow", abc(), {most, most}, "{}"},
                       {"a count that overflows runs to the end", abc(), {1, most}, "{0:s\"a\",1:s\"b\",2:s\"c\"}"},
                   });
}
