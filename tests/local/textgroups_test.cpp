// The MX-pattern and IP-range groups against real tables, and the order of every
// group's rows after an update.
#include "local/groupdatabase.h"

#include "local/errors.h"
#include "local/iprangegroups.h"
#include "local/mxpatterngroups.h"
#include "local/pauses.h"
#include "local/pools.h"

#include <gtest/gtest.h>

using LocalTest::GroupDatabase;

namespace
{

using Texts = std::set<std::string>;

// Adds nothing to the base; it gives these tests a suite name of their own to instantiate over the
// engines.
class TextGroupsTest : public GroupDatabase
{
};

// A template, because the pattern groups and the range groups are separate types that share only
// groups() and name().
template <typename Groups> std::vector<std::string> names(const Groups &groups)
{
    std::vector<std::string> result;
    for (const auto &group : groups.groups())
        result.push_back(group.name());
    return result;
}

TEST_P(TextGroupsTest, PatternsNeedARegistrableDomain)
{
    // Group 2 is inserted before group 1 to show the sorting by id. 'com' and 'co.uk' are public
    // suffixes, with no registrable name in front, so as patterns they are dropped.
    exec({"insert into mx_pattern_groups (id, name) values (2, 'alpha')",
          "insert into mx_pattern_groups (id, name) values (1, 'empty')",
          "insert into mx_patterns (id, group_id, pattern) values (1, 2, 'mx*.example.com')",
          "insert into mx_patterns (id, group_id, pattern) values (2, 2, 'com')",
          "insert into mx_patterns (id, group_id, pattern) values (3, 2, 'co.uk')",
          "insert into mx_patterns (id, group_id, pattern) values (4, 2, 'Mail.Example.org')",
          "insert into mx_patterns (id, group_id, pattern) values (5, 2, '')"});
    Local::MxPatternGroups groups(*db);
    ASSERT_EQ(names(groups), (std::vector<std::string>{"empty", "alpha"}));
    EXPECT_TRUE(groups.groups()[0].patterns().empty()) << "a group without patterns is kept";
    const auto &alpha = groups.groups()[1];
    EXPECT_EQ(alpha.id(), 2u);
    // The set compares bytes, which puts the capital M first; the pattern's case is kept as
    // stored.
    EXPECT_EQ(alpha.patterns(), (Texts{"Mail.Example.org", "mx*.example.com"}));
    // All five pattern rows were read, though only two became patterns.
    EXPECT_EQ(alpha.hash().count(), 5u) << "the patterns left out count";
    // Two group rows and five pattern rows.
    EXPECT_EQ(groups.hash().count(), 7u);
}

TEST_P(TextGroupsTest, RangesAreKeptInCanonicalForm)
{
    exec({"insert into ip_range_groups (id, name) values (1, 'nets')",
          "insert into ip_range_groups (id, name) values (2, 'none')"});
    const char *ranges[] = {"10.0.0.0/8",         "10.0.0.0/08",        "192.0.2.1/32",    "192.0.2.1",
                            "10.1.2.3/8",         "2001:DB8:0:0::1/64", "2001:db8::2/128", "203.0.113.0/",
                            "203.0.113.5/abc",    "198.51.100.7/-5",    "10.9.9.9/33",     "300.1.1.1",
                            "::ffff:192.0.2.9/24"};
    int id = 0;
    for (const char *range : ranges)
        exec("insert into ip_ranges (id, group_id, iprange) values (" + std::to_string(++id) + ", 1, '" + range + "')");

    // Must exist before the load, whose warnings it collects.
    LocalTest::Warnings warnings;
    Local::IpRangeGroups groups(*db);
    EXPECT_EQ(warnings.lines(),
              std::vector<std::string>{"Failed to load IP range in IP range group nets: invalid IP address supplied"});
    ASSERT_EQ(names(groups), (std::vector<std::string>{"nets", "none"}));
    EXPECT_EQ(groups.groups()[0].ranges(),
              (Texts{"10.0.0.0/8", "10.1.2.3/8", "10.9.9.9", "192.0.2.1", "192.0.2.9/24", "198.51.100.7/0",
                     "2001:db8::1/64", "2001:db8::2", "203.0.113.0", "203.0.113.5/0"}));
    EXPECT_EQ(groups.groups()[0].hash().count(), std::size(ranges)) << "equal texts are hashed row by row";
    EXPECT_TRUE(groups.groups()[1].ranges().empty());
    // Two group rows plus thirteen range rows make 15, duplicates and the rejected text included.
    EXPECT_EQ(groups.hash().count(), 2 + std::size(ranges));
}

TEST_P(TextGroupsTest, AGroupWhoseTextsCannotBeReadIsLeftOut)
{
    // Dropping the two text tables makes the second query of each load fail while the group rows
    // can still be read.
    exec({"insert into mx_pattern_groups (id, name) values (1, 'a')",
          "insert into mx_pattern_groups (id, name) values (2, 'b')",
          "insert into ip_range_groups (id, name) values (1, 'c')", "drop table mx_patterns", "drop table ip_ranges"});
    Local::MxPatternGroups patterns(*db);
    Local::IpRangeGroups ranges(*db);
    EXPECT_TRUE(patterns.groups().empty());
    EXPECT_EQ(patterns.hash().count(), 2u) << "their rows still count";
    EXPECT_TRUE(ranges.groups().empty());
    EXPECT_EQ(ranges.hash().count(), 1u);

    // The rest needs a column that takes 3000000000, and SQLite stores integers of up to 64 bits.
    // On PostgreSQL the test ends here.
    if (!sqlite()) return;
    // An id beyond the signed 32-bit range cannot be asked for.
    exec({"create table ip_ranges (id integer, group_id integer, iprange varchar(44))",
          "insert into ip_range_groups (id, name) values (3000000000, 'big')",
          "insert into ip_ranges (id, group_id, iprange) values (1, 1, '192.0.2.1')"});
    Local::IpRangeGroups big(*db);
    // The failure stays with the one group; its neighbour loads as usual.
    EXPECT_EQ(names(big), std::vector<std::string>{"c"});
    // Two group rows and the single range of 'c'; nothing was read for 'big'.
    EXPECT_EQ(big.hash().count(), 3u);
}

TEST_P(TextGroupsTest, RowsLoadInTheSameOrderAfterAnUpdate)
{
    // Three rows are enough to show a move: if row 1 went to the end, the order would be 2, 3, 1.
    for (int id = 1; id <= 3; ++id)
    {
        auto n = std::to_string(id);
        // All addresses belong to pool 1, so that one pool has a list whose order can be checked.
        // Pauses and error rules use server 7, which is this server.
        exec({"insert into pools (id, name) values (" + n + ", 'p" + n + "')",
              "insert into pool_ips (id, pool_id, localip) values (" + n + ", 1, '192.0.2." + n + "')",
              "insert into paused (id, server, target) values (" + n + ", 7, 'd" + n + ".test')",
              "insert into errors (id, server, pool_id, domain) values (" + n + ", 7, 1, 'd" + n + ".test')",
              "insert into mx_pattern_groups (id, name) values (" + n + ", 'm" + n + "')",
              "insert into ip_range_groups (id, name) values (" + n + ", 'i" + n + "')"});
    }
    // Builds every group anew from the database and gathers the orders in one vector, so a single
    // comparison covers them all.
    auto load = [&]
    {
        std::vector<std::string> order;
        Local::Pools pools(*db);
        for (const auto &pool : pools.pools())
            order.push_back(pool.name());
        for (const auto &ip : pools.pool(1)->ips())
            order.push_back(LocalTest::text(ip));
        Local::Pauses pauses(*db, identifier(), 1);
        for (const auto &pause : pauses.serverPauses())
            order.push_back(LocalTest::text(pause.target().hostname));
        Local::Errors errors(*db, identifier());
        for (const auto &rule : errors.rules())
            order.push_back(rule.domain);
        // The hash values are compared as well, so a load that yields the same names but another
        // hash also fails.
        order.push_back(std::to_string(errors.hash().value()));
        Local::MxPatternGroups patterns(*db);
        for (const auto &group : patterns.groups())
            order.push_back(group.name());
        Local::IpRangeGroups ranges(*db);
        for (const auto &group : ranges.groups())
            order.push_back(group.name());
        order.push_back(std::to_string(pools.hash().value() ^ pauses.hash().value() ^ patterns.hash().value() ^
                                       ranges.hash().value()));
        return order;
    };
    // Has to be taken before the updates, which set each column to its own value: the content
    // stays equal and only the physical position may change.
    auto before = load();
    // PostgreSQL writes an updated row anew, at the end of the table.
    exec({"update pools set name = name where id = 1", "update pool_ips set localip = localip where id = 1",
          "update paused set target = target where id = 1", "update errors set domain = domain where id = 1",
          "update mx_pattern_groups set name = name where id = 1",
          "update ip_range_groups set name = name where id = 1"});
    EXPECT_EQ(load(), before);
}

// One instance per engine, named after it.
INSTANTIATE_TEST_SUITE_P(Engines, TextGroupsTest, ::testing::ValuesIn(LocalTest::engines),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
