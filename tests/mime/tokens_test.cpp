/*
 * Exercises the small lexical readers that take a pointer and a length and report in size how much
 * they consumed. They share a convention: a token that does not start at the given place yields
 * size 0, while a comment or quoted string that starts and cannot be finished throws
 * std::runtime_error. The later tests cover the list splitter that drives such readers through a
 * callback, the classifier that tells which notations a text fits, and the output filter that
 * inserts escapes.
 */
#include "foundation/filter/escape.h"
#include "foundation/filter/string.h"
#include "mime/atom.h"
#include "mime/comment.h"
#include "mime/delimdetector.h"
#include "mime/digit.h"
#include "mime/formatting.h"
#include "mime/optional.h"
#include "mime/quotedstring.h"
#include "mime/require.h"
#include "mime/whitespace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Norvander::Mime;

namespace
{

struct AtomCase
{
    const char *name;
    std::string text;
    // Whether blanks and comments around the atom are taken along with it.
    bool cfws;
    // size covers everything consumed, so the atom itself is size - start - trailing long. In " (a
    // comment) x " that is 15 - 13 - 1 = 1. When no atom follows the leading blanks they are still
    // consumed: "  <x" gives size 2 and start 2.
    size_t size, start, trailing;
    std::string atom;
    // Stays true for an empty atom; only a byte above 127 inside the atom clears it.
    bool ascii;
};

TEST(Tokens, Atoms)
{
    const AtomCase cases[] = {
        {"the dot ends the atom", "  john.doe", true, 6, 2, 0, "john", true},
        {"comment and blanks around", " (a comment) x ", true, 15, 13, 1, "x", true},
        {"a special first takes nothing", "<x", false, 0, 0, 0, "", true},
        {"blanks then a special", "  <x", true, 2, 2, 0, "", true},
        {"an encoded word is one atom", "=?utf-8?q?a_b?= rest", false, 15, 0, 0, "=?utf-8?q?a_b?=", true},
        {"UTF-8 bytes are atom bytes",
         "gr\xc3\xbc\xc3\x9f"
         "e,x",
         false, 7, 0, 0,
         "gr\xc3\xbc\xc3\x9f"
         "e",
         false},
        {"a control byte ends it",
         "ab\x01"
         "c",
         false, 2, 0, 0, "ab", true},
        {"nested comment after the atom", "a (b (c)) ;", true, 10, 0, 9, "a", true},
    };
    for (const AtomCase &c : cases)
    {
        Atom atom(c.text.data(), c.text.size(), c.cfws);
        EXPECT_EQ(atom.size, c.size) << c.name;
        EXPECT_EQ(atom.start, c.start) << c.name;
        EXPECT_EQ(atom.trailing, c.trailing) << c.name;
        // Built from pointer and length, because the atom is not terminated within the text.
        EXPECT_EQ(std::string(atom.begin(), atom.length()), c.atom) << c.name;
        EXPECT_EQ(atom.ascii, c.ascii) << c.name;
    }
}

// The size includes both outer parentheses: "(a (b) c)" is 9. Inner pairs are matched by depth,
// and a backslash takes the next character out of that matching.
TEST(Tokens, Comments)
{
    struct Case
    {
        const char *name;
        std::string text;
        size_t size;
        // nullptr means that the size is checked; otherwise only the exception text is, and the
        // size in that row is unused.
        const char *error;
    } cases[] = {
        {"nested", "(a (b) c) rest", 9, nullptr},
        {"escaped parenthesis does not close", "(a \\) b) c", 8, nullptr},
        {"not a comment", "x(a)", 0, nullptr},
        {"empty text", "", 0, nullptr},
        {"unfinished", "(open", 0, "unfinished comment"},
        {"only the parenthesis", "(", 0, "unfinished comment"},
        {"final backslash", "(a\\", 0, "invalid comment (escaped character missing after backslash)"},
    };
    for (const Case &c : cases)
    {
        if (c.error == nullptr)
            EXPECT_EQ(Comment(c.text.data(), c.text.size()).size, c.size) << c.name;
        else
        {
            try
            {
                static_cast<void>(Comment(c.text.data(), c.text.size()));
                ADD_FAILURE() << c.name;
            }
            catch (const std::runtime_error &error)
            {
                EXPECT_STREQ(error.what(), c.error) << c.name;
            }
        }
    }
    // White space with comments passes a comment's error on; without comments it stops at the parenthesis.
    EXPECT_THROW(Whitespace(" (x", 3, true), std::runtime_error);
    EXPECT_EQ(Whitespace(" \t(x", 4, false).size, 2u);
    // A line break followed by a blank is a fold and counts as white space: the run takes 8 of the
    // 9 characters and stops at the y.
    EXPECT_EQ(Whitespace(" (x) \r\n y", 9, true).size, 8u);
}

TEST(Tokens, QuotedStrings)
{
    // From the opening to the closing quote there are 12 characters. By default the TAB becomes a
    // blank and the whole fold shrinks to one blank, while the escaped quote loses its backslash.
    std::string text = "\"a\\\"b\tc\r\n d\" x";
    QuotedString quoted(text.data(), text.size());
    EXPECT_EQ(quoted.value, "a\"b c d");
    EXPECT_EQ(quoted.size, 12u);
    EXPECT_FALSE(quoted.eightbit);
    // exact, as for a local part: the TAB stays, only the fold's line break goes
    EXPECT_EQ(QuotedString(text.data(), text.size(), true).value, "a\"b\tc d");

    // Without an opening quote nothing is consumed and nothing is thrown, so a caller can test
    // size and try another token.
    QuotedString none("abc", 3);
    EXPECT_EQ(none.size, 0u);
    EXPECT_EQ(none.value, "");

    // The backslash stands before the first byte of a two-byte character. Both bytes must survive,
    // and escaping must not hide them from eightbit.
    std::string high = "\"\\\xc3\xbc\"";
    QuotedString escapedHigh(high.data(), high.size());
    EXPECT_TRUE(escapedHigh.eightbit);
    EXPECT_EQ(escapedHigh.value, "\xc3\xbc");

    try
    {
        static_cast<void>(QuotedString("\"", 1));
        ADD_FAILURE();
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "unfinished quoted string");
    }
    try
    {
        static_cast<void>(QuotedString("\"ab\\", 4));
        ADD_FAILURE();
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "invalid quoted string (escaped character missing after backslash)");
    }
}

