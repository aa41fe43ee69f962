/*
 * Fixes the behavior of the value classes behind VariantValue: conversions to text, numbers and
 * booleans, construction and sharing, member lookup in lists and maps, iteration, and callbacks.
 * VariantValue is a handle that shares the value it holds, so several tests compare the pointers
 * from get() to tell sharing from copying. Others use dynamic_cast to recognize a NullValue,
 * because an empty text alone does not prove a null. Lookup and conversion belong together: a list
 * turns a key into a position, a map turns it into text.
 */
#include "tessarin/boolvalue.h"
#include "tessarin/callbackvalue.h"
#include "tessarin/doublevalue.h"
#include "tessarin/iterator.h"
#include "tessarin/mapvalue.h"
#include "tessarin/nullvalue.h"
#include "tessarin/numericvalue.h"
#include "tessarin/stringvalue.h"
#include "tessarin/vectorvalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using Tessarin::VariantValue;

namespace
{

// One value with the expected result of every conversion, so a row shows where they disagree with
// each other.
struct Conversion
{
    const char *what;
    VariantValue value;
    std::string text;
    // Expected from both toNumeric() and toInteger().
    int64_t integer;
    double number;
    bool truth;
    size_t members;
    // Whether arithmetic should treat the value as floating point. It follows the kind, not the
    // content: the string "1e3" is not floating.
    bool floating;
};

/// The keys an iterator yields, as text.
std::vector<std::string> keys(const Tessarin::Value &value)
{
    // The caller owns the iterator that iterator() returns.
    std::unique_ptr<Tessarin::Iterator> iterator(value.iterator());
    std::vector<std::string> result;
    // Scalars have no iterator; they give the same empty result as an empty container.
    if (!iterator) return result;
    for (; iterator->valid(); iterator->next())
        result.push_back(iterator->key().toString());
    return result;
}

} // namespace

