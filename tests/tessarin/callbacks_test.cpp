/*
 * Drives the tessa_rin_ functions and the callbacks table against a real Handler, passing it as
 * the untyped userdata pointer that C code would pass, and checks returned values, the output
 * buffer and the recorded error. Tests that need state build a Rendering, make arguments with its
 * value(), and compare results through describe(). The functions called directly let RunTimeError
 * out and the latest error replaces the earlier one; calls through the table return a neutral
 * value instead and keep the first error. Small Modifier subclasses provoke the outcomes a
 * modifier can have: no change, a new value, a failure and exhausted memory.
 */
#include "tessarin/callbacks.h"
#include "tessarin/data.h"
#include "tessarin/escaper.h"
#include "tessarin/handler.h"
#include "tessarin/modifier.h"
#include "tessarin/runtimeerror.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace Tessarin::Internal;
using Tessarin::Data;
using Tessarin::Value;
using Tessarin::VariantValue;

namespace
{

/// One rendering's state over a data set of its own.
struct Rendering
{
    // Declared before the handler because members are initialised in this order and the handler is
    // constructed from the data.
    Data data;
    // The html escaper is what turns "<&>" into "&lt;&amp;&gt;" in the Output test when escaping
    // is asked for.
    Handler handler{data, Escaper::get("html")};
    void *userdata() { return &handler; }
    // The callbacks take plain void pointers, so the const that manage() puts on the value is cast
    // away here. Tests do not delete what they get.
    void *value(VariantValue v) { return const_cast<Value *>(handler.manage(std::move(v))); }
};

/// The kind and text of a value result, or "null" for no value.
std::string describe(void *result)
{
    // Division and modulo report a zero divisor with a null pointer, so that case has to be told
    // apart before the cast.
    if (result == nullptr) return "null";
    // The pointer must really come from a Value, since a cast from void * checks nothing.
    const auto *value = static_cast<const Value *>(result);
    // The prefix has two forms only, chosen by arithmeticFloat(). Text that is not a floating
    // number is therefore shown as "integer" too: the value "x" gives "integer x", and an empty
    // value gives "integer " with nothing after the space.
    return std::string(value->arithmeticFloat() ? "double " : "integer ") + value->toString();
}

// Pins the kind as well as the number of each result. Two integers stay integer (7 / 2 is 3), one
// double makes a division double (7.0 / 2 is 3.5), but modulo works on whole numbers throughout,
// so 7.5 % 2 is 7 % 2, which is 1. That is also why 0.5 is a zero divisor for modulo and not for
// division.
TEST(Callbacks, ValueArithmetic)
{
    using Operation = void *(*)(void *, void *, void *);
    // At these limits results wrap modulo 2^64: max * 2 is 2^64 - 2, which read as a signed number
    // is -2.
    const int64_t min = std::numeric_limits<int64_t>::min(), max = std::numeric_limits<int64_t>::max();
    struct Row
    {
        const char *what;
        Operation operation;
        VariantValue a, b;
        const char *expected;
    } rows[] = {
        {"7 / 2", tessa_rin_divide, int64_t(7), int64_t(2), "integer 3"},
        {"-7 / 2 truncates toward zero", tessa_rin_divide, int64_t(-7), int64_t(2), "integer -3"},
        {"7.0 / 2", tessa_rin_divide, 7.0, int64_t(2), "double 3.5"},
        {"text numbers", tessa_rin_divide, "9", "3", "integer 3"},
        {"-7 % 2 has the sign of a", tessa_rin_modulo, int64_t(-7), int64_t(2), "integer -1"},
        {"7.5 % 2 is integer", tessa_rin_modulo, 7.5, int64_t(2), "integer 1"},
        {"7 / 0", tessa_rin_divide, int64_t(7), int64_t(0), "null"},
        {"7 / 0.0", tessa_rin_divide, int64_t(7), 0.0, "null"},
        {"7 / '0'", tessa_rin_divide, int64_t(7), "0", "null"},
        {"7 / null", tessa_rin_divide, int64_t(7), VariantValue(), "null"},
        {"7 % 0", tessa_rin_modulo, int64_t(7), int64_t(0), "null"},
        {"7 % 0.5 (its number is 0)", tessa_rin_modulo, int64_t(7), 0.5, "null"},
        {"7.5 / 0.5 is not zero as a double", tessa_rin_divide, 7.5, 0.5, "double 15"},
        {"min / -1 wraps", tessa_rin_divide, min, int64_t(-1), "integer -9223372036854775808"},
        {"min % -1", tessa_rin_modulo, min, int64_t(-1), "integer 0"},
        {"max + 1 wraps", tessa_rin_plus, max, int64_t(1), "integer -9223372036854775808"},
        {"min - 1 wraps", tessa_rin_minus, min, int64_t(1), "integer 9223372036854775807"},
        {"max * 2 wraps", tessa_rin_multiply, max, int64_t(2), "integer -2"},
        {"int + double", tessa_rin_plus, int64_t(1), 0.5, "double 1.5"},
        {"text + int", tessa_rin_plus, "2", int64_t(3), "integer 5"},
        {"bool * int", tessa_rin_multiply, true, int64_t(3), "integer 3"},
    };
    // Each row gets a fresh rendering, so no value or error carries over to the next one.
    for (const Row &row : rows)
    {
        Rendering rendering;
        EXPECT_EQ(describe(row.operation(rendering.userdata(), rendering.value(row.a), rendering.value(row.b))),
                  row.expected)
            << row.what;
    }
}

// Only the sign of the result is promised, so the rows hold -1, 0 or 1. A text that is the
// beginning of another sorts before it.
TEST(Callbacks, Strcmp)
{
    struct Row
    {
        const char *a, *b;
        int sign;
    } rows[] = {
        {"ab", "abc", -1}, {"abc", "ab", 1}, {"abc", "abd", -1}, {"abc", "abc", 0}, {"", "", 0}, {"", "a", -1},
    };
    for (const Row &row : rows)
    {
        // The comparison works without a handler, hence the null userdata; the lengths are passed
        // separately from the text.
        const int result = tessa_rin_strcmp(nullptr, row.a, strlen(row.a), row.b, strlen(row.b));
        // Reduces any result to its sign: 5 becomes 1 - 0 = 1, and -5 becomes 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), row.sign) << row.a << " " << row.b;
    }
    // The lengths differ by exactly 256. A difference cut down to eight bits would be 0 and make
    // the two texts look equal.
    const std::string longer(256, 'a');
    EXPECT_NE(tessa_rin_strcmp(nullptr, longer.data(), 256, "", 0), 0);
}

// Everything goes into one buffer that is compared once at the end, so the calls must stay in the
// order of the expected text.
TEST(Callbacks, Output)
{
    Rendering rendering;
    void *h = rendering.userdata();
    // At most five decimals are written and trailing zeros are dropped: 123456.789012 becomes
    // 123456.78901, 2.0 becomes 2, and 0.000001 becomes 0. The zeros of 100 stay, as they are not
    // decimals.
    for (const double number : {1.5, 2.0, 100.0, -0.25, 123456.789012, 0.000001})
    {
        tessa_rin_output_double(h, number);
        tessa_rin_write(h, " ", 1);
    }
    // Any nonzero number counts as true, not just 1.
    tessa_rin_output_boolean(h, 2);
    tessa_rin_output_boolean(h, 0);
    tessa_rin_output_integer(h, std::numeric_limits<int64_t>::min());
    // The last argument switches escaping: 1 passes the text through the handler's escaper, 0
    // writes it as it is.
    tessa_rin_output(h, rendering.value("<&>"), 1);
    tessa_rin_output(h, rendering.value("<&>"), 0);
    EXPECT_EQ(rendering.handler.buffer(),
              "1.5 2 100 -0.25 123456.78901 0 truefalse-9223372036854775808&lt;&amp;&gt;<&>");
}

// Follows the lookup order: a variable assigned during the rendering hides the one in the data,
// and the data itself keeps its value for other renderings.
TEST(Callbacks, Variables)
{
    Rendering rendering;
    rendering.data.assign("known", VariantValue("data"));
    void *h = rendering.userdata();
    void *unknown = tessa_rin_variable(h, "nosuch", 6);
    // An unknown name yields a value object, not a null pointer, so the result can be handed to
    // other callbacks directly.
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(tessa_rin_variable(h, "nosuch", 6), unknown) << "one null value per unknown name";
    EXPECT_EQ(tessa_rin_variable(h, "known", 5), rendering.data.value("known", 5)) << "the data's own value";

    // The name is kept, not copied: it must outlive the rendering, as a template's constants do.
    static const char name[] = "nosuch", known[] = "known";
    // From here "nosuch" is found among the rendering's own variables, so the lookup below gives
    // 42 and no longer the null value from above.
    tessa_rin_assign_integer(h, name, 6, 42);
    EXPECT_EQ(std::string(tessa_rin_to_string(h, tessa_rin_variable(h, "nosuch", 6))), "42");
    tessa_rin_assign_string(h, known, 5, "mine", 4);
    EXPECT_EQ(static_cast<const Value *>(tessa_rin_variable(h, "known", 5))->toString(), "mine");
    EXPECT_EQ(rendering.data.value("known", 5)->toString(), "data") << "the data is not changed";
    // Assigning a null pointer still hides the data's "known": the lookup gives the shared empty
    // value and does not fall back to "data".
    tessa_rin_assign(h, known, 5, nullptr);
    EXPECT_EQ(tessa_rin_variable(h, "known", 5), &_empty);
}

// A member that is missing comes back as an empty value, never as a null pointer, which the rows
// expecting "integer " show; describe() would print "null" otherwise.
TEST(Callbacks, Members)
{
    Rendering rendering;
    void *h = rendering.userdata();
    void *map = rendering.value(VariantValue({{"a", VariantValue(int64_t(1))}, {"b", VariantValue("x")}}));
    EXPECT_EQ(describe(tessa_rin_member(h, map, "b", 1)), "integer x");
    EXPECT_EQ(describe(tessa_rin_member(h, map, "bc", 1)), "integer x") << "the length counts, not the NUL";
    void *list = rendering.value({VariantValue("p"), VariantValue("q")});
    EXPECT_EQ(describe(tessa_rin_member_at(h, list, 1)), "integer q");
    EXPECT_EQ(describe(tessa_rin_member_at(h, list, -1)), "integer ");
    EXPECT_EQ(describe(tessa_rin_member_at(h, map, 0)), "integer ") << "a map's members have names";
    // The key is itself a value here, and its text "a" selects the member, as in a template that
    // indexes by a variable.
    EXPECT_EQ(describe(tessa_rin_member_at_value(h, map, rendering.value("a"))), "integer 1");
    void *text = rendering.value("abc");
    EXPECT_EQ(tessa_rin_size(h, text), 3u);
    // Both results are char pointers, so this compares addresses and not texts: the second call
    // has to return the very same string.
    EXPECT_EQ(tessa_rin_to_string(h, text), tessa_rin_to_string(h, text)) << "converted once";
}

// Signals through NoModification that the input should stand. The caller then hands back the input
// pointer itself.
class Unchanged : public Tessarin::Modifier
{
public:
    VariantValue modify(const Value &, const std::vector<VariantValue> &) const override { throw NoModification(); }
};

// Puts the number of parameters it received into its result, so "in" with four parameters becomes
// "in:4".
class Counting : public Tessarin::Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override
    {
        return input.toString() + ":" + std::to_string(parameters.size());
    }
};