// Leading zeros count in size but not in value. Text without a digit also has the value 0, so only
// size tells "0" from no number.
TEST(Tokens, Digits)
{
    Digit seven("007;", 4);
    EXPECT_EQ(seven.value, 7);
    EXPECT_EQ(seven.size, 3u);
    Digit none("x1", 2);
    EXPECT_EQ(none.value, 0);
    EXPECT_EQ(none.size, 0u);
    // The largest 32-bit int is still accepted; one more, tried below, must throw instead of
    // wrapping to a negative number.
    EXPECT_EQ(Digit("2147483647", 10).value, 2147483647);
    // Callers at the network edge catch std::runtime_error only.
    EXPECT_THROW(Digit("99999999999", 11), std::runtime_error);
    EXPECT_THROW(Digit("2147483648", 10), std::runtime_error);
}

// An empty text passes each of the four checks, so a caller that needs content has to test for it
// separately. A dotted atom needs text on both sides of each dot, which rules out ".a", "a." and
// "a..b". A TAB clears ascii although it is below 128.
TEST(Tokens, Formatting)
{
    struct Case
    {
        const char *name;
        std::string text;
        bool ascii, phrase, param, dottedatom;
    } cases[] = {
        {"display name with a dot", "John Q. Public", true, false, false, false},
        {"UTF-8 word and a space", "J\xc3\xb6rg M", false, true, false, false},
        {"double dot", "a..b", true, false, true, false},
        {"leading dot", ".a", true, false, true, false},
        {"trailing dot", "a.", true, false, true, false},
        {"dotted atom", "john.doe", true, false, true, true},
        {"empty text", "", true, true, true, true},
        {"slash, question mark, equals", "a/b?c=d", true, true, false, true},
        {"comma", "a,b", true, false, true, false},
        {"at sign", "a@b", true, false, false, false},
        {"tab is a control byte", "a\tb", false, false, false, false},
        {"atom punctuation", "~`!#$%^&*-_+{}|'", true, true, true, true},
    };
    for (const Case &c : cases)
    {
        Formatting f(c.text.data(), c.text.size());
        EXPECT_EQ(f.ascii(), c.ascii) << c.name;
        EXPECT_EQ(f.phrase(), c.phrase) << c.name;
        EXPECT_EQ(f.param(), c.param) << c.name;
        EXPECT_EQ(f.dottedatom(), c.dottedatom) << c.name;
    }
}

