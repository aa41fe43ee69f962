/*
 * Checks how a Value converts, compares, shares and prints its data. A Value is a handle: copies
 * and stored children refer to one object, so a write through one shows through the others, while
 * a change of kind gives a new object to that one handle alone. Reads of what is missing give null
 * rather than fail. The output tests feed dumpto() into a small Processor that gathers the pieces,
 * then compare the text or parse it back.
 */
#include "foundation/json/document.h"
#include "foundation/json/parsed.h"
#include "foundation/json/processor.h"
#include "foundation/json/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using Norvander::JSON::Parsed;
using Norvander::JSON::Processor;
using Norvander::JSON::Value;
using Norvander::JSON::Testing::json;

namespace
{

Value json(const char *text)
{
    return Parsed(text).value();
}

TEST(ValueReads, ConversionsByKind)
{
    struct Case
    {
        const char *what;
        Value value;
        int64_t numeric;
        double decimal;
        bool boolean;
        size_t size;
    };
    // For true, numbers and strings size() is the text length, so 2 to the power 40 gives 13 for
    // 1099511627776; for containers it counts direct members or elements. Strings read as true
    // even when empty or "false", containers as false even when filled. "2.5e3" gives 2 as an
    // integer, since reading stops at the point, but 2500 as a double.
    const Case cases[] = {
        {"null", Value(), 0, 0.0, false, 0},
        {"true", Value(true), 1, 1.0, true, 4},
        {"int -10", Value(-10), -10, -10.0, true, 3},
        {"int64 beyond 32 bits", Value(int64_t(1) << 40), int64_t(1) << 40, 1099511627776.0, true, 13},
        {"double -2.5 truncates", Value(-2.5), -2, -2.5, true, 4},
        {"double 0.5 is false", Value(0.5), 0, 0.5, false, 3},
        {"string 12abc", Value("12abc"), 12, 12.0, true, 5},
        {"string abc", Value("abc"), 0, 0.0, true, 3},
        {"string blank -7", Value(" -7"), -7, -7.0, true, 3},
        {"string 2.5e3", Value("2.5e3"), 2, 2500.0, true, 5},
        {"empty string is true", Value(""), 0, 0.0, true, 0},
        {"string false is true", Value("false"), 0, 0.0, true, 5},
        {"empty object", json("{}"), 0, 0.0, false, 0},
        {"array of two", json("[1,2]"), 0, 0.0, false, 2},
        {"object of one", json(R"({"a":[1,2,3]})"), 0, 0.0, false, 1},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.numeric(), c.numeric);
        EXPECT_DOUBLE_EQ(c.value.decimal(), c.decimal);
        EXPECT_EQ(c.value.boolean(), c.boolean);
        EXPECT_EQ(c.value.size(), c.size);
    }
}

TEST(ValueReads, DoublesOutOfIntegerRangeSaturate)
{
    // Converting a double that does not fit into int64_t is undefined in C++, so the range has to
    // be checked before the cast. NaN has no nearest integer and reads as 0.
    EXPECT_EQ(Value(1e300).numeric(), INT64_MAX);
    EXPECT_EQ(Value(-1e300).numeric(), INT64_MIN);
    EXPECT_EQ(Value(std::nan("")).numeric(), 0);
}

TEST(ValueReads, TextForms)
{
    Value null;
    EXPECT_EQ(null.c_str(), nullptr);
    EXPECT_EQ(null.str(), "null");

    // The explicit length keeps the NUL and the b; from the literal alone the string would end
    // after a.
    std::string bytes("a\0b", 3);
    Value withNul(bytes);
    EXPECT_EQ(withNul.str(), bytes);
    EXPECT_EQ(withNul.size(), 3u);
    EXPECT_EQ(Value(static_cast<const char *>(nullptr)).type(), fjson_type_null);
    EXPECT_EQ(Value(static_cast<const char *>(nullptr), 4).type(), fjson_type_null);

    Value object = json(R"({"a":1})");
    const char *text = object.c_str();
    EXPECT_STREQ(text, R"({ "a": 1 })");
    EXPECT_EQ(object.c_str(), text) << "the cached buffer is reused";
    EXPECT_EQ(Value(12).str(), "12");
    EXPECT_EQ(Value("x y").str(), "x y");
}

