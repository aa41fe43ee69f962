// The vocabulary of the settings records: update flags in text and JSON, and the
// row hash, against fixed vectors.
#include "database/handler.h"
#include "database/hash.h"
#include "database/parent.h"
#include "database/updateflag.h"
#include "foundation/json/value.h"
#include "sql/cell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

using Database::Hash;
using Database::UpdateFlag;

namespace
{

std::string text(const UpdateFlag &flag)
{
    std::ostringstream out;
    out << flag;
    return out.str();
}

} // namespace

// A set bit selects the name at its position. 0x811 has bits 0, 4 and 11, which give addresses,
// pools and pauses. Bit 15 has no name, so 0x8042 prints just bits 1 and 6.
TEST(UpdateFlag, TextNamesTheGroupsInBitOrder)
{
    const struct
    {
        uint32_t mask;
        const char *text;
    } cases[] = {
        {0x811, "addresses, pools, pauses"},
        {0, ""},
        {0x8000, ""}, // the unused bit
        {0x10000, "notifications"},
        {0x8042, "dkim, rewrites"},
        {0xFFFFFFFF, "addresses, dkim, dns, capacities, pools, responses, rewrites, names, externalmtas, "
                     "mxpatterngroups, iprangegroups, pauses, errors, tokens, suppressions, notifications"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(UpdateFlag(c.mask)), c.text) << std::hex << c.mask;
}

TEST(UpdateFlag, ReadsAndWritesJSON)
{
    using Norvander::JSON::parse;
    using Norvander::JSON::Value;
    const struct
    {
        Value value;
        uint32_t mask;
        const char *what;
    } cases[] = {
        {Value(true), 1, "true is addresses"},
        {Value(false), 0, "false"},
        {Value(2.9), 2, "a double truncates"},
        {Value(-2.9), 0xFFFFFFFE, "toward zero, low bits of the negative"},
        {Value(1e300), 0xFFFFFFFF, "beyond 64 bits saturates"},
        {Value("2048"), 0x800, "decimal text"},
        {Value(" -1"), 0xFFFFFFFF, "blank and sign as strtol"},
        {Value("12x"), 12, "stops at the first non-digit"},
        {Value("x"), 0, "no digits"},
        {Value(""), 0, "empty text"},
        {parse("[2048]"), 0, "an array"},
        {parse("{\"reload\":1}"), 0, "an object"},
        {Value(), 0, "null"},
        {Value(int64_t(4294967296) + 5), 5, "2^32 + 5 keeps the low bits"},
        {parse("4294967295"), 0xFFFFFFFF, "the whole mask"},
        {Value(0), 0, "zero"},
    };
    // Numbers lose their fraction first and then keep their low 32 bits: -2.9 becomes -2, whose
    // low bits are 0xFFFFFFFE. Input that holds no number gives an empty mask instead of an error.
    for (const auto &c : cases)
        EXPECT_EQ(UpdateFlag(c.value).mask(), c.mask) << c.what;

    // The full mask has to come out as a positive 4294967295. Passing through a signed 32-bit
    // integer would turn it into -1.
    EXPECT_EQ(UpdateFlag(0xFFFFFFFF).toJSON().numeric(), 4294967295);
    EXPECT_EQ(UpdateFlag(0xFFFFFFFF).toJSON().type(), fjson_type_int);
    EXPECT_EQ(UpdateFlag(0).toJSON().numeric(), 0);
    // through the text of a cluster message and back
    auto message = parse(("{\"reload\":" + UpdateFlag(0x10800).toJSON().str() + "}").c_str());
    EXPECT_EQ(UpdateFlag(message["reload"]).mask(), 0x10800u);
    EXPECT_EQ((UpdateFlag(0x10) | UpdateFlag(0x800)).mask(), 0x810u);
}

TEST(Hash, FoldsBytesRowsAndOtherHashes)
{
    Hash initial;
    EXPECT_EQ(initial.count(), 0u);
    EXPECT_EQ(initial.value(), 2166136261u);

    Hash abc;
    abc.add("abc", 3);
    EXPECT_EQ(abc.value(), 0x5F171ED71A47E90Bu);
    // The state has 64 bits, but the low half of a product depends only on the low halves of its
    // factors, so for ASCII bytes it equals the 32-bit hash.
    EXPECT_EQ(abc.value() & 0xFFFFFFFF, 0x1A47E90Bu); // 32-bit FNV-1a of "abc"
    EXPECT_EQ(abc.count(), 0u);

    Hash accented;
    accented.add("\xC3\xA9", 2);
    EXPECT_EQ(accented.value(), 0x347B59573CFA68C1u); // bytes above 0x7F widen as signed

    Hash split1, split2, null, empty;
    // Cells are folded without a separator, so "ab" + "c" and "a" + "bc" both hash like "abc".
    split1.add(Norvander::Sql::Cell("ab", 2));
    split1.add(Norvander::Sql::Cell("c", 1));
    split2.add(Norvander::Sql::Cell("a", 1));
    split2.add(Norvander::Sql::Cell("bc", 2));
    EXPECT_TRUE(split1 == split2);
    EXPECT_EQ(split1.value(), abc.value());
    // A null cell and an empty text add no bytes, so both leave the hash at its starting value.
    null.add(Norvander::Sql::Cell());
    empty.add(Norvander::Sql::Cell("", 0));
    EXPECT_TRUE(null == empty);
    EXPECT_TRUE(null == initial);

    // a folded hash adds its rows and mixes its value once more
    Hash outer;
    outer.add(abc);
    EXPECT_EQ(outer.count(), 0u);
    // Folding takes the whole 64-bit value of the inner hash in one xor-and-multiply step, which
    // makes the result depend on the order of folding.
    EXPECT_EQ(outer.value(), (2166136261u ^ 0x5F171ED71A47E90Bu) * 16777619u);
    Hash order1, order2;
    order1.add(abc);
    order1.add(accented);
    order2.add(accented);
    order2.add(abc);
    EXPECT_FALSE(order1 == order2);
}

TEST(Parent, NotifyDeliversAndReleasesTheWaiters)
{
    struct Count : Database::Handler
    {
        int calls = 0;
        void onLoaded(const std::shared_ptr<Database::Snapshot> &) override { ++calls; }
    } handler;
    Database::Parent parent(&handler);
    // Must return at once, or the test would hang here.
    parent.wait(); // nothing outstanding
    parent.increment();
    parent.increment();
    std::atomic<bool> released = false;
    std::thread waiter(
        [&]
        {
            parent.wait();
            released = true;
        });
    // Holds whether or not the thread has reached its wait yet, since nothing has been delivered
    // so far.
    EXPECT_FALSE(released);
    parent.notify(nullptr); // one delivery ends every outstanding load
    // Two loads are outstanding and one notify was sent. If each delivery ended a single load,
    // this join would block.
    waiter.join();
    EXPECT_TRUE(released);
    EXPECT_EQ(handler.calls, 1);

    // Without a handler there is nobody to call, yet notify still has to end the outstanding load,
    // or the wait below would block.
    Database::Parent detached(nullptr);
    detached.increment();
    detached.notify(nullptr);
    detached.wait();
}
