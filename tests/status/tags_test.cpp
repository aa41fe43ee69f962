/*
 * Checks how a list of tags is read from a record's JSON and from a broker header's array, and how
 * a single tag compares, hashes and gives out its text. List tests flatten the result into plain
 * strings and compare whole vectors, so count, order and content are checked together. The tests
 * share no state and can run in any order. The last one turns to an event message and its JSON.
 */
#include "amqp/array.h"
#include "amqp/numericfield.h"
#include "amqp/stringfield.h"
#include "amqp/table.h"
#include "amqp/voidfield.h"
#include "foundation/json/value.h"
#include "status/base/message.h"
#include "status/base/tags.h"
#include "status/json.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

using Norvander::JSON::Value;

// Copies through bytes(), not text(): a tag with a NUL inside would otherwise be cut short there.
std::vector<std::string> texts(const Status::Tags &tags)
{
    std::vector<std::string> result;
    for (const Status::Tag &tag : tags)
        result.emplace_back(tag.bytes());
    return result;
}

// A plain char pointer carries no length, so tags with a NUL inside are built from a sized
// std::string instead.
Status::Tag tag(const char *text)
{
    return Status::Tag(Value(text));
}

TEST(Tags, FromTheTagsOfARecord)
{
    struct Case
    {
        const char *what;
        const char *record;
        std::vector<std::string> tags;
    };
    const Case cases[] = {
        {"no \"tags\"", R"({"recipient": "a@example.org"})", {}},
        {"a string, not an array", R"({"tags": "a"})", {}},
        {"an object, not an array", R"({"tags": {"a": "b"}})", {}},
        {"an empty array", R"({"tags": []})", {}},
        {"only strings count", R"({"tags": ["a", 1, null, "b"]})", {"a", "b"}},
        {"objects, arrays, doubles and booleans are skipped",
         R"({"tags": [{"x": "y"}, ["c"], 1.5, true, "d"]})",
         {"d"}},
        {"duplicates keep their places", R"({"tags": ["a", "b", "a"]})", {"a", "b", "a"}},
        {"case is kept", R"({"tags": ["Tag", "tag"]})", {"Tag", "tag"}},
        {"empty and escaped strings", R"({"tags": ["", "x\u0000y"]})", {"", std::string("x\0y", 3)}},
    };
    for (const Case &c : cases)
    {
        Value record = Norvander::JSON::parse(c.record);
        EXPECT_EQ(texts(Status::Tags(record.get("tags"))), c.tags) << c.what;
    }
}

TEST(Tags, ShareTheRecordsStrings)
{
    Value record = Norvander::JSON::parse(R"({"tags": [7, "a"]})");
    Status::Tags tags(record.get("tags"));
    ASSERT_EQ(tags.size(), 1u);
    // The 7 is skipped, so tag 0 comes from element 1; equal pointers show one shared JSON object,
    // not an equal copy.
    EXPECT_EQ(tags[0].value().object(), record.get("tags").get(1).object());
    Status::Tag copy(tags[0]);
    EXPECT_EQ(copy.value().object(), tags[0].value().object());
    EXPECT_EQ(copy.text(), tags[0].text()) << "the copy takes the shared value's text";
}

TEST(Tags, CompareAndHashByEveryByte)
{
    EXPECT_NE(tag("A"), tag("a"));
    EXPECT_LT(tag("A"), tag("a"));
    EXPECT_LT(tag("a"), tag("ab"));
    EXPECT_EQ(tag("ab"), tag("ab"));
    EXPECT_FALSE(tag("ab") < tag("ab"));
    // 0x7f is 127 and 0xc3 is 195; as a signed char the latter would be -61 and sort first.
    EXPECT_LT(tag("\x7f"), tag("\xc3\xa9")) << "bytes compare unsigned";

    // Comparing through text() would make this tag equal to both "a" and "a\0c".
    Status::Tag nul(Value(std::string("a\0b", 3)));
    EXPECT_STREQ(nul.text(), "a");
    EXPECT_EQ(nul.bytes(), std::string_view("a\0b", 3));
    EXPECT_NE(nul, tag("a"));
    EXPECT_NE(nul, Status::Tag(Value(std::string("a\0c", 3))));
    EXPECT_LT(tag("a"), nul);

    EXPECT_EQ(std::hash<Status::Tag>()(tag("abc")), std::hash<std::string>()("abc"));
    EXPECT_EQ(std::hash<Status::Tag>()(nul), std::hash<std::string>()(std::string("a\0b", 3)));
    std::unordered_map<Status::Tag, int> map;
    map[tag("x")] = 1;
    map[tag("X")] = 2;
    // A freshly made tag finds the first entry by its bytes, so 1 becomes 11, while "X" keeps its
    // own entry.
    map[tag("x")] += 10;
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(tag("x")), 11);

    // Braces are needed: with parentheses this would declare a function.
    Status::Tag none{Value()};
    EXPECT_EQ(none.text(), nullptr);
    EXPECT_STREQ(Status::Tag(Value(12)).text(), "12") << "a value that is not a string has its JSON text";
}

TEST(Tags, FromABrokerHeader)
{
    AMQP::Array array;
    array.push_back(AMQP::LongString("first"));
    array.push_back(AMQP::Long(1));
    array.push_back(AMQP::ShortString("short"));
    array.push_back(AMQP::VoidField());
    array.push_back(AMQP::Table());
    AMQP::Array nested;
    nested.push_back(AMQP::LongString("inner"));
    array.push_back(nested);
    array.push_back(AMQP::LongString(std::string("n\0ul", 4)));
    array.push_back(AMQP::LongString("first"));
    // Of eight fields the four top-level strings remain, long or short; "inner" is not lifted out
    // of its nested array.
    Status::Tags tags(array);
    EXPECT_EQ(texts(tags), (std::vector<std::string>{"first", "short", std::string("n\0ul", 4), "first"}));
    EXPECT_EQ(tags[2].value().size(), 4u) << "the JSON string keeps the bytes behind the NUL";
    EXPECT_EQ(tags[0].value().type(), fjson_type_string);
}

TEST(Tags, EveryFieldOfALongBrokerHeader)
{
    // An 8-bit index would read fields 0 to 43 again after field 255.
    AMQP::Array array;
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i)
    {
        // Each text carries its index, so a repeated, dropped or misplaced field shows.
        expected.push_back("t" + std::to_string(i));
        array.push_back(AMQP::LongString(expected.back()));
    }
    EXPECT_EQ(texts(Status::Tags(array)), expected);
}

TEST(Events, AMessageIsItsNameFirst)
{
    Events::Message message("mta");
    EXPECT_EQ(Tests::compact(message.json()), R"({"event":"mta"})");
    EXPECT_FALSE(message.skippable());
    Events::Message copy(message);
    EXPECT_EQ(copy.json().object(), message.json().object()) << "copies share the JSON";
}

} // namespace