TEST(ValueReads, KindsFromConstructors)
{
    EXPECT_EQ(Value(5).type(), fjson_type_int);
    EXPECT_EQ(Value(5u).type(), fjson_type_int);
    EXPECT_EQ(Value(4294967295u).numeric(), 4294967295) << "unsigned 32-bit must not wrap";
    EXPECT_EQ(Value(size_t(7)).type(), fjson_type_int);
    EXPECT_EQ(Value(1.0).type(), fjson_type_double);
    EXPECT_EQ(Value(fjson_type_array).str(), "[ ]");
    EXPECT_EQ(Value(fjson_type_string).str(), "");
    EXPECT_EQ(Value(fjson_type_null).type(), fjson_type_null);
}

TEST(ValueReads, MissingMembersAndElementsReadAsNull)
{
    Value null;
    EXPECT_EQ(null["a"].type(), fjson_type_null);
    EXPECT_EQ(null.get("a").type(), fjson_type_null);
    EXPECT_EQ(null.type(), fjson_type_null) << "reads never add anything";
    Value array = json("[1,2]");
    EXPECT_EQ(array.get("a").type(), fjson_type_null);
    EXPECT_EQ(Value("text").get("a").type(), fjson_type_null);
    EXPECT_EQ(array.get(-1).type(), fjson_type_null);
    EXPECT_EQ(array.get(2).type(), fjson_type_null);
    EXPECT_EQ(array.get(1).numeric(), 2);
    Value object = json(R"({"a":1})");
    EXPECT_EQ(object[nullptr].type(), fjson_type_null);
    object.remove(nullptr);
    object.remove("missing");
    EXPECT_EQ(object.size(), 1u);
}

TEST(ValueSharing, StoresAndReadsShareOneObject)
{
    Value parent(fjson_type_object);
    Value child(fjson_type_object);
    // Stores the object itself and no copy, so the write to child on the next line reaches the
    // parent.
    parent.set("child", child);
    child.set("added", Value(1));
    EXPECT_EQ(parent["child"]["added"].numeric(), 1);

    Value copy = parent;
    copy["child"].set("more", Value(2));
    EXPECT_EQ(parent["child"]["more"].numeric(), 2);

    parent.members(
        [](const char *, const Value &value)
        {
            // The callback gets a const reference; copying it gives a writable handle to the same
            // object.
            Value member = value;
            member.set("through", Value(true));
        });
    EXPECT_TRUE(parent["child"]["through"].boolean());

    Value list;
    list.append(child);
    EXPECT_EQ(list.type(), fjson_type_array);
    child.set("late", Value(3));
    EXPECT_EQ(list.get(0)["late"].numeric(), 3);

    Value &alias = copy;
    // Self-assignment through a reference: letting go of the old object before taking the new one
    // could lose it.
    copy = alias;
    EXPECT_EQ(copy.object(), parent.object());
}

TEST(ValueSharing, KindChangesRebindOnlyTheHandle)
{
    Value array = json("[1,2]");
    Value other = array;
    // An array cannot take a named member, so this handle gets a new object with only x, and other
    // still holds the old array.
    array.set("x", Value(1));
    EXPECT_EQ(array.str(), R"({ "x": 1 })");
    EXPECT_EQ(other.str(), "[ 1, 2 ]");

    Value object = json(R"({"a":1})");
    Value keep = object;
    object.append(Value(5));
    EXPECT_EQ(object.str(), "[ 5 ]");
    EXPECT_EQ(keep.str(), R"({ "a": 1 })");

    Value parent = json(R"({})");
    Value missing = parent["m"];
    // The read gave a null tied to nothing in the parent, so the object made here belongs to
    // missing alone.
    missing.set("x", Value(1));
    EXPECT_FALSE(parent.contains("m")) << "a filled missing member is not in the parent until stored";

    Value number(7);
    // Forcing the kind it already has keeps the object and its value. Another kind starts empty,
    // and a kind out of range returns nullptr and leaves null in the handle.
    EXPECT_EQ(number.force(fjson_type_int), number.object());
    number.force(fjson_type_string);
    EXPECT_EQ(number.str(), "");
    EXPECT_EQ(number.force(static_cast<fjson_type>(9)), nullptr);
    EXPECT_EQ(number.type(), fjson_type_null);
}