TEST(Values, Conversions)
{
    // NaN and the infinities have no integer counterpart. The table expects 0 for NaN and the
    // nearest 64-bit limit for an infinity.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The integer and the double of a string are read separately: "1e3" is 1 as an integer, which
    // stops at the e, but 1000 as a double, and "0x10" is 0 and 16. Out of range gives 0 instead
    // of the nearest limit: "9223372036854775808" has integer 0, "1e400" has double 0. Among
    // strings, "" and "0" are false, while "00", "0.0" and " 0" are true. Doubles print with at
    // most five decimal places and no trailing zeros, so 1e-6 prints "0" yet is still true.
    const Conversion cases[] = {
        {"null", VariantValue(), "", 0, 0.0, false, 0, false},
        {"nullptr", VariantValue(nullptr), "", 0, 0.0, false, 0, false},
        {"true", VariantValue(true), "true", 1, 1.0, true, 0, false},
        {"false", VariantValue(false), "false", 0, 0.0, false, 0, false},
        {"int16 sign-extends", VariantValue(int16_t(-5)), "-5", -5, -5.0, true, 0, false},
        {"int32", VariantValue(int32_t(0)), "0", 0, 0.0, false, 0, false},
        {"int64 minimum", VariantValue(std::numeric_limits<int64_t>::min()), "-9223372036854775808",
         std::numeric_limits<int64_t>::min(), -9223372036854775808.0, true, 0, false},
        {"double 2.0", VariantValue(2.0), "2", 2, 2.0, true, 0, true},
        {"double 1.5", VariantValue(1.5), "1.5", 1, 1.5, true, 0, true},
        {"double third", VariantValue(1.0 / 3), "0.33333", 0, 1.0 / 3, true, 0, true},
        {"double 100 keeps its zeros", VariantValue(100.0), "100", 100, 100.0, true, 0, true},
        {"double 0.1", VariantValue(0.1), "0.1", 0, 0.1, true, 0, true},
        {"double rounded to five places", VariantValue(123456789.123456), "123456789.12346", 123456789,
         123456789.123456, true, 0, true},
        {"double too small to show", VariantValue(1e-6), "0", 0, 1e-6, true, 0, true},
        {"double negative truncates toward zero", VariantValue(-2.5), "-2.5", -2, -2.5, true, 0, true},
        {"double negative zero", VariantValue(-0.0), "-0", 0, -0.0, false, 0, true},
        {"double zero", VariantValue(0.0), "0", 0, 0.0, false, 0, true},
        {"NaN is true", VariantValue(nan), "nan", 0, nan, true, 0, true},
        {"infinity", VariantValue(inf), "inf", std::numeric_limits<int64_t>::max(), inf, true, 0, true},
        {"minus infinity", VariantValue(-inf), "-inf", std::numeric_limits<int64_t>::min(), -inf, true, 0, true},
        {"string leading blank", VariantValue(" 42"), " 42", 42, 42.0, true, 0, false},
        {"string trailing bytes", VariantValue("-7x"), "-7x", -7, -7.0, true, 0, false},
        {"string not a number", VariantValue("abc"), "abc", 0, 0.0, true, 0, false},
        {"empty string", VariantValue(""), "", 0, 0.0, false, 0, false},
        {"string 0", VariantValue("0"), "0", 0, 0.0, false, 0, false},
        {"string 00", VariantValue("00"), "00", 0, 0.0, true, 0, false},
        {"string 0.0", VariantValue("0.0"), "0.0", 0, 0.0, true, 0, false},
        {"string blank 0", VariantValue(" 0"), " 0", 0, 0.0, true, 0, false},
        {"string false", VariantValue("false"), "false", 0, 0.0, true, 0, false},
        {"string exponent", VariantValue("1e3"), "1e3", 1, 1000.0, true, 0, false},
        {"string hexadecimal", VariantValue("0x10"), "0x10", 0, 16.0, true, 0, false},
        {"string 64-bit maximum", VariantValue("9223372036854775807"), "9223372036854775807",
         std::numeric_limits<int64_t>::max(), 9223372036854775807.0, true, 0, false},
        {"string beyond 64 bits", VariantValue("9223372036854775808"), "9223372036854775808", 0, 9223372036854775808.0,
         true, 0, false},
        {"string twenty digits", VariantValue("12345678901234567890"), "12345678901234567890", 0,
         12345678901234567890.0, true, 0, false},
        {"string double overflow", VariantValue("1e400"), "1e400", 1, 0.0, true, 0, false},
        {"string double underflow", VariantValue("1e-400"), "1e-400", 1, 0.0, true, 0, false},
        {"string inf", VariantValue("inf"), "inf", 0, inf, true, 0, false},
        {"empty list", VariantValue(std::vector<VariantValue>()), "", 0, 0.0, false, 0, false},
        {"list", VariantValue({1, 2, 3}), "", 0, 0.0, true, 3, false},
        {"empty map", VariantValue(std::map<std::string, VariantValue>()), "", 0, 0.0, false, 0, false},
        {"map", VariantValue(std::map<std::string, VariantValue>{{"a", 1}}), "", 0, 0.0, true, 1, false},
    };
    for (const auto &c : cases)
    {
        // Adds the row's label to a failure, since all rows share the same checks.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.toString(), c.text);
        EXPECT_EQ(c.value.toNumeric(), c.integer);
        EXPECT_EQ(c.value.toInteger(), c.integer);
        // NaN never equals itself, so it needs its own check. Negative zero passes the plain
        // comparison because it equals zero; its sign shows only in the text "-0".
        if (std::isnan(c.number))
            EXPECT_TRUE(std::isnan(c.value.toDouble()));
        else
            EXPECT_EQ(c.value.toDouble(), c.number);
        EXPECT_EQ(c.value.toBoolean(), c.truth);
        EXPECT_EQ(c.value.memberCount(), c.members);
        EXPECT_EQ(c.value.arithmeticFloat(), c.floating);
    }
}

