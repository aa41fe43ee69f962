/*
 * Checks the two tokenizer versions by turning their output into readable text and comparing it
 * with tables, then checks the line numbers they count and those that reach the parser's error
 * messages. The function tokens() drives either tokenizer class directly, while compileError()
 * goes through SyntaxTree, which takes the version as a number. Most table rows hold for both
 * versions; a row that differs carries a second expectation. Tokenizing ends at the first unknown
 * token, so nothing behind it is compared.
 */
#include "tessarin/compileerror.h"
#include "tessarin/syntaxtree.h"
#include "tessarin/tokenizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Tessarin::Internal;

namespace
{

// Indexed by the code that next() returns, so the order has to follow the token codes exactly. A
// name inserted in the wrong place shifts the labels of all codes after it, and a new code needs
// its entry here before a row can produce it.
const char *const names[] = {
    "$",
    "OR",
    "AND",
    "NOT",
    "EQ",
    "NE",
    "REGEX",
    "LT",
    "LE",
    "GT",
    "GE",
    "INTEGER",
    "DOUBLE",
    "PLUS",
    "MINUS",
    "MULTIPLY",
    "DIVIDE",
    "MOD",
    "EXP",
    "UMINUS",
    "COLON",
    "PIPE",
    "DOT",
    "LBRACK",
    "RBRACK",
    "MODE",
    "IDENTIFIER",
    "END_BRACES",
    "ESCAPE",
    "RAW",
    "EXPRESSION",
    "IF",
    "ENDIF",
    "ELSE",
    "ELSEIF",
    "FOREACH",
    "VARIABLE",
    "IN",
    "ENDFOREACH",
    "AS",
    "ASSIGN_FOREACH",
    "FOREACH_ELSE",
    "ASSIGN",
    "TO",
    "IS",
    "LPAREN",
    "RPAREN",
    "TRUE",
    "FALSE",
    "STRING",
};

/// The tokens as "CODE(text)" words, ending at the end of input or at "?" for an unknown token.
template <typename Tokenizer> std::string tokens(const std::string &text, int *line = nullptr)
{
    Tokenizer tokenizer;
    // The length is passed along, so a NUL byte does not end the input.
    tokenizer.start(text.data(), text.size());
    std::string result;
    for (;;)
    {
        const int code = tokenizer.next();
        // The end adds no word. A string that is never closed, as in "{'abc", therefore shows up
        // as a bare "EXPRESSION" without a "?".
        if (code == Tokens::EndOfInput) break;
        if (!result.empty()) result += ' ';
        if (code == Tokens::Unknown)
        {
            // Stops here because an unknown token ends the template for the parser too.
            result += '?';
            break;
        }
        result += names[code];
        // The token's text is handed over to the caller, so it is owned here and freed on each
        // round. A null pointer means the token has no text; an empty text is still printed, as
        // "STRING()" or "RAW()".
        std::unique_ptr<Token> token(tokenizer.take());
        if (token) result += "(" + *token + ")";
    }
    // Read after the loop, so it is the line on which the tokenizer stopped, whether at the end or
    // at an unknown token.
    if (line) *line = tokenizer.line();
    return result;
}

// Rows are plain aggregates: leaving out the last member makes it null, which keeps shared rows to
// two strings.
struct Case
{
    const char *text;
    const char *first;
    /// Null when the second version gives the same.
    const char *second = nullptr;
};

// What follows a brace decides the first token. A keyword tag that does not fit its exact form
// falls back to an expression: in "{if\n$a}" the line feed is not accepted after "if", so
// EXPRESSION is followed by an unknown token. Version 1 reads "{ $a" as a tag, version 2 as raw
// text starting with the brace. Version 1 also splits "=~" into IS and an unknown "~", where
// version 2 has one REGEX token. After a dot, a pipe or "mode=", bytes are skipped until a name
// starts, so "{mode=}x" yields IDENTIFIER(x).
const Case cases[] = {
    {"{$name}", "EXPRESSION VARIABLE(name) END_BRACES"},
    {"{$first-name}", "EXPRESSION VARIABLE(first-name) END_BRACES"},
    {"{$a - 1}", "EXPRESSION VARIABLE(a) MINUS INTEGER(1) END_BRACES"},
    {"{$a_1.b_2|x_3}", "EXPRESSION VARIABLE(a_1) DOT IDENTIFIER(b_2) PIPE IDENTIFIER(x_3) END_BRACES"},
    // words in braces that are no tag
    {"{true}", "?"},
    {"{if}", "?"},
    {"{foo}", "?"},
    {"{}", "?"},
    {"{elseif}", "?"},
    {"{true and $x}", "EXPRESSION TRUE AND VARIABLE(x) END_BRACES"},
    // keywords in any case
    {"{IF $x}a{/If}", "IF VARIABLE(x) END_BRACES RAW(a) ENDIF"},
    {"{ElseIf\t$x}{ELSE}{EndIf}{/IF}", "ELSEIF VARIABLE(x) END_BRACES ELSE ENDIF ENDIF"},
    {"{FOREACH $a As $k => $v}{ForEachElse}{/ForEach}",
     "FOREACH VARIABLE(a) AS VARIABLE(k) ASSIGN_FOREACH VARIABLE(v) END_BRACES FOREACH_ELSE ENDFOREACH"},
    {"{foreach $v IN $l}", "FOREACH VARIABLE(v) IN VARIABLE(l) END_BRACES"},
    {"{Assign 1 TO $b}{ESCAPE}", "ASSIGN INTEGER(1) TO VARIABLE(b) END_BRACES ESCAPE"},
    {"{TRUE Or FALSE}", "EXPRESSION TRUE OR FALSE END_BRACES"},
    // the tag keywords need white space, and a line feed is none
    {"{if\n$a}", "EXPRESSION ?"},
    {"{else $a}", "EXPRESSION ?"},
    {"{mode=html}x", "MODE IDENTIFIER(html) END_BRACES RAW(x)"},
    {"{MODE=html}", "MODE IDENTIFIER(html) END_BRACES"},
    {"{mode = html}", "EXPRESSION ?"},
    // the two differences between the versions
    {"a { b } c", "RAW(a ) RAW({ b }) RAW( c)", "RAW(a ) RAW({ ) RAW(b } c)"},
    {"{ a\n{b}", "RAW({ a\n{b})", "RAW({ ) RAW(a\n) ?"},
    {"{ $a", "EXPRESSION VARIABLE(a)", "RAW({ ) RAW($a)"},
    {"{\t$a}", "EXPRESSION VARIABLE(a) END_BRACES", "RAW({\t) RAW($a})"},
    {"{\n$a}", "EXPRESSION VARIABLE(a) END_BRACES", "RAW({\n) RAW($a})"},
    {"{$a =~ 'x'}", "EXPRESSION VARIABLE(a) IS ?", "EXPRESSION VARIABLE(a) REGEX STRING(x) END_BRACES"},
    {"{$a=~$b}", "EXPRESSION VARIABLE(a) IS ?", "EXPRESSION VARIABLE(a) REGEX VARIABLE(b) END_BRACES"},
    {"{$a ~ $b}", "EXPRESSION VARIABLE(a) ?"},
    // word operators need no word boundary
    {"{$a andx}", "EXPRESSION VARIABLE(a) AND ?"},
    {"{notably}", "?"},
    {"{(nota)}", "EXPRESSION LPAREN NOT ?"},
    {"{1 orto 2}", "EXPRESSION INTEGER(1) OR TO INTEGER(2) END_BRACES"},
    {"{1 ort 2}", "EXPRESSION INTEGER(1) OR ?"},
    {"{inas}", "?"},
    {"{(inasto)}", "EXPRESSION LPAREN IN AS TO RPAREN END_BRACES"},
    {"{$a gte 1 GT 2 lte 3 lT 4 ge 5 LE 6}",
     "EXPRESSION VARIABLE(a) GT INTEGER(1) GT INTEGER(2) LT INTEGER(3) LT INTEGER(4) GE INTEGER(5) LE INTEGER(6) "
     "END_BRACES"},
    {"{1 eq 2 == 3 ne 4 != 5 <> 6 >= 7 <= 8 > 9 < 0}",
     "EXPRESSION INTEGER(1) EQ INTEGER(2) EQ INTEGER(3) NE INTEGER(4) NE INTEGER(5) NE INTEGER(6) GE INTEGER(7) "
     "LE INTEGER(8) GT INTEGER(9) LT INTEGER(0) END_BRACES"},
    {"{not $a || !$b && $c}", "EXPRESSION NOT VARIABLE(a) OR NOT VARIABLE(b) AND VARIABLE(c) END_BRACES"},
    {"{1+2-3*4/5%6}",
     "EXPRESSION INTEGER(1) PLUS INTEGER(2) MINUS INTEGER(3) MULTIPLY INTEGER(4) DIVIDE INTEGER(5) MOD INTEGER(6) "
     "END_BRACES"},
    {"{$a & $b}", "EXPRESSION VARIABLE(a) ?"},
    {"{$a, $b}", "EXPRESSION VARIABLE(a) ?"},
    {"{$a; $b}", "EXPRESSION VARIABLE(a) ?"},
    {"{$ a}", "EXPRESSION ?"},
    {"{$1}", "EXPRESSION ?"},
    {"{$x = 5}", "EXPRESSION VARIABLE(x) IS INTEGER(5) END_BRACES"},
    // numbers
    {"{1e3}", "EXPRESSION INTEGER(1) ?"},
    {"{1.5e3}", "EXPRESSION DOUBLE(1.5e3) END_BRACES"},
    {"{1.5E-3 2.0e+10 0.25}", "EXPRESSION DOUBLE(1.5E-3) DOUBLE(2.0e+10) DOUBLE(0.25) END_BRACES"},
    {"{1.5e}", "EXPRESSION DOUBLE(1.5) ?"},
    {"{1.5e+}", "EXPRESSION DOUBLE(1.5) ?"},
    {"{1.}", "EXPRESSION INTEGER(1) DOT"},
    {"{.5}", "EXPRESSION DOT"},
    {"{007}", "EXPRESSION INTEGER(007) END_BRACES"},
    // strings: only the escaped quote of the string's own kind is special
    {"{\"a\\\"b\\nc\\\\d\"}", "EXPRESSION STRING(a\"b\\nc\\\\d) END_BRACES"},
    {"{'it\\'s' \"x\\'y\"}", "EXPRESSION STRING(it's) STRING(x\\'y) END_BRACES"},
    {"{'say \"hi\"\n{}'}", "EXPRESSION STRING(say \"hi\"\n{}) END_BRACES"},
    {"{''}", "EXPRESSION STRING() END_BRACES"},
    {"{'abc", "EXPRESSION"},
    {"{'a\\'", "EXPRESSION"},
    // literal blocks and the delimiters
    {"{literal}{$x}{/literal}", "RAW({$x})"},
    {"a{literal}{if $a}\n{/literal}b", "RAW(a) RAW({if $a}\n) RAW(b)"},
    {"{LITERAL}x{/Literal}", "RAW(x)"},
    {"{literal}{/literal}", "RAW()"},
    {"x{literal}never closed", "RAW(x)"},
    {"{ldelim}$x{rdelim}", "RAW({$x})"},
    {"a{LDelim}b{RDELIM}\nc", "RAW(a{b}\nc)"},
    {"{/literal}", "EXPRESSION DIVIDE ?"},
    // identifier mode passes over what is no name
    {"{$a. 9\nb}", "EXPRESSION VARIABLE(a) DOT IDENTIFIER(b) END_BRACES"},
    {"{$a|}", "EXPRESSION VARIABLE(a) PIPE"},
    {"{mode=}x{$a}", "MODE IDENTIFIER(x) ?"},
    // raw text, line feeds and NUL bytes
    {"a\nb", "RAW(a\nb)"},
    {"\n\n{$a}\n", "RAW(\n\n) EXPRESSION VARIABLE(a) END_BRACES RAW(\n)"},
    {"{$a}{$b}", "EXPRESSION VARIABLE(a) END_BRACES EXPRESSION VARIABLE(b) END_BRACES"},
    {"x{", "RAW(x) EXPRESSION"},
    {"}", "RAW(})"},
};

TEST(Tokens, TablesPerVersion)
{
    for (const Case &row : cases)
    {
        EXPECT_EQ(tokens<v1::Tokenizer>(row.text), row.first) << row.text;
        // Falls back to the first expectation when a row has no second one.
        EXPECT_EQ(tokens<v2::Tokenizer>(row.text), row.second ? row.second : row.first) << row.text;
    }
}

TEST(Tokens, NulIsAnOrdinaryByte)
{
    using namespace std::string_literals;
    // The table holds C strings, which would end at the NUL, so these inputs are std::string
    // literals with the s suffix. The expected text needs the suffix as well.
    EXPECT_EQ(tokens<v1::Tokenizer>("a\0b{$x}{'\0'}"s),
              "RAW(a\0b) EXPRESSION VARIABLE(x) END_BRACES EXPRESSION STRING(\0) END_BRACES"s);
    // NUL is neither a blank nor a line feed, so even version 2 starts a tag here and then finds
    // no token for it.
    EXPECT_EQ(tokens<v2::Tokenizer>("{\0}"s), "EXPRESSION ?");
}

TEST(Tokens, WhichLineFeedsCount)
{
    struct Row
    {
        const char *text;
        int first, second;
    } rows[] = {
        {"a\nb\n", 3, 3},
        {"{$a\n+\n1}", 1, 1},              // inside a tag
        {"{'a\nb'}", 1, 1},                // inside a string
        {"{literal}\n\n{/literal}", 3, 3}, // inside a literal block
        {"{ a\nb}", 1, 2},                 // the first version's brace-space text; the second's raw text
        {"{\n}", 1, 1},                    // the second version's brace and line feed
        {"{$a.\nb}", 1, 1},                // before a name
        {"{ldelim}\n{rdelim}\n", 3, 3},
    };
    for (const Row &row : rows)
    {
        int line = 0;
        tokens<v1::Tokenizer>(row.text, &line);
        EXPECT_EQ(line, row.first) << row.text;
        tokens<v2::Tokenizer>(row.text, &line);
        EXPECT_EQ(line, row.second) << row.text;
    }
}

// Returns the message of a compile error, or an empty string when the text parses. Other
// exceptions pass through and fail the test.
std::string compileError(const std::string &text, int64_t version = 1)
{
    SyntaxTree tree;
    try
    {
        tree.parse(text.data(), text.size(), version);
    }
    catch (const Tessarin::CompileError &error)
    {
        return error.what();
    }
    return "";
}

TEST(Tokens, ErrorLines)
{
    EXPECT_EQ(compileError("a\n{foo}"), "Compile error at line 2: Unknown token");
    EXPECT_EQ(compileError("{$a +\n\n foo}"), "Compile error at line 1: Unknown token");
    EXPECT_EQ(compileError("x\n{if $a\n and\n\n $b &}"), "Compile error at line 2: Unknown token");
    EXPECT_EQ(compileError("{literal}\n\n{/literal}{foo}"), "Compile error at line 3: Unknown token");
    // The same text gives two line numbers, since version 1 does not count the line feed inside
    // its brace text.
    EXPECT_EQ(compileError("{ a\n b}{foo}", 1), "Compile error at line 1: Unknown token");
    EXPECT_EQ(compileError("{ a\n b}{foo}", 2), "Compile error at line 2: Unknown token");
    EXPECT_EQ(compileError("{$a =~ 'x'}", 1), "Compile error at line 1: Unknown token");
    EXPECT_EQ(compileError("{$a =~ 'x'}", 2), "");
    // Version 0 accepts the regex operator that version 1 rejects, so here it behaves like version
    // 2.
    EXPECT_EQ(compileError("{$a =~ 'x'}", 0), "");
}

} // namespace