TEST(ValueSharing, CloneShallowAndDeep)
{
    Value source = json(R"({"a":{"x":1},"l":[1,null,"s"],"d":1.5,"i":3})");
    Value shallow = source.clone(false);
    Value deep = source.clone(true);
    EXPECT_TRUE(shallow.equals(source));
    EXPECT_TRUE(deep.equals(source));
    EXPECT_NE(shallow.object(), source.object());

    // The shallow clone has a new top level but the same children, so this write shows in source.
    shallow["a"].set("y", Value(2));
    EXPECT_TRUE(source["a"].contains("y"));
    deep["a"].set("z", Value(3));
    EXPECT_FALSE(source["a"].contains("z"));
    EXPECT_EQ(deep["d"].type(), fjson_type_double);
    EXPECT_EQ(deep["l"].get(1).type(), fjson_type_null);
    EXPECT_EQ(deep["l"].size(), 3u);
}

TEST(ValueCompare, Equals)
{
    struct Case
    {
        const char *what;
        Value a, b;
        bool equal;
    };
    Value ab(fjson_type_object), ba(fjson_type_object);
    ab.set("a", Value(1));
    ab.set("b", Value(2));
    ba.set("b", Value(2));
    ba.set("a", Value(1));
    // Member names need a check of their own: looking up a in {"b":null} reads as null, so
    // comparing only the values found would call the two objects with null members equal.
    const Case cases[] = {
        {"int 1 and double 1.0", Value(1), Value(1.0), false},
        {"string 1 and int 1", Value("1"), Value(1), false},
        {"int and int64 of one number", Value(1), Value(int64_t(1)), true},
        {"member order ignored", ab, ba, true},
        {"element order counts", json("[1,2]"), json("[2,1]"), false},
        {"null members equal", json(R"({"a":null})"), json(R"({"a":null})"), true},
        {"null members by different names", json(R"({"a":null})"), json(R"({"b":null})"), false},
        {"embedded NUL counts", Value("a\0b", 3), Value("a\0c", 3), false},
        {"prefix string", Value("ab"), Value("a"), false},
        {"null and null", Value(), Value(), true},
        {"nan", Value(std::nan("")), Value(std::nan("")), false},
        {"nested", json(R"({"a":[{"b":true}]})"), json(R"({"a":[{"b":true}]})"), true},
        {"nested difference", json(R"({"a":[{"b":true}]})"), json(R"({"a":[{"b":false}]})"), false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a.equals(c.b), c.equal);
        EXPECT_EQ(c.b.equals(c.a), c.equal);
    }
    Value nan(std::nan(""));
    EXPECT_TRUE(nan.equals(nan)) << "the same handle is equal";
    Value shared = nan; // NOLINT(performance-unnecessary-copy-initialization): a second handle is the point
    // Both handles hold the same object, yet NaN does not equal itself. The shortcut for identity
    // goes by the handle and not by the object.
    EXPECT_FALSE(shared.equals(nan));
}

TEST(ValueCompare, Contains)
{
    Value mixed = json(R"(["x",1])");
    EXPECT_TRUE(mixed.contains("x"));
    EXPECT_FALSE(json(R"(["y"])").contains("x"));
    EXPECT_FALSE(json(R"(["xy"])").contains("x"));
    EXPECT_TRUE(json(R"({"x":null})").contains("x"));
    // Objects are searched by member name, so the number 5 is looked up by its text. Arrays are
    // searched by equal elements, where 1 and 1.0 differ.
    EXPECT_TRUE(json(R"({"5":true})").contains(Value(5)));
    EXPECT_FALSE(json(R"({"5":true})").contains(Value()));
    EXPECT_TRUE(mixed.contains(Value(1)));
    EXPECT_FALSE(mixed.contains(Value(1.0)));
    // In an array a null pointer looks for a null element; an object has no name for it to match.
    EXPECT_TRUE(json("[1,null]").contains(static_cast<const char *>(nullptr)));
    EXPECT_FALSE(mixed.contains(static_cast<const char *>(nullptr)));
    EXPECT_FALSE(json(R"({"x":1})").contains(static_cast<const char *>(nullptr)));
    EXPECT_FALSE(Value("x").contains("x"));
}

