/*
 * Checks how JSON pointers are split into tokens, looked up and used for direct writes on a Value.
 * Lookups run first on reference examples read from a file, then on a table that separates a null
 * that is present from a place that is missing. The write table pins where set() builds containers
 * and where add(), remove() and move() leave the document alone; each case parses its own document
 * and compares it with equals().
 */
#include "foundation/json/document.h"
#include "foundation/json/parsed.h"
#include "foundation/json/pointer.h"
#include "foundation/json/value.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

using Norvander::JSON::Parsed;
using Norvander::JSON::Pointer;
using Norvander::JSON::Value;
using Norvander::JSON::Testing::json;

namespace
{

Value vectors()
{
    // The macro must expand to a quoted string, because it is joined to the literal after it. A
    // file that cannot be opened leaves the text empty, and the caller checks the type of the
    // result before using it.
    std::ifstream file(KESTROM_VECTORS_DIR "/rfc-examples/rfc-examples.json");
    std::stringstream text;
    text << file.rdbuf();
    return Parsed(text.str()).value()["rfc6901"];
}

TEST(Pointer, PublishedExamples)
{
    Value examples = vectors();
    ASSERT_EQ(examples.type(), fjson_type_object) << "reference vectors missing";
    Value document = examples["document"];
    Value cases = examples["cases"];
    // Without a lower bound, an empty list would let the loop pass without checking anything.
    ASSERT_GT(cases.size(), 10u);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        Value example = cases.get(static_cast<int>(i));
        std::string text = example["pointer"].str();
        SCOPED_TRACE(text);
        Pointer pointer(text);
        EXPECT_TRUE(pointer.match(document));
        EXPECT_TRUE(document.get(pointer).equals(example["expected"]));
    }
}

TEST(Pointer, TokensAndEscapes)
{
    struct Case
    {
        const char *text;
        std::vector<std::string> tokens;
    };
    // An empty text has no tokens and means the whole document, while "/" has one empty token. In
    // "/x~00" only "~0" is an escape, giving "x~0", and decoded text is not decoded again. A tilde
    // before anything but 0 or 1 stays as it is.
    const Case cases[] = {
        {"", {}},           {"/", {""}},        {"//", {"", ""}}, {"/a/", {"a", ""}},     {"/a~1b", {"a/b"}},
        {"/m~0n", {"m~n"}}, {"/x~00", {"x~0"}}, {"/~01", {"~1"}}, {"/~2/~", {"~2", "~"}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.text);
        Pointer pointer(c.text);
        ASSERT_EQ(pointer.parts().size(), c.tokens.size());
        for (size_t i = 0; i < c.tokens.size(); ++i)
            EXPECT_EQ(pointer.parts()[i].token(), c.tokens[i]);
    }
    EXPECT_THROW(Pointer("a/b"), std::runtime_error);
    EXPECT_THROW(Pointer::Part("a", 1), std::runtime_error);
    try
    {
        Pointer("x");
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "Invalid JSON pointer");
    }
    EXPECT_TRUE(Pointer("/a/b", 2).parts().size() == 1) << "the size bounds the text";
}

TEST(Pointer, Index)
{
    // -1 means the token is no array index. 2147483647 is the largest 32-bit int, so one more must
    // give -1 instead of wrapping. A leading zero, sign or blank also rules a token out.
    const std::pair<const char *, int> cases[] = {
        {"0", 0},           {"1", 1},   {"10", 10}, {"2147483647", 2147483647},
        {"2147483648", -1}, {"", -1},   {"-", -1},  {"01", -1},
        {"1a", -1},         {"+1", -1}, {"-1", -1}, {" 1", -1},
    };
    for (const auto &[token, index] : cases)
        EXPECT_EQ(Pointer::Part(token).index(), index) << token;
}

TEST(Pointer, ApplyAndMatch)
{
    Value document = json(R"({"arr":["a","b"],"n":null,"-":1,"0":2,"":3})");
    struct Case
    {
        const char *pointer;
        bool match;
        // Null skips the text check; the empty pointer is checked by object identity further down.
        const char *found;
    };
    // "/n" and "/missing" both read as null, and match() is what tells them apart. "/arr/-" names
    // the place after the last element, so it matches nothing, but "/-" in the object finds a
    // member of that name.
    const Case cases[] = {
        {"", true, nullptr},       {"/", true, "3"},           {"/arr/1", true, "b"},    {"/arr/2", false, "null"},
        {"/arr/-", false, "null"}, {"/arr/01", false, "null"}, {"/arr/", false, "null"}, {"/n", true, "null"},
        {"/n/x", false, "null"},   {"/-", true, "1"},          {"/0", true, "2"},        {"/missing", false, "null"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.pointer);
        Pointer pointer(c.pointer);
        EXPECT_EQ(pointer.match(document), c.match);
        if (c.found != nullptr)
        {
            EXPECT_EQ(document.get(pointer).str(), c.found);
        }
    }
    EXPECT_EQ(document.get(Pointer("")).object(), document.object()) << "the whole document, shared";
    EXPECT_EQ(document.get(Pointer("/arr")).object(), document["arr"].object());

    // This constructor throws where get() would give null, yet accepts a member that is present
    // and null.
    EXPECT_THROW(Value(document, Pointer("/missing")), std::runtime_error);
    EXPECT_EQ(Value(document, Pointer("/n")).type(), fjson_type_null);
    EXPECT_EQ(Value(document, Pointer("/arr/0")).str(), "a");
}

