// The pools group against real tables.
#include "local/groupdatabase.h"

#include "local/pools.h"

#include <gtest/gtest.h>

using LocalTest::GroupDatabase;
using LocalTest::text;

namespace
{

// The tests fill pools and pool_ips with SQL and load both through Local::Pools. The helpers
// flatten the loaded objects into vectors, so one comparison covers content and order.
class PoolsTest : public GroupDatabase
{
protected:
    std::vector<std::string> ips(const Local::Pool &pool)
    {
        std::vector<std::string> result;
        for (const auto &ip : pool.ips())
            result.push_back(text(ip));
        return result;
    }

    // The cast to long lets the ids be compared with negative literals such as -3.
    std::vector<long> ids(const Local::Pools &pools)
    {
        std::vector<long> result;
        for (const auto &pool : pools.pools())
            result.push_back(static_cast<long>(pool.id()));
        return result;
    }
};

TEST_P(PoolsTest, LoadsValidPoolsAndLooksThemUp)
{
    // Pool 4 is inserted before pool 1, so the expected id order cannot come from the order of
    // insertion. The names 'mail' and 'Mail' differ only in case and must stay two pools.
    exec({"insert into pools (id, name) values (4, 'mail')", "insert into pools (id, name) values (1, 'Mail')",
          "insert into pools (id, name) values (2, 'bad name')", "insert into pools (id, name) values (3, '')",
          "insert into pools (id, name) values (6, 'dot.ted')", "insert into pools (id, name) values (0, 'zero')",
          "insert into pools (id, name) values (-3, 'negative')",
          "insert into pool_ips (id, pool_id, localip) values (10, 1, '192.0.2.1')",
          "insert into pool_ips (id, pool_id, localip) values (11, 1, '192.0.2.256')",
          "insert into pool_ips (id, pool_id, localip) values (12, 1, '2001:db8::1')",
          "insert into pool_ips (id, pool_id, localip) values (13, 4, '198.51.100.4')",
          "insert into pool_ips (id, pool_id, localip) values (14, 2, '198.51.100.2')"});
    Local::Pools pools(*db);

    // In id order; blank, empty and dotted names are left out.
    EXPECT_EQ(ids(pools), (std::vector<long>{-3, 0, 1, 4}));
    // An ASSERT, because the following lines dereference the pointer.
    ASSERT_NE(pools.pool(1), nullptr);
    EXPECT_EQ(pools.pool(1)->name(), "Mail");
    EXPECT_EQ(ips(*pools.pool(1)), (std::vector<std::string>{"192.0.2.1", "2001:db8::1"})) << "the bad octet dropped";
    EXPECT_EQ(ips(*pools.pool(4)), (std::vector<std::string>{"198.51.100.4"}));

    const struct
    {
        int id;
        // An empty name means that the id must find nothing. This is unambiguous, as a pool with
        // an empty name is not loaded.
        const char *name;
        const char *what;
    } byid[] = {
        {0, "", "0 is the default pool, never a row"},
        {-3, "", "negative ids find nothing"},
        {2, "", "a skipped row"},
        {99, "", "an unknown id"},
        {4, "mail", "found"},
    };
    for (const auto &c : byid)
    {
        // The expected name doubles as the expected presence: for id 2 it is empty, so the pointer
        // must be null.
        EXPECT_EQ(pools.pool(c.id) != nullptr, *c.name != '\0') << c.what;
        EXPECT_EQ(pools.name(c.id), c.name) << c.what;
    }

    // -1 is the answer for an unknown name, and a null name gets it too.
    EXPECT_EQ(pools.id(nullptr), -1);
    EXPECT_EQ(pools.id("Mail"), 1);
    EXPECT_EQ(pools.id("mail"), 4);
    EXPECT_EQ(pools.id("MAIL"), -1) << "names are case-sensitive";
    EXPECT_EQ(pools.pool("MAIL"), nullptr);
    // Row 0 is loaded, yet only a lookup by name reaches it, since pool(0) gives null.
    EXPECT_EQ(pools.pool(std::string("zero"))->id(), 0u) << "found by its name all the same";
    EXPECT_EQ(pools.pool(std::string("bad name")), nullptr);

    // 7 pool rows and the 3 + 1 address rows of pools 1 and 4; pool 2's row is not read.
    EXPECT_EQ(pools.hash().count(), 11u);
    // The pool's own hash covers its address rows 10, 11 and 12, the malformed one included, but
    // not its row in pools.
    EXPECT_EQ(pools.pool(1)->hash().count(), 3u);

    // A skipped row, and a dropped address, still change the hash.
    for (const char *change : {"update pools set name = 'bad  name' where id = 2",
                               "update pool_ips set localip = '192.0.2.257' where id = 11"})
    {
        // Taken from the first load each time, so both changes are compared with the untouched
        // tables.
        auto before = pools.hash();
        exec(change);
        Local::Pools again(*db);
        EXPECT_FALSE(again.hash() == before) << change;
        // The loaded pools stay the same, so the hash alone reveals the change.
        EXPECT_EQ(ids(again), ids(pools)) << change;
    }
}

TEST_P(PoolsTest, TheFirstOfTwoEqualNamesIsFound)
{
    // A table from before the unique name key.
    exec({"drop table pools", "create table pools (id integer, name varchar(200), description text)",
          "insert into pools (id, name) values (8, 'twin')", "insert into pools (id, name) values (3, 'twin')"});
    // Id 8 was inserted first, so finding 3 below means that the lower id wins, not the earlier
    // row.
    Local::Pools pools(*db);
    ASSERT_EQ(pools.pools().size(), 2u);
    EXPECT_EQ(pools.pool(std::string("twin"))->id(), 3u);
    EXPECT_EQ(pools.id("twin"), 3);
}

TEST_P(PoolsTest, AnEmptyTableGivesNoPools)
{
    Local::Pools pools(*db);
    EXPECT_TRUE(pools.pools().empty());
    // With no row read, the hash equals a freshly constructed one.
    EXPECT_EQ(pools.hash(), Database::Hash());
    EXPECT_EQ(pools.pool(1), nullptr);
    EXPECT_EQ(pools.name(1), "");
}

// One instance per engine, named after it.
INSTANTIATE_TEST_SUITE_P(Engines, PoolsTest, ::testing::ValuesIn(LocalTest::engines),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
