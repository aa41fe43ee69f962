/*
 * Checks how string tokens are decoded and how a declaration list is parsed, printed, copied,
 * moved and continued. Table rows give an input and the exact text expected back, so a list is
 * judged mainly by what toString prints. Later tests read single entries, append to a list whose
 * last declaration is still open, free lists on another thread than the one that made them, and
 * feed tokens by hand as an enclosing rule would.
 */
#include "css/declarations.h"
#include "css/identifier.h"
#include "css/string.h"
#include "css/tokens.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Norvander::CSS;
using namespace std::string_literals;

// Tokens come in with their quotes. An escape takes up to six hex digits, and a blank ends a
// shorter one: '\41 x' gives "Ax", but '\000041 x' already has six digits and keeps its blank.
// '\1234567' reads 123456, of which the low byte 0x56 is V, and leaves the 7. An escape of value
// zero adds nothing.
TEST(String, Decoding)
{
    struct Row
    {
        std::string token;
        std::string decoded;
    } rows[] = {
        {"'a\\'b'", "a'b"},
        {"'\\41 x'", "Ax"},
        {"'\\0x'", "x"},
        {"'\\e9'", "\xE9"},
        {"'a\\ b'", "a b"},
        {"'a\\\\b'", "a\\b"},
        {"'\\000041 x'", "A x"},
        {"'\\4A\\4a'", "JJ"},
        {"'\\1234567'", "V7"},
        {"\"a\\\nb\"", "a\nb"},
        {"'\\41'", "A"},
        {"'abc'", "abc"},
        {"''", ""},
        {"'a\0b'"s, "a\0b"s},
    };
    for (const Row &row : rows)
        EXPECT_EQ(String(row.token.data(), row.token.size()), row.decoded) << row.token;
}

TEST(Declarations, Parsing)
{
    // Rows holding a NUL need the s suffix, because a plain literal converted to std::string would
    // stop at the NUL.
    struct Row
    {
        const char *name;
        std::string text;
        std::string css;
    } rows[] = {
        {"names lower-cased, blanks dropped", "COLOR : Red ; ", "color:Red;"},
        {"a later declaration replaces an important one", "color:red!important;color:blue", "color:blue;"},
        {"comments and white space runs", "margin:  0 /* x */  auto ;", "margin:0 auto;"},
        {"a value at the end keeps one trailing blank", "color: red ", "color:red ;"},
        {"an empty value", "color:;", "color:;"},
        {"no identifier, no entry", ": 1 'a';", ""},
        {"important with blanks", "a: b ! important;", "a:b!important;"},
        {"not important", "a: b !ie", "a:b !ie;"},
        {"no colon", "color red;", "color:red;"},
        {"entries in name order", "z-index:1;Margin:0 auto!IMPORTANT;color:red",
         "color:red;margin:0 auto!important;z-index:1;"},
        {"later colons are kept", "background:url(http://x/a.png) no-repeat;b:x:y",
         "b:x:y;background:url(http://x/a.png) no-repeat;"},
        {"strings and letter case stay", "font-family:'Open Sans', Arial", "font-family:'Open Sans', Arial;"},
        {"a NUL ends the text", "color:red;\0margin:0"s, "color:red;"},
        {"a NUL inside a string stays", "content:'a\0b';x:y"s, "content:'a\0b';x:y;"s},
        {"a closing brace ends a declaration", "a:b} c:d", "a:b;c:d;"},
        {"empty text", "", ""},
    };
    for (const Row &row : rows)
        EXPECT_EQ(Declarations(row.text).toString(), row.css) << row.name;
}

TEST(Declarations, EntriesAndStateAcrossAppends)
{
    // Iteration follows the names, so a comes first although it was written second. It has no
    // semicolon, so it stays open for the appends below.
    Declarations list("b:2!important;a:1");
    ASSERT_EQ(list.size(), 2u);
    auto entry = list.begin();
    EXPECT_EQ(entry->first, "a");
    EXPECT_EQ(entry->second.value, "1");
    EXPECT_FALSE(entry->second.done) << "nothing ended the last declaration";
    ++entry;
    EXPECT_EQ(entry->second.toString(), "2!important");
    EXPECT_TRUE(entry->second.important);

    ASSERT_NE(list.find("b"), nullptr);
    EXPECT_EQ(list.find("b")->value, "2");
    EXPECT_EQ(list.find("c"), nullptr);

    // a copy and a moved list go on with the open declaration
    Declarations copy(list);
    // The text goes on in the open value: "1" and "0 " make "10 ", while b is untouched. The copy
    // was taken before this, so it still holds "1".
    list.append("0 ", 2);
    EXPECT_EQ(list.toString(), "a:10 ;b:2!important;");
    copy.append(";c:3", 4);
    EXPECT_EQ(copy.toString(), "a:1;b:2!important;c:3;");
    Declarations moved(std::move(copy));
    moved.append("x", 1);
    EXPECT_EQ(moved.toString(), "a:1;b:2!important;c:3x;");
}

TEST(Declarations, ManyPropertiesInAnyOrder)
{
    std::string text, sorted;
    // Properties are written from p down to a. Letters whose code divides by 3, such as c (99),
    // get a second declaration that replaces the first, so c ends as x while b stays b.
    for (char c = 'p'; c >= 'a'; --c)
        text += std::string(1, c) + ":" + std::string(1, c) + (c % 3 == 0 ? ";" + std::string(1, c) + ":x;" : ";");
    for (char c = 'a'; c <= 'p'; ++c)
        sorted += std::string(1, c) + ":" + (c % 3 == 0 ? "x" : std::string(1, c)) + ";";
    EXPECT_EQ(Declarations(text).toString(), sorted);
}

TEST(Declarations, ListsOutliveTheThreadThatMadeThem)
{
    // nodes freed on another thread join that thread's spare nodes
    std::vector<Declarations> lists;
    std::thread maker(
        [&]
        {
            for (int i = 0; i < 300; ++i)
                lists.emplace_back("a:" + std::to_string(i) + ";b:c");
            Declarations dropped("x:y");
        });
    // The maker fills lists without a lock, so it must have ended before they are read or cleared
    // here.
    maker.join();
    EXPECT_EQ(lists[299].toString(), "a:299;b:c;");
    lists.clear();
    EXPECT_EQ(Declarations("m:n;o:p").toString(), "m:n;o:p;");
}

TEST(Declarations, AsTheBodyOfARule)
{
    // the body hands the closing brace back, so the enclosing state sees it
    Declarations body;
    // process returns the state that is to get the next token: the body itself while it goes on,
    // and nullptr for a token it does not take.
    EXPECT_EQ(body.process(IDENT, "color", 5), &body);
    EXPECT_EQ(body.process(':', ":", 1), &body);
    EXPECT_EQ(body.process(IDENT, "red", 3), &body);
    EXPECT_EQ(body.process('}', "}", 1), nullptr);
    EXPECT_EQ(body.toString(), "color:red;");
}

TEST(Identifier, TakesIdentifiersOnly)
{
    Identifier name;
    name.append("Foo-Bar", 7);
    EXPECT_EQ(name.toString(), "foo-bar");
    EXPECT_EQ(name.process(HASH, "#x", 2), nullptr);
    Lowercase text("ab");
    text.assign("CD", 2);
    EXPECT_EQ(text, "abcd") << "assign appends";
}