// Throws an ordinary exception, whose message should end up as the rendering's error.
class Failing : public Tessarin::Modifier
{
public:
    VariantValue modify(const Value &, const std::vector<VariantValue> &) const override
    {
        throw std::runtime_error("cannot do that");
    }
};

// Simulates running out of memory, which the handler records apart from other failures.
class Exhausting : public Tessarin::Modifier
{
public:
    VariantValue modify(const Value &, const std::vector<VariantValue> &) const override { throw std::bad_alloc(); }
};

TEST(Callbacks, Modifiers)
{
    // Data is given only the addresses of these modifiers, so they are declared before the
    // rendering and destroyed after it.
    Unchanged unchanged;
    Counting counting;
    Failing failing;
    Rendering rendering;
    rendering.data.modifier("unchanged", &unchanged).modifier("counting", &counting).modifier("failing", &failing);
    void *h = rendering.userdata();
    void *input = rendering.value("in");

    // Comparing pointers shows that no new value was made.
    EXPECT_EQ(tessa_rin_modify_variable(h, input, tessa_rin_modifier(h, "unchanged", 9), nullptr), input);
    EXPECT_EQ(tessa_rin_modifier(h, "nosuch", 6), nullptr);
    EXPECT_EQ(tessa_rin_modify_variable(h, input, nullptr, nullptr), input) << "no modifier, no change";

    void *none = tessa_rin_create_params(h, 0);
    EXPECT_EQ(describe(tessa_rin_modify_variable(h, input, tessa_rin_modifier(h, "counting", 8), none)),
              "integer in:0");
    // Append functions return the list they were given, which lets generated code nest the calls.
    EXPECT_EQ(tessa_rin_params_append_integer(h, none, 1), none) << "a list made for 0 still grows";
    tessa_rin_params_append_double(h, none, 1.5);
    // Length 1 keeps only the "x" of "xy".
    tessa_rin_params_append_string(h, none, "xy", 1);
    tessa_rin_params_append_boolean(h, none, 7);
    // The untyped parameter list is a vector of VariantValue underneath.
    const auto &list = *static_cast<std::vector<VariantValue> *>(none);
    // Must stop the test on failure, because the next check indexes up to element 3.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1].toString() + list[2].toString() + (list[3].toBoolean() ? "T" : "F"), "1.5xT");
    EXPECT_EQ(describe(tessa_rin_modify_variable(h, input, tessa_rin_modifier(h, "counting", 8), none)),
              "integer in:4");
    EXPECT_EQ(describe(tessa_rin_modify_variable(h, input, tessa_rin_modifier(h, "upper", 5), nullptr)), "integer IN")
        << "built-in modifiers";

    try
    {
        tessa_rin_modify_variable(h, input, tessa_rin_modifier(h, "failing", 7), nullptr);
        // Reached only if the call above returned normally.
        ADD_FAILURE();
    }
    catch (const Tessarin::RunTimeError &error)
    {
        // The exception's text carries a prefix, while the handler keeps the bare message.
        EXPECT_STREQ(error.what(), "RunTimeError: cannot do that");
        EXPECT_EQ(rendering.handler.error(), "cannot do that");
    }
}