// A null pointer becomes the null value, with or without a size, and an explicit size keeps the
// bytes behind a NUL. In the last check the literal is split after its NUL, because \0 followed
// directly by 34 would be read as the single octal escape \034.
TEST(Values, TextConstruction)
{
    EXPECT_EQ(VariantValue(static_cast<const char *>(nullptr)).get()->memberCount(), 0u);
    // The type is checked as well, since every scalar has a member count of 0.
    EXPECT_NE(dynamic_cast<const Tessarin::NullValue *>(VariantValue(static_cast<const char *>(nullptr)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<const Tessarin::NullValue *>(VariantValue(nullptr, 5).get()), nullptr);
    const VariantValue embedded("a\0b", 3);
    ASSERT_NE(dynamic_cast<const Tessarin::StringValue *>(embedded.get()), nullptr);
    EXPECT_EQ(embedded.toString(), std::string("a\0b", 3));
    // A NUL byte ends the number, as it would in C.
    EXPECT_EQ(VariantValue(std::string("12\0"
                                       "34",
                                       5))
                  .toNumeric(),
              12);
}

TEST(Values, SharingAndAssignment)
{
    // This pointer is kept to count owners at the end. The handles built inside single checks are
    // temporaries and have released their share by then.
    auto map = std::make_shared<Tessarin::MapValue>();
    VariantValue handle(map);
    EXPECT_EQ(handle.get(), map.get());
    // Copying a handle shares the value and does not clone it.
    VariantValue copy = handle;
    EXPECT_EQ(copy.get(), map.get());
    // Assigning builds a new value; the one shared before stays as it was.
    copy = "text";
    EXPECT_EQ(handle.get(), map.get());
    EXPECT_EQ(copy.toString(), "text");
    // Every source kind assigns.
    copy = 5;
    EXPECT_EQ(copy.toNumeric(), 5);
    // Braces with plain values build a list, not a map.
    copy = {1, 2};
    EXPECT_EQ(copy.memberCount(), 2u);
    copy = nullptr;
    EXPECT_NE(dynamic_cast<const Tessarin::NullValue *>(copy.get()), nullptr);
    // A handle to a handle wraps the value itself.
    EXPECT_EQ(VariantValue(std::make_shared<VariantValue>(handle)).get(), map.get());
    // An empty shared pointer becomes a null value, so a handle always has something to point to
    // here.
    EXPECT_NE(dynamic_cast<const Tessarin::NullValue *>(VariantValue(std::shared_ptr<Tessarin::MapValue>()).get()),
              nullptr);
    // The map itself and the first handle; the copy was given another value.
    EXPECT_EQ(map.use_count(), 2);
}

TEST(Values, BuildingListsAndMaps)
{
    auto map = std::make_shared<Tessarin::MapValue>();
    // The first entry for a key wins: the second emplace() returns false and leaves "first" in
    // place.
    EXPECT_TRUE(map->emplace("name", "first"));
    EXPECT_FALSE(map->emplace("name", "second"));
    EXPECT_EQ(map->member("name", 4).toString(), "first");

    // Braces with pairs of a text and a value build a map, and the rule for duplicates is the same
    // as for emplace(): "k" stays 1 and the count is 2.
    const VariantValue pairs{{"k", 1}, {"k", 2}, {"j", 3}};
    EXPECT_EQ(pairs.memberCount(), 2u);
    EXPECT_EQ(pairs.member("k", 1).toNumeric(), 1);

    auto list = std::make_shared<Tessarin::VectorValue>();
    // append() returns the list itself, so calls can be chained, and the elements may be of
    // different kinds.
    list->append(1).append("two");
    VariantValue handle(list);
    EXPECT_EQ(handle.memberCount(), 2u);
    // The cast selects lookup by position; the other overloads take a name or a value as the key.
    EXPECT_EQ(handle.member(size_t(1)).toString(), "two");

    // Taking a std::map over keeps its order and entries.
    std::map<std::string, VariantValue> entries{{"b", 2}, {"a", 1}};
    // The entries are in key order whatever the order above, because std::map sorts them.
    const VariantValue moved(std::move(entries));
    EXPECT_EQ(keys(moved), (std::vector<std::string>{"a", "b"}));
}

TEST(Values, ListMembers)
{
    const VariantValue list({"zero", "one", "two"});
    // A name is read as a leading number: blanks and a plus sign are accepted and trailing bytes
    // ignored, so "1abc" finds position 1. Without digits nothing is found, not position 0.
    // 4294967296 is 2^32 and would wrap to 0 in 32 bits, so it checks that a number too large is
    // refused and not cut down to the first element.
    const struct
    {
        const char *name;
        const char *found;
    } names[] = {
        {"1", "one"},    {"1abc", "one"}, {" 2", "two"},           {"+0", "zero"},          {"x", nullptr},
        {"-1", nullptr}, {"3", nullptr},  {"4294967296", nullptr}, {"2147483648", nullptr}, {"-2147483649", nullptr},
        {"", nullptr},
    };
    for (const auto &n : names)
    {
        SCOPED_TRACE(n.name);
        const VariantValue member = list.member(n.name, strlen(n.name));
        // A missing member is a null value. The type is checked because the text of a null is the
        // same as that of an empty string.
        if (n.found)
            EXPECT_EQ(member.toString(), n.found);
        else
            EXPECT_NE(dynamic_cast<const Tessarin::NullValue *>(member.get()), nullptr);
    }
    // The name is not read past its size.
    EXPECT_EQ(list.member("12", 1).toString(), "one");

    // Keys by kind: integers and booleans are positions, texts and doubles names.
    EXPECT_EQ(list.member(VariantValue(2)).toString(), "two");
    EXPECT_EQ(list.member(VariantValue(true)).toString(), "one");
    // Looked up by its text "1.9", which is read up to the dot and gives position 1.
    EXPECT_EQ(list.member(VariantValue(1.9)).toString(), "one");
    EXPECT_EQ(list.member(VariantValue("2")).toString(), "two");
    EXPECT_EQ(list.member(VariantValue(-1)).toString(), "");
    EXPECT_EQ(list.member(VariantValue(3)).toString(), "");
    // Null finds nothing, even though its integer is 0 and a position 0 exists.
    EXPECT_EQ(list.member(VariantValue()).toString(), "");
    // A list or map as a key finds nothing.
    EXPECT_EQ(list.member(list).toString(), "");
}

TEST(Values, MapMembers)
{
    // The keys are chosen so that a lookup by number and one by text give different answers: true
    // must find "true" and not "1", which is what a list would use.
    const VariantValue map{{"2", "two"},
                           {"true", "yes"},
                           {"1", "one"},
                           {"0", "zero"},
                           {"18446744073709551615", "minus one"},
                           {"1.5", "one and a half"}};
    // A map always looks up the key's text.
    EXPECT_EQ(map.member(VariantValue(2)).toString(), "two");
    EXPECT_EQ(map.member(VariantValue(true)).toString(), "yes");
    EXPECT_EQ(map.member(VariantValue(1.5)).toString(), "one and a half");
    EXPECT_EQ(map.member(VariantValue("1")).toString(), "one");
    // By position the number is written in decimal, so -1 is the largest unsigned number.
    EXPECT_EQ(map.member(size_t(0)).toString(), "zero");
    // Converting -1 to a 64-bit size_t gives 18446744073709551615, the key entered above.
    EXPECT_EQ(map.member(size_t(-1)).toString(), "minus one");
    // The size is respected and the match is exact, so the first three bytes of "true" find
    // nothing.
    EXPECT_EQ(map.member("tru", 3).toString(), "");
    // Scalars have no members.
    for (const VariantValue &scalar : {VariantValue(), VariantValue(1), VariantValue("1"), VariantValue(1.0)})
    {
        // Not even the string "1" has a member "1".
        EXPECT_EQ(scalar.member("1", 1).toString(), "");
        EXPECT_EQ(scalar.member(size_t(0)).toString(), "");
        EXPECT_EQ(scalar.iterator(), nullptr);
    }
}

TEST(Values, Iterators)
{
    const VariantValue map{{"b", 1}, {"a", 2}, {"10", 3}, {"9", 4}};
    // Keys are ordered as text, so "10" comes before "9" because the byte 1 is less than 9, and
    // digits come before letters.
    EXPECT_EQ(keys(map), (std::vector<std::string>{"10", "9", "a", "b"}));

    std::unique_ptr<Tessarin::Iterator> iterator;
    {
        // Each iterator owns its copy, so it outlives the value it walks.
        auto list = std::make_shared<Tessarin::VectorValue>();
        list->append("x").append("y");
        VariantValue handle(list);
        // Both the list and its handle are gone after this block; the checks below work on the
        // iterator alone.
        iterator.reset(handle.iterator());
    }
    ASSERT_TRUE(iterator->valid());
    const VariantValue key = iterator->key();
    // A list's keys are integers, not texts, so they can be used as positions again.
    EXPECT_NE(dynamic_cast<const Tessarin::NumericValue *>(key.get()), nullptr);
    EXPECT_EQ(key.toNumeric(), 0);
    EXPECT_EQ(iterator->value().toString(), "x");
    iterator->next();
    EXPECT_EQ(iterator->key().toNumeric(), 1);
    EXPECT_EQ(iterator->value().toString(), "y");
    iterator->next();
    // The end is reached after as many steps as there are elements; valid() has to be asked before
    // key() or value().
    EXPECT_FALSE(iterator->valid());

    // The internal holder may start with no iterator and receive one later by assignment.
    Tessarin::Internal::Iterator holder(nullptr);
    {
        auto entries = std::make_shared<Tessarin::MapValue>();
        entries->emplace("k", "v");
        // The temporary handle ends with this statement and the map with the block, so the holder
        // must keep a working iterator by itself.
        holder = Tessarin::Internal::Iterator(VariantValue(entries).iterator());
    }
    ASSERT_TRUE(holder.get()->valid());
    EXPECT_EQ(holder.get()->key().toString(), "k");
    EXPECT_EQ(holder.get()->value().toString(), "v");
}

TEST(Values, Callbacks)
{
    // Counts how often the function runs, and its result is the count, so a repeated call shows in
    // the value too.
    int calls = 0;
    auto function = [&calls]() -> VariantValue { return int64_t(++calls); };

    // Without caching every conversion runs the function again: the first gives 1, the second "2".
    const Tessarin::Internal::CallbackValue uncached(function, false);
    EXPECT_EQ(uncached.toNumeric(), 1);
    EXPECT_EQ(uncached.toString(), "2");
    EXPECT_EQ(calls, 2);

    // Starts over, so that the cached value is again 1.
    calls = 0;
    // With caching the first conversion runs the function and the later ones, of whatever type,
    // use that result. Four conversions leave the count at 1.
    const Tessarin::Internal::CallbackValue cached(function, true);
    EXPECT_EQ(cached.toNumeric(), 1);
    EXPECT_EQ(cached.toString(), "1");
    EXPECT_TRUE(cached.toBoolean());
    EXPECT_EQ(cached.toDouble(), 1.0);
    EXPECT_EQ(calls, 1);
    // Not a container, and as a key a position.
    EXPECT_EQ(cached.memberCount(), 0u);
    // No iterator is offered, in keeping with the member count of 0.
    EXPECT_EQ(cached.iterator(), nullptr);
    const VariantValue list({"a", "b"});
    // The cached result 1 acts as a position and finds the second element.
    EXPECT_EQ(list.member(cached).toString(), "b");
    EXPECT_FALSE(cached.arithmeticFloat());

    // The callback's integer is its result's integer, not its text read again.
    const Tessarin::Internal::CallbackValue floating([] { return VariantValue(2.75); }, false);
    EXPECT_EQ(floating.toNumeric(), 2);
    EXPECT_EQ(floating.toString(), "2.75");

    // Creating a value around an empty function is allowed; the exception comes with the
    // conversion. Caching is on, yet every conversion throws anew, so a failed call must not be
    // remembered as a result.
    const Tessarin::Internal::CallbackValue empty(std::function<VariantValue()>(), true);
    EXPECT_THROW(empty.toString(), std::bad_function_call);
    EXPECT_THROW(empty.toNumeric(), std::bad_function_call);
    EXPECT_THROW(empty.toBoolean(), std::bad_function_call);
    EXPECT_THROW(empty.toDouble(), std::bad_function_call);
}
