/*
 * Exercises three ways to read JSON text. The function parse() gives a null value for bad text,
 * Parsed throws a runtime_error for text it rejects, and Tokenizer joins pieces until a document
 * is complete and reports errors through failed(). A null value alone therefore does not tell an
 * error from incomplete input.
 */
#include "foundation/json/parsed.h"
#include "foundation/json/tokenizer.h"
#include "foundation/json/value.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

using Norvander::JSON::parse;
using Norvander::JSON::Parsed;
using Norvander::JSON::Tokenizer;
using Norvander::JSON::Value;

namespace
{

TEST(Parse, LenientNeverThrows)
{
    Value number = parse("42");
    EXPECT_EQ(number.type(), fjson_type_int);
    EXPECT_EQ(number.numeric(), 42);
    EXPECT_EQ(parse("4.5").type(), fjson_type_double);
    EXPECT_EQ(parse(R"({"a")").type(), fjson_type_null);
    EXPECT_EQ(parse("{} \r\n\t").str(), "{ }") << "white space may follow";
    for (const char *second : {"{} x", "{}{}", R"({"a":1}{"b":2})", "[1] [2]", "{}\n{}", "\"a\"\"b\""})
        EXPECT_EQ(parse(second).type(), fjson_type_null) << "one JSON text per text: " << second;
    EXPECT_EQ(parse("{}\0x", 4).type(), fjson_type_null) << "a NUL is no white space";
    EXPECT_EQ(parse(nullptr).type(), fjson_type_null);
    EXPECT_EQ(parse("").type(), fjson_type_null);
    EXPECT_EQ(parse("{]").type(), fjson_type_null);
    // The five bytes end at the closing bracket, so the "xx" behind it is not seen as extra text.
    EXPECT_EQ(parse("[1,2]xx", 5).size(), 2u) << "the size bounds the text";
}

TEST(Parse, EachTextOnItsOwn)
{
    // one tokener serves a thread's texts one after the other: nothing of a text, whole, cut short, bad or long,
    // reaches the next one
    EXPECT_EQ(parse(R"({"a": [1, )").type(), fjson_type_null);
    // This would complete the text before it if the two were joined. Read on its own it is an
    // error.
    EXPECT_EQ(parse(R"(], "b": "c"})").type(), fjson_type_null);
    EXPECT_EQ(parse(R"({"s": "unfinished)").type(), fjson_type_null);
    EXPECT_EQ(parse(R"("short")").str(), "short");
    EXPECT_EQ(parse("{]").type(), fjson_type_null);
    EXPECT_EQ(parse(R"({"fresh": 1})").str(), R"({ "fresh": 1 })");
    const std::string large(3U << 20, 'x');
    EXPECT_EQ(parse(("\"" + large + "\"").c_str()).size(), large.size());
    EXPECT_EQ(parse(R"(["after"])").str(), R"([ "after" ])");
    // another thread's texts have a tokener of their own
    std::string other;
    // The join comes before the string is read, so the other thread has finished writing it.
    std::thread([&other] { other = parse(R"({"other": [true]})").str(); }).join();
    EXPECT_EQ(other, R"({ "other": [ true ] })");
}

// Offsets count from 0 and name the first character that does not fit: "x" stands at 3 in "{} x"
// and at 1 in "{x}", and the second "[" at 3.
TEST(Parse, StrictErrors)
{
    struct Case
    {
        const char *what;
        std::string text;
        const char *message;
    };
    const Case cases[] = {
        {"text after a document", "{} x", "extraneous characters at offset 3"},
        {"error inside an object", "{x}", "extraneous characters at offset 1"},
        {"second document", "[1][2]", "extraneous characters at offset 3"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        try
        {
            Parsed parsed(c.text);
            ADD_FAILURE() << "no exception, got " << parsed.value().str();
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// Empty, blank or null text, and a document cut short at its end, give a null value without an
// exception. Strict reading objects to wrong characters, not to missing ones.
TEST(Parse, StrictAccepts)
{
    EXPECT_EQ(Parsed("").value().type(), fjson_type_null);
    EXPECT_EQ(Parsed("   ").value().type(), fjson_type_null);
    EXPECT_EQ(Parsed(std::string()).value().type(), fjson_type_null);
    EXPECT_EQ(Parsed(static_cast<const char *>(nullptr)).value().type(), fjson_type_null);
    EXPECT_EQ(Parsed(R"([1,2)").value().type(), fjson_type_null) << "cut short at its very end";
    EXPECT_EQ(Parsed("42").value().numeric(), 42);
    // A size of 0 does not mean empty text: the whole string is read up to its terminator.
    EXPECT_EQ(Parsed("{}", 0).value().str(), "{ }");
    EXPECT_EQ(Parsed("{}  ").value().str(), "{ }");
    // The escape becomes a real zero byte inside the string, so the length is 3 and does not stop
    // at it.
    EXPECT_EQ(Parsed(std::string("\"a\\u0000b\"")).value().size(), 3u);
    // The temporary Parsed is gone after this statement, so the value must keep its data alive by
    // itself.
    Value shared = Parsed(R"({"k":[1]})");
    EXPECT_EQ(shared["k"].size(), 1u);
}

TEST(Parse, TokenizerAcrossPieces)
{
    Tokenizer tokenizer;
    // Null here means that the document is not complete yet; failed() is what sets this apart from
    // an error.
    EXPECT_EQ(tokenizer.parse(R"({"a": [1, )", 0).type(), fjson_type_null);
    EXPECT_FALSE(tokenizer.failed()) << "incomplete is no error";
    Value whole = tokenizer.parse(R"(2], "b": "c"})", 0);
    EXPECT_EQ(whole.str(), R"({ "a": [ 1, 2 ], "b": "c" })");

    EXPECT_EQ(tokenizer.parse(R"({"stale": )", 0).type(), fjson_type_null);
    // Drops what came before, so the next text is read from a clean start.
    tokenizer.reset();
    EXPECT_EQ(tokenizer.parse(R"({"fresh": 1})", 0).str(), R"({ "fresh": 1 })");

    // only white space may follow a document, in its last piece or in pieces of its own, until the next reset
    tokenizer.reset();
    EXPECT_EQ(tokenizer.parse("{} ", 0).str(), "{ }");
    // The document has already been handed out, so white space after it gives null again, without
    // an error.
    EXPECT_EQ(tokenizer.parse("\r\n", 0).type(), fjson_type_null);
    EXPECT_FALSE(tokenizer.failed());
    // White space in an earlier piece does not begin a new document; that takes a reset.
    EXPECT_EQ(tokenizer.parse(" {}", 0).type(), fjson_type_null);
    EXPECT_TRUE(tokenizer.failed()) << "a second document in a piece of its own";
    tokenizer.reset();
    EXPECT_EQ(tokenizer.parse(R"({"a": 1}{"b")", 0).type(), fjson_type_null);
    EXPECT_TRUE(tokenizer.failed()) << "a second document in the same piece";

    // Null text gives a null value, even with a size of 3.
    EXPECT_EQ(tokenizer.parse(nullptr, 3).type(), fjson_type_null);
    tokenizer.reset();
    EXPECT_EQ(tokenizer.parse("{x", 0).type(), fjson_type_null);
    EXPECT_TRUE(tokenizer.failed());
    tokenizer.reset();
    // The reset clears the error as well as the text.
    EXPECT_FALSE(tokenizer.failed());
}

} // namespace