TEST(Callbacks, Iterators)
{
    Rendering rendering;
    void *h = rendering.userdata();
    // A number has no members, so its iterator is at its end from the start, and a loop over it
    // runs zero times.
    void *number = tessa_rin_create_iterator(h, rendering.value(int64_t(3)));
    EXPECT_FALSE(tessa_rin_valid_iterator(h, number));
    void *list = tessa_rin_create_iterator(h, rendering.value({VariantValue("a"), VariantValue("b")}));
    std::string walked;
    // The key and value are read before the step forward; list keys are integers counted from 0.
    for (; tessa_rin_valid_iterator(h, list); tessa_rin_iterator_next(h, list))
        walked += describe(tessa_rin_iterator_key(h, list)) + "=" + describe(tessa_rin_iterator_value(h, list)) + ";";
    EXPECT_EQ(walked, "integer 0=integer a;integer 1=integer b;");
}

TEST(Callbacks, RegularExpressionsAndFailures)
{
    Rendering rendering;
    void *h = rendering.userdata();
    // A pattern that does not compile gives a null pointer and no exception.
    EXPECT_EQ(tessa_rin_regex_compile(h, "[", 1), nullptr);
    EXPECT_EQ(tessa_rin_regex_compile(h, "(", 1), nullptr);
    void *b = tessa_rin_regex_compile(h, "bx", 1);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(tessa_rin_regex_match(h, b, "abc", 3)) << "a search, not a match of the whole";
    // Only the first character, "a", is searched here, so "b" is not found.
    EXPECT_FALSE(tessa_rin_regex_match(h, b, "abc", 1));
    tessa_rin_regex_release(h, b);
    tessa_rin_regex_release(h, nullptr);
    // Left unreleased: the rendering frees it (the leak checker watches).
    tessa_rin_regex_compile(h, "a", 1);

    // Called directly, a later error overwrites an earlier one; the table behaves the other way
    // round.
    tessa_rin_mark_failed(h, "first");
    tessa_rin_mark_failed(h, "second");
    EXPECT_EQ(rendering.handler.error(), "second");
    try
    {
        tessa_rin_throw_exception(h, "thrown");
        ADD_FAILURE();
    }
    catch (const Tessarin::RunTimeError &error)
    {
        EXPECT_STREQ(error.what(), "RunTimeError: thrown");
    }
}

