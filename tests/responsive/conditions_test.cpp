/*
 * Checks how one condition compares its field with its value and how a group joins the results of
 * its statements. Table rows hold JSON pieces and the expected outcome; a loop builds the
 * condition from them, matches it against a small set of variables and prints the row's
 * description on failure. The last lines check which of the two classes the factory picks for a
 * given JSON value.
 */
#include "responsive/conditionbase.h"
#include "responsive/helpers.h"
#include "responsive/variables.h"

#include <gtest/gtest.h>

#include <string>

using namespace Norvander;
using namespace Norvander::Responsive;
using ResponsiveTest::parse;

namespace
{

const Version v28(28);

TEST(Condition, Comparisons)
{
    // The values probe number reading: "0x1A" is 26, "010" is octal 8, " -3" starts with a blank,
    // and twenty nines are too large for a 64-bit integer, so that one is compared as text.
    Variables data(parse(R"({"hex": "0x1A", "mixed": "12abc", "word": "gold", "one": "1", "true": "true",
                             "empty": "", "big": "99999999999999999999", "octal": "010", "minus": " -3"})"));
    struct Case
    {
        const char *what;
        const char *field;
        // A null operator or value leaves that member out of the JSON, which is how the row for
        // "{$empty}" tests the defaults.
        const char *op;
        // This is JSON source, so 26 is a number while "26" in quotes is a string. The text
        // 4294967297 is 2^32 + 1; cut to 32 bits it is 1 and equals the field.
        const char *value;
        bool holds;
    } cases[] = {
        {"hex against 26", "{$hex}", "==", "26", true},
        {"hex against the text 26", "{$hex}", "==", R"("26")", true},
        {"a hex value text is 0", "{$one}", ">", R"("0x1A")", true},
        {"12abc reads as 12", "{$mixed}", "==", "12", true},
        {"12abc is less than 13", "{$mixed}", "<", "13", true},
        {"text, greater never holds", "{$word}", ">", R"("a")", false},
        {"text, equal by bytes", "{$word}", "==", R"("gold")", true},
        {"text, not equal to itself fails", "{$word}", "!=", R"("gold")", false},
        {"text, <> differs", "{$word}", "<>", R"("silver")", true},
        {"empty text equals no value", "{$empty}", nullptr, nullptr, true},
        {"true against 1", "{$one}", "==", "true", true},
        {"true against the word", "{$true}", "==", "true", true},
        {"a double value is truncated", "{$one}", "==", "1.9", true},
        {"out of range compares text", "{$big}", ">", "1", false},
        {"octal", "{$octal}", "==", "8", true},
        {"blank and sign", "{$minus}", "<=", "-3", true},
        {">= holds on equal", "{$one}", ">=", "1", true},
        {"an unknown operator is equal", "{$one}", "=~", "1", true},
        {"operators of other types as text", "{$one}", "5", "1", true},
        {"a value text cut to 32 bits", "{$one}", "==", R"("4294967297")", true},
        {"a failing field compares its raw text", "{if}", "==", R"("{if}")", true},
        {"an array value as compact JSON text", "[1,2]", "==", "[1, 2]", true},
    };
    for (const auto &test : cases)
    {
        // The field is pasted between quotes without escaping, so a row can't use a quote or
        // backslash in it. Even [1,2] arrives as a string.
        JSON::Value json = parse(R"({"field": ")" + std::string(test.field) + "\"}");
        // An operator starting with 5 is written as the JSON number 5, to cover an operator that
        // isn't a string; the others are quoted.
        if (test.op != nullptr) json.set("operator", parse(test.op[0] == '5' ? "5" : '"' + std::string(test.op) + '"'));
        if (test.value != nullptr) json.set("value", parse(test.value));
        EXPECT_EQ(Condition(v28, json).match(&data), test.holds) << test.what;
    }
    // With no operator given the test is for equality, and without data neither side is evaluated,
    // so two equal templates match.
    Condition raw(v28, parse(R"({"field": "{$x}", "value": "{$x}"})"));
    EXPECT_TRUE(raw.match(nullptr)) << "without data the raw template text";
}

TEST(Conditions, Groups)
{
    // With a = 1 and b = 2, a statement asking b for 3 or 9 is the false one in the rows below.
    Variables data(parse(R"({"a": "1", "b": "2"})"));
    struct Case
    {
        const char *what;
        const char *json;
        bool holds;
    } cases[] = {
        {"no statements", "{}", true},
        {"empty statements", R"({"statements": []})", true},
        {"empty OR group holds", R"({"operator": "OR", "statements": []})", true},
        {"AND", R"({"statements": [{"field": "{$a}", "value": 1}, {"field": "{$b}", "value": 3}]})", false},
        {"or in lower case", R"({"operator": "or", "statements": [{"field": "{$a}", "value": 1},
                                 {"field": "{$b}", "value": 3}]})",
         true},
        {"another word is AND", R"({"operator": "XOR", "statements": [{"field": "{$a}", "value": 1},
                                    {"field": "{$b}", "value": 3}]})",
         false},
        {"OR of false statements", R"({"operator": "OR", "statements": [{"field": "{$a}", "value": 2}]})", false},
        {"OR inside AND", R"({"statements": [{"field": "{$a}", "value": 1},
            {"operator": "OR", "statements": [{"field": "{$b}", "value": 9}, {"field": "{$b}", "value": 2}]}]})",
         true},
        {"a failing OR inside AND", R"({"statements": [{"field": "{$a}", "value": 1},
            {"operator": "OR", "statements": [{"field": "{$b}", "value": 9}]}]})",
         false},
        {"statements that are not objects hold", R"({"statements": ["x", 5, null]})", true},
    };
    // The group is constructed directly, not through the factory, so "{}" is a group here too.
    for (const auto &test : cases)
        EXPECT_EQ(Conditions(v28, parse(test.json)).match(&data), test.holds) << test.what;
    // The factory returns the base type, so the casts reveal the class: a "statements" member
    // gives a group, while a plain string with that text gives a single condition.
    auto group = ConditionBase::create(v28, parse(R"({"statements": []})"));
    EXPECT_NE(dynamic_cast<const Conditions *>(group.get()), nullptr);
    auto single = ConditionBase::create(v28, parse(R"("statements")"));
    EXPECT_NE(dynamic_cast<const Condition *>(single.get()), nullptr);
    auto listed = ConditionBase::create(v28, parse(R"(["statements"])"));
    EXPECT_NE(dynamic_cast<const Conditions *>(listed.get()), nullptr) << "an array holding the word";
}

} // namespace
