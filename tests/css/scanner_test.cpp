/*
 * Scans short texts and compares the tokens found, written as one readable line, with the line
 * expected. The recorder inherits append, which scans the text and hands each token to process;
 * process adds it to the line and returns the recorder, so it also gets the next one. The scan
 * helper does this with a fresh recorder for each text, and check runs a table of such texts.
 */
#include "css/block.h"
#include "css/tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Norvander::CSS::Block;

namespace
{

/// A state that takes every token and writes it down: codes by name with their text in «», single
/// characters quoted when printable and by value otherwise.
class TokenRecorder : public Block
{
public:
    Block *process(int token, const char *text, size_t length) override;
    std::string toString() const override { return tokens; }

    // The record so far, with one blank between tokens. Nothing clears it, so it runs on over
    // several appends to the same recorder.
    std::string tokens;
};

Block *TokenRecorder::process(int token, const char *text, size_t length)
{
    // Indexed by token code minus 1000, so the order must follow the codes; the 29 names cover
    // 1000 to 1028. A new code needs its name here and a wider range in the test below.
    static const char *names[] = {
        "S",        "CDO",        "CDC",      "INCLUDES",      "DASHMATCH",   "STRING",        "BAD_STRING", "IDENT",
        "HASH",     "IMPORT_SYM", "PAGE_SYM", "MEDIA_SYM",     "CHARSET_SYM", "IMPORTANT_SYM", "EMS",        "EXS",
        "LENGTH",   "TIME",       "FREQ",     "DIMENSION",     "PERCENTAGE",  "NUMBER",        "URI",        "BAD_URI",
        "FUNCTION", "ATKEYWORD",  "DELIM",    "UNICODE_RANGE", "ANGLE"};
    EXPECT_EQ(text[length], '\0') << "token text is terminated";
    if (!tokens.empty()) tokens += ' ';
    if (token >= 1000 && token <= 1028)
    {
        tokens += names[token - 1000];
        // White space is written as a bare S, so a row shows that there was a run but not which
        // blanks it held. The byte pairs are « and » in UTF-8.
        if (token != Norvander::CSS::S) tokens += "\xC2\xAB" + std::string(text, length) + "\xC2\xBB";
        return this;
    }
    EXPECT_EQ(length, 1u);
    // The cast keeps the check the same whether plain char is signed or not: byte 0x80 is expected
    // as -128 and 0x9F as 159 - 256 = -97.
    EXPECT_EQ(token, static_cast<signed char>(text[0])) << "a single character is its byte";
    // Codes 33 to 126 are written as the quoted character, others as a decimal number, such as
    // -128.
    if (token > 32 && token < 127)
        tokens += "'" + std::string(1, static_cast<char>(token)) + "'";
    else
        tokens += std::to_string(token);
    return this;
}

std::string scan(const std::string &text)
{
    TokenRecorder recorder;
    recorder.append(text.data(), text.size());
    return recorder.tokens;
}

struct Row
{
    const char *name;
    // A std::string, not a pointer, so that a row can hold a NUL.
    std::string text;
    std::string tokens;
};

void check(const std::vector<Row> &rows)
{
    for (const Row &row : rows)
        EXPECT_EQ(scan(row.text), row.tokens) << row.name;
}

TEST(Scanner, TokensThatEndWhereOnlyALongerOneCouldGoOn)
{
    check({
        {"40 identifier before a backslash", "foo\\\n", "IDENT«foo» '\\' S"},
        {"41 hash before a backslash", "#foo\\\n", "HASH«#foo» '\\' S"},
        {"42 at-keyword before a backslash", "@foo\\\n", "ATKEYWORD«@foo» '\\' S"},
        {"43 hash sign before a backslash", "#\\\n", "DELIM«#» '\\' S"},
        {"44 at sign before a backslash", "@\\\n", "DELIM«@» '\\' S"},
        {"45 at sign before a hyphen", "@-x", "DELIM«@» IDENT«-x»"},
        {"46 at sign, hyphen, backslash", "@-\\\n", "DELIM«@» DELIM«-» '\\' S"},
        {"47 hyphen before a backslash", "-\\\n", "DELIM«-» '\\' S"},
        {"48 two hyphens", "--x", "DELIM«-» IDENT«-x»"},
        {"49 <!", "<!x", "DELIM«<» '!' IDENT«x»"},
        {"50 <!-", "<!-x", "DELIM«<» '!' IDENT«-x»"},
        {"51 dimension before a backslash", "1foo\\\n", "DIMENSION«1foo» '\\' S"},
        {"51 beats a unit, being longer", "1em\\\n", "DIMENSION«1em» '\\' S"},
        {"52 number before a backslash", "1\\\n", "NUMBER«1» '\\' S"},
        {"53 number before a hyphen", "1-2", "NUMBER«1» '-' NUMBER«2»"},
        {"54 number, hyphen, backslash", "1-\\\n", "NUMBER«1» DELIM«-» '\\' S"},
        {"55 digits and a dot", "1.x", "NUMBER«1» '.' IDENT«x»"},
        {"56 u+", "u+x", "IDENT«u» '+' IDENT«x»"},
        {"57 u+ digits and a hyphen", "u+0-7f", "UNICODE_RANGE«u+0» '-' DIMENSION«7f»"},
        {"57 with wildcards", "U+4?\?-", "UNICODE_RANGE«U+4?\?» '-'"},
        {"@ before an identifier is a character", "@foo", "'@' IDENT«foo»"},
        {"an at-keyword stops at any backslash", "@foo\\x", "ATKEYWORD«@foo» IDENT«\\x»"},
        {"an identifier goes on with an escape", "foo\\x", "IDENT«foo\\x»"},
    });
}

// Keywords and units are recognised in either case and through escapes, but the recorded text
// stays as written. \69 is i, so @\69mport is an import. \70 is p and its blank belongs to the
// escape, so "1\70 x" is the length 1px. Of two blanks after @charset the first is part of the
// token and the second makes an S.
TEST(Scanner, LexicalRulesInEitherCase)
{
    check({
        {"white space run", " \t\r\n\f", "S"},
        {"comments are dropped", "a/* x */b/* unclosed", "IDENT«a» IDENT«b»"},
        {"markup and matches", "<!--~=|=-->", "CDO«<!--» INCLUDES«~=» DASHMATCH«|=» CDC«-->»"},
        {"strings keep quotes and escapes", "'a\\'b' \"c\\\nd\"", "STRING«'a\\'b'» S STRING«\"c\\\nd\"»"},
        {"unclosed string", "'ab\\\n", "BAD_STRING«'ab\\\n»"},
        {"unclosed string ending in a backslash", "\"c\\", "BAD_STRING«\"c\\»"},
        {"a string ends at a newline", "'a\nb", "BAD_STRING«'a» S IDENT«b»"},
        {"identifiers", "-moz-x _a b\\:c", "IDENT«-moz-x» S IDENT«_a» S IDENT«b\\:c»"},
        {"hash", "#1a-b", "HASH«#1a-b»"},
        {"at-rules", "@import @PAGE @Media @\\69mport",
         "IMPORT_SYM«@import» S PAGE_SYM«@PAGE» S MEDIA_SYM«@Media» S IMPORT_SYM«@\\69mport»"},
        {"charset takes exactly one blank", "@charset  \"x\"", "CHARSET_SYM«@charset » S STRING«\"x\"»"},
        {"CHARSET in upper case", "@CHARSET ;", "CHARSET_SYM«@CHARSET » ';'"},
        {"charset without its blank", "@charset\t", "'@' IDENT«charset» S"},
        {"important", "!important", "IMPORTANT_SYM«!important»"},
        {"important with blanks and comments", "! /* x */ IMPORTANT", "IMPORTANT_SYM«! /* x */ IMPORTANT»"},
        {"important with an escaped letter", "!\\49mportant", "IMPORTANT_SYM«!\\49mportant»"},
        {"not important", "!ie", "'!' IDENT«ie»"},
        {"em and ex", "1em 2EX", "EMS«1em» S EXS«2EX»"},
        {"lengths", "10px 10PX 1cm 1MM 1in 1pt 1Pc",
         "LENGTH«10px» S LENGTH«10PX» S LENGTH«1cm» S LENGTH«1MM» S LENGTH«1in» S LENGTH«1pt» S LENGTH«1Pc»"},
        {"a unit spelt with a hex escape", "1\\70 x", "LENGTH«1\\70 x»"},
        {"a unit spelt with an escaped letter", "1\\px", "LENGTH«1\\px»"},
        {"angles", "1deg 1RAD .5grad", "ANGLE«1deg» S ANGLE«1RAD» S ANGLE«.5grad»"},
        {"times and frequencies", "1ms 2S 3hz 4KHZ", "TIME«1ms» S TIME«2S» S FREQ«3hz» S FREQ«4KHZ»"},
        {"dimension, percentage, numbers", "3foo 50% 1.5 .5",
         "DIMENSION«3foo» S PERCENTAGE«50%» S NUMBER«1.5» S NUMBER«.5»"},
        {"url", "url(a.png) URL( 'b c' )", "URI«url(a.png)» S URI«URL( 'b c' )»"},
        {"bad url", "url(a b)", "BAD_URI«url(a » IDENT«b» ')'"},
        {"unclosed url", "URL(\"a\"", "BAD_URI«URL(\"a\"»"},
        {"function", "rgb(1,2)", "FUNCTION«rgb(» NUMBER«1» ',' NUMBER«2» ')'"},
        {"single characters", "{}:;*>", "'{' '}' ':' ';' '*' '>'"},
    });
}

// A NUL between tokens ends the scan, so "a\0b;c" gives just a; inside a string or a comment it is
// an ordinary byte and the scan goes on behind it. These rows need the s suffix to keep what
// follows the NUL.
TEST(Scanner, BytesOutsideAscii)
{
    using namespace std::string_literals;
    check({
        {"NUL ends the text", "a\0b;c"s, "IDENT«a»"},
        {"NUL belongs to a string", "'a\0b' c"s, "STRING«'a\0b'» S IDENT«c»"s},
        {"NUL belongs to a comment", "/*\0*/b"s, "IDENT«b»"},
        {"0x80 to 0x9F are negative characters", "a\x80\x9f", "IDENT«a» -128 -97"},
        {"0xA0 to 0xFF are name characters", "\xA0\xFF caf\xC3\xA9", "IDENT«\xA0\xFF» S IDENT«caf\xC3\xA9»"},
        {"a backslash before a newline is a character", "#\\\n", "DELIM«#» '\\' S"},
    });
}

TEST(Scanner, EachAppendScansItsOwnText)
{
    TokenRecorder recorder;
    // Tokens do not join across appends: "fo" and "o" stay two identifiers, and the empty text
    // adds none.
    recorder.append("fo", 2);
    recorder.append("o", 1);
    recorder.append("", 0);
    EXPECT_EQ(recorder.tokens, "IDENT«fo» IDENT«o»");
}

} // namespace