TEST(Tokens, DelimitedLists)
{
    std::vector<std::string> seen;
    // The callback gets the text from the start of an item and returns how much of it the item
    // used; here that is one character.
    DelimDetector list(',',
                       [&](const char *data, size_t)
                       {
                           seen.emplace_back(data, 1);
                           return size_t(1);
                       });
    // Blanks around items and the empty entry between the two commas are consumed without calling
    // the callback, so all 9 characters go.
    EXPECT_EQ(list.parse(" a , , b ", 9), 9u);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    seen.clear();
    // After an item only a delimiter may lead to another, so parsing stops in front of b, having
    // taken "a" and the blank.
    EXPECT_EQ(list.parse("a b", 3), 2u);
    EXPECT_EQ(seen, std::vector<std::string>{"a"});
    // Runs on over both calls: 9 + 2.
    EXPECT_EQ(list.total, 11u);

    // An exception from the callback passes through parse unchanged.
    DelimDetector failing(';', [](const char *, size_t) -> size_t { throw std::runtime_error("bad item"); });
    EXPECT_THROW(failing.parse("x", 1), std::runtime_error);
    // A callback that returns 0 ends the list at that place, which also prevents an endless loop.
    // The blank and the semicolon before it stay consumed.
    DelimDetector refusing(';', [](const char *, size_t) -> size_t { return 0; });
    EXPECT_EQ(refusing.parse(" ;x", 3), 2u);
}

// Both look at one character. Require throws when it is absent, end of text included, and names it
// in the message; Optional reports the absence with present false and size 0.
TEST(Tokens, RequireAndOptional)
{
    try
    {
        static_cast<void>(Require("", 0, '@'));
        ADD_FAILURE();
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "missing @");
    }
    EXPECT_THROW(Require("x;", 2, ';'), std::runtime_error);
    EXPECT_NO_THROW(Require(";", 1, ';'));
    EXPECT_TRUE(Optional(":", 1, ':').present);
    EXPECT_EQ(Optional("x", 1, ':').size(), 0u);
    EXPECT_FALSE(Optional("", 0, ':').present);
}

TEST(Tokens, EscapeFilterKeepsRunsWhole)
{
    // Records the text and the number of calls, since splitting the output into more pieces would
    // not show in the text alone. The using declaration keeps the inherited append overloads
    // visible, which the override would otherwise hide.
    struct Counting : Norvander::Filter::Result
    {
        using Result::append;
        size_t append(const char *data, size_t size, bool) override
        {
            text.append(data, size);
            ++calls;
            return size;
        }
        std::string text;
        int calls = 0;
    } sink;
    Norvander::Filter::Escape escape(&sink, "\\\"", '\\');
    // Returns what was written, not what was read: 4 characters in, plus one backslash each for
    // the quote and the backslash, make 6.
    EXPECT_EQ(escape.append("a\"b\\", 4, true), 6u);
    EXPECT_EQ(sink.text, "a\\\"b\\\\");
    sink.calls = 0;
    escape.append("plain text", 10, true);
    // Text with nothing to escape must arrive in a single call, not character by character.
    EXPECT_EQ(sink.calls, 1);
}

} // namespace