// The table C sees: nothing is thrown into the library, the first failure counts, and
// after it every member returns at once.
TEST(Callbacks, Table)
{
    // The C side sees the table as 44 pointers in a fixed order. Adding or removing a member
    // changes the size and stops the build here.
    static_assert(sizeof(tessa_rin_callbacks) == 44 * sizeof(void *));
    // Reading the structure as an array of pointers lets the next two checks pin the positions of
    // the last two members.
    const void *const *members = reinterpret_cast<const void *const *>(&callbacks);
    EXPECT_EQ(members[42], reinterpret_cast<const void *>(callbacks.throw_exception));
    EXPECT_EQ(members[43], reinterpret_cast<const void *>(callbacks.regex));

    Failing failing;
    Rendering rendering;
    rendering.data.modifier("fails", &failing);
    rendering.data.assign("list", VariantValue({VariantValue(int64_t(1)), VariantValue(int64_t(2))}));
    void *h = rendering.userdata();
    callbacks.write(h, "a", 1);
    // A null pointer with length 0 is a valid empty text, and generated code writes empty literals
    // that way.
    callbacks.write(h, nullptr, 0);
    EXPECT_EQ(callbacks.strcmp(h, nullptr, 0, nullptr, 0), 0);
    EXPECT_LT(callbacks.strcmp(h, nullptr, 0, "a", 1), 0);
    // The result is 0 for a match, 1 for no match and -1 for a pattern that does not compile.
    EXPECT_EQ(callbacks.regex(h, "abc", 3, "b", 1), 0);
    EXPECT_EQ(callbacks.regex(h, "abc", 3, "^b", 2), 1);
    EXPECT_EQ(callbacks.regex(h, "abc", 3, "(", 1), -1);
    EXPECT_EQ(callbacks.regex(h, nullptr, 0, nullptr, 0), 0) << "the empty pattern matches the empty text";
    // Made before the failure and still on its first element, so only the failure can end it
    // further down.
    void *list = callbacks.create_iterator(h, callbacks.variable(h, "list", 4));
    EXPECT_TRUE(callbacks.valid_iterator(h, list));
    // Not even the pattern that failed to compile counts as a failure of the rendering.
    EXPECT_EQ(rendering.handler.error(), "");

    void *value = callbacks.transfer_string(h, "x", 1);
    // The modifier throws, but through the table the call returns null and the message is recorded
    // instead.
    void *result = callbacks.modify_variable(h, value, callbacks.modifier(h, "fails", 5), nullptr);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(rendering.handler.error(), "cannot do that");
    callbacks.mark_failed(h, "second");
    // Despite its name this member returns, with 1, and "third" does not replace the first error.
    EXPECT_EQ(callbacks.throw_exception(h, "third"), 1);
    EXPECT_EQ(rendering.handler.error(), "cannot do that");
    EXPECT_FALSE(callbacks.valid_iterator(h, list)) << "loops end";
    callbacks.write(h, "b", 1);
    EXPECT_EQ(callbacks.variable(h, "list", 4), nullptr);
    // An empty string and not a null pointer, so C code may still read it.
    EXPECT_STREQ(callbacks.to_string(h, value), "");
    EXPECT_EQ(callbacks.regex(h, "abc", 3, "b", 1), 0);
    EXPECT_EQ(rendering.handler.buffer(), "a");
    // An ordinary failure must not be taken for exhausted memory.
    EXPECT_FALSE(rendering.handler.exhausted());
}

// std::bad_alloc sets the exhausted flag as well as an error text of its own, and like any first
// failure it is kept when another follows.
TEST(Callbacks, TableRecordsExhaustion)
{
    Exhausting exhausting;
    Rendering rendering;
    rendering.data.modifier("exhausts", &exhausting);
    void *h = rendering.userdata();
    void *value = callbacks.transfer_string(h, "x", 1);
    EXPECT_EQ(callbacks.modify_variable(h, value, callbacks.modifier(h, "exhausts", 8), nullptr), nullptr);
    EXPECT_TRUE(rendering.handler.exhausted());
    EXPECT_EQ(rendering.handler.error(), "Out of memory");
    callbacks.mark_failed(h, "later");
    EXPECT_EQ(rendering.handler.error(), "Out of memory");
}

} // namespace