// Keeps what dumpto() hands over, with the number of pieces and the longest one, so tests can
// check the splitting as well as the text.
class Collect : public Processor
{
public:
    size_t process(const char *data, size_t size) override
    {
        text.append(data, size);
        ++calls;
        longest = std::max(longest, size);
        return size;
    }
    std::string text;
    size_t calls = 0;
    size_t longest = 0;
};

TEST(ValueOutput, DumptoInPieces)
{
    Value list(fjson_type_array);
    // The spaced text comes to 2292 bytes: 1890 for the quoted items, 398 for separators and 4 for
    // the brackets with their spaces. That is more than two pieces of 1024 can hold.
    for (int i = 0; i < 200; ++i)
        list.append(Value("item-" + std::to_string(i)));
    Collect spaced;
    EXPECT_EQ(list.dumpto(spaced), list.str().size());
    EXPECT_GT(spaced.calls, 1u);
    EXPECT_LE(spaced.longest, 1024u);
    EXPECT_EQ(spaced.text, list.str());

    Collect plain;
    char buffer[64];
    // A buffer from the caller sets the piece limit, and this form writes no spaces.
    list.dumpto(plain, buffer, sizeof buffer);
    EXPECT_LE(plain.longest, sizeof buffer);
    EXPECT_EQ(plain.text.substr(0, 18), R"(["item-0","item-1")");
    EXPECT_TRUE(Parsed(plain.text).value().equals(list));

    Collect small;
    EXPECT_EQ(Value(true).dumpto(small), 4u);
    EXPECT_EQ(small.text, "true");
    Collect null;
    Value().dumpto(null);
    EXPECT_EQ(null.text, "null");
}

TEST(ValueOutput, NulsInStringsAreWrittenAndTheRestStays)
{
    // the layout of each writer is the library's, so only the NULs may differ from the text without them
    const std::string nul("\0", 1);
    Value record(fjson_type_object);
    record.set("mime", Value("X-Nul: a" + nul + "b\r\n\r\n\"quoted\" \\ body" + nul));
    record.set("count", Value(2));
    Value inner(fjson_type_object);
    inner.set("plain", Value("no nul"));
    record.set("inner", inner);
    Value list(fjson_type_array);
    list.append(Value(nul + nul));
    list.append(Value());
    list.append(Value(1.5));
    record.set("list", list);
    Value named(fjson_type_object);
    named.set("a\"b", Value(nul));
    record.set("named", named);

    Collect spaced;
    const size_t written = record.dumpto(spaced);
    EXPECT_EQ(written, spaced.text.size());
    EXPECT_EQ(spaced.text, R"({ "mime": "X-Nul: a\u0000b\r\n\r\n\"quoted\" \\ body\u0000", "count": 2, )"
                           R"("inner": { "plain": "no nul" }, "list": [ "\u0000\u0000", null, 1.5 ], )"
                           R"("named": { "a\"b": "\u0000" } })");
    Collect plain;
    // At 16 bytes the mime text is spread over several pieces, so escapes have to come out right
    // across their borders.
    char buffer[16];
    record.dumpto(plain, buffer, sizeof buffer);
    EXPECT_EQ(plain.text.substr(0, 46), R"({"mime":"X-Nul: a\u0000b\r\n\r\n\"quoted\" \\ )");
    Value back = Parsed(plain.text).value();
    EXPECT_TRUE(back.equals(record)) << plain.text;
    // 30 bytes on both sides: 8, a NUL, 20 and a final NUL. Cut at the first NUL it would be 8.
    EXPECT_EQ(back["mime"].size(), record["mime"].size());
}

} // namespace