TEST(PointerWrites, Direct)
{
    struct Case
    {
        const char *what;
        const char *document;
        // Takes a reference because set() may have to put a new container into the handle itself,
        // as "/0" on an object does.
        std::function<void(Value &)> change;
        const char *expected;
    };
    const Value one(1);
    // For "/a/-/x" on {"a":[0]} set() appends an element and, as x is no index, makes it an
    // object. add() builds no parents, so "/a/b" on {} changes nothing, but "/arr/5" on two
    // elements fills 2, 3 and 4 with nulls.
    const Case cases[] = {
        {"set makes nested containers", "{}", [&](Value &d) { d.set(Pointer("/a/b/0"), one); }, R"({"a":{"b":[1]}})"},
        {"set /0 on an object makes an array", R"({"x":1})", [&](Value &d) { d.set(Pointer("/0"), one); }, "[1]"},
        {"set replaces a container of the wrong kind", R"({"a":{"k":1}})",
         [&](Value &d) { d.set(Pointer("/a/0"), one); }, R"({"a":[1]})"},
        {"set with - appends", R"({"a":[0]})", [&](Value &d) { d.set(Pointer("/a/-/x"), one); },
         R"({"a":[0,{"x":1}]})"},
        {"set with an empty path", R"({"a":0})", [&](Value &d) { d.set(Pointer(""), one); }, R"({"a":0})"},
        {"add past the end grows with nulls", R"({"arr":[1,2]})", [&](Value &d) { d.add(Pointer("/arr/5"), one); },
         R"({"arr":[1,2,null,null,null,1]})"},
        {"add inserts", "[1,2]", [&](Value &d) { d.add(Pointer("/0"), Value(0)); }, "[0,1,2]"},
        {"add - on an object changes nothing", R"({"a":0})", [&](Value &d) { d.add(Pointer("/-"), one); },
         R"({"a":0})"},
        {"add with a missing parent", R"({})", [&](Value &d) { d.add(Pointer("/a/b"), one); }, "{}"},
        {"remove of a missing member", R"({"a":0})", [&](Value &d) { d.remove(Pointer("/b")); }, R"({"a":0})"},
        {"remove out of range", "[1]", [&](Value &d) { d.remove(Pointer("/3")); }, "[1]"},
        {"remove moves later elements down", "[1,2,3]", [&](Value &d) { d.remove(Pointer("/0")); }, "[2,3]"},
        {"replace adds a missing member", R"({})", [&](Value &d) { d.replace(Pointer("/a"), one); }, R"({"a":1})"},
        {"replace past the end grows", "[0]", [&](Value &d) { d.replace(Pointer("/2"), one); }, "[0,null,1]"},
        {"move into its own child changes nothing", R"({"a":{"b":1}})",
         [&](Value &d) { d.move(Pointer("/a"), Pointer("/a/b")); }, R"({"a":{"b":1}})"},
        {"move to the same path", R"({"a":[1,2]})", [&](Value &d) { d.move(Pointer("/a/0"), Pointer("/a/0")); },
         R"({"a":[1,2]})"},
        {"move to a place that cannot take it keeps the value", R"({"a":1,"l":[]})",
         [&](Value &d) { d.move(Pointer("/a"), Pointer("/l/name")); }, R"({"a":1,"l":[]})"},
        {"copy is deep", R"({"a":{"b":1}})", [&](Value &d) { d.copy(Pointer("/a"), Pointer("/a/c")); },
         R"({"a":{"b":1,"c":{"b":1}}})"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        Value document = json(c.document);
        c.change(document);
        EXPECT_TRUE(document.equals(json(c.expected))) << document.str();
    }
}

TEST(PointerWrites, TestIsKindStrict)
{
    Value document = json(R"({"i":1,"o":{"a":1,"b":2},"n":null})");
    EXPECT_TRUE(document.test(Pointer("/i"), Value(1)));
    EXPECT_FALSE(document.test(Pointer("/i"), Value(1.0)));
    EXPECT_TRUE(document.test(Pointer("/o"), json(R"({"b":2,"a":1})")));
    EXPECT_TRUE(document.test(Pointer("/n"), Value()));
    // A missing member does not equal null here, although get() reads it as null.
    EXPECT_FALSE(document.test(Pointer("/missing"), Value()));
}

} // namespace
