// The settings tables on every engine against a real database: a SQLite file, the
// private PostgreSQL cluster and the private MariaDB server.
#include "config/helpers.h"
#include "database/engines.h"
#include "sql/servers.h"

#include "config/file.h"
#include "database/tables.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using Database::Tables;
using Norvander::Sql::BigInteger;
using Norvander::Sql::Connection;
using Norvander::Sql::Dsn;
using Norvander::Sql::Rows;
using Norvander::Sql::Statement;
using Norvander::Sql::Table;

namespace
{

using DatabaseTest::Engine;

// Each test of the TablesTest suite runs once per entry. The entry's name ends up in the test name
// and, for SQLite, in the name of the database file.
const Engine engines[] = {DatabaseTest::sqlite, DatabaseTest::postgresql, DatabaseTest::mariadb};

// Every settings table, in the order the maintenance handles them.
const std::vector<std::string> names = {
    "capacity_rules",
    "capacity",
    "capacity_schedules",
    "capacity_schedules_rules",
    "capacity_schedules_steps",
    "capacity_schedules_states",
    "dkim_keys",
    "dkim_patterns",
    "ip_range_groups",
    "ip_ranges",
    "mx_pattern_groups",
    "mx_patterns",
    "response_patterns",
    "response_patterns_actions",
    "pools",
    "pool_ips",
    "response_actions",
    "flood_responses",
    "ips",
    "locals",
    "rewrite_triggers",
    "rewrite_conditions",
    "rewrite_actions",
    "suppressions",
    "mtanames",
    "external_mtas",
    "paused",
    "dns",
    "errors",
    "rest_tokens",
    "sessions",
    "vapid",
    "notification_subscriptions",
};
// Tables that are no longer declared, so validate does not miss them when they are absent. SetUp
// drops them and the purge test expects purge to do the same.
const std::vector<std::string> legacy = {"blocked_domains", "blocked_tags", "delegates"};

// Builds the exact text that dumperrors writes for these tables, one " - name" line each, so a
// test can compare the failures and their order in one step.
std::string listed(const std::vector<std::string> &tables)
{
    std::string text;
    for (const auto &table : tables)
        text += " - " + table + "\n";
    return text;
}

class TablesTest : public ::testing::TestWithParam<Engine>
{
protected:
    // Prepares an empty database and two ways into it: db for direct SQL and tables for the
    // maintenance under test. Both use the same address, so each sees what the other did.
    void SetUp() override
    {
        std::string address;
        // An engine without a server is SQLite, which gets a file of its own per test.
        if (const auto *server = GetParam().server())
        {
            ASSERT_TRUE(server->error.empty())
                << "the " << GetParam().name << " server did not start: " << server->error;
            address = server->address;
        }
        else
        {
            // The name of a parameterised test contains a slash before the engine name. Left in,
            // it would point into a directory that does not exist, so it becomes an underscore.
            std::string file = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            for (auto &c : file)
                if (c == '/') c = '_';
            address = "sqlite://" + SqlTest::scratch() + "/" + file + ".sqlite";
        }
        // Dropping a table that is not there has to count as success, since the loops below run on
        // fresh databases too.
        db = std::make_unique<Connection>(Dsn(address));
        // The servers' database is shared by the tests: each starts without tables.
        for (const auto &list : {names, legacy})
            for (const auto &name : list)
                ASSERT_TRUE(db->drop(Table(name))) << name;

        // every log path in the temporary directory: the default ones would make /var/log/kestrom
        config = build({"--server-id=1", "--database-address=" + address});
        tables = std::make_unique<Tables>(config->database());
    }

    bool sqlite() const { return std::string(GetParam().name) == "sqlite"; }

    // Lists the tables that failed in the latest action. A later action starts the list again, so
    // it must be read before the next call on tables.
    std::string errors() const
    {
        std::ostringstream out;
        tables->dumperrors(out);
        return out.str();
    }

    // For statements that must work: a failure is reported with its text. The assertion leaves
    // this helper, not the calling test.
    void exec(const std::string &text) { ASSERT_NO_THROW(Rows(db.get(), text)) << text; }
    // For statements whose refusal is a valid outcome: a failure comes back as false instead of an
    // exception.
    bool accepted(const std::string &text) { return Statement(db.get(), text).execute(); }

    /// The single field of a query.
    std::string one(const std::string &text)
    {
        Rows rows(db.get(), text);
        // The marker keeps a query without rows apart from a field that holds empty text.
        return rows.empty() ? "<no row>" : (*rows.begin())[0].str();
    }

    ConfigTest::Build build;
    std::unique_ptr<Connection> db;
    std::unique_ptr<Config::File> config;
    std::unique_ptr<Tables> tables;
};

TEST_P(TablesTest, EmptyDatabaseIsCreatedOnceAndThenValidates)
{
    // Nothing exists yet, so each declared table is reported as failing. This also pins the
    // processing order that later tests rely on when they compare error lists.
    EXPECT_FALSE(tables->validate());
    EXPECT_EQ(errors(), listed(names)) << "every table, in processing order";
    ASSERT_TRUE(tables->create()) << errors();
    // A successful create leaves no trace of the failures that validate listed just before.
    EXPECT_EQ(errors(), "");
    EXPECT_TRUE(tables->validate()) << errors();

    exec("insert into pools (name, description) values ('kept', '')");
    // Create does not accept tables that already exist: it reports all of them, yet leaves them
    // and their rows alone, as the checks below show.
    EXPECT_FALSE(tables->create()) << "every table exists";
    EXPECT_EQ(errors(), listed(names));
    EXPECT_TRUE(tables->validate()) << errors();
    EXPECT_EQ(one("select name from pools"), "kept");

    // 7 stands outside the actions process() knows. Such a value must be reported as a failure and
    // not fall through to some other action.
    EXPECT_FALSE(tables->process(static_cast<Tables::Action>(7)));
    EXPECT_EQ(errors(), listed(names)) << "an unknown action fails every table";
    EXPECT_TRUE(tables->validate()) << "and changes nothing";
}

TEST_P(TablesTest, ExtraColumnsFailValidationAndRepairRemovesThem)
{
    ASSERT_TRUE(tables->create());
    exec("alter table ips add column stray integer");
    exec("alter table dns add column stray integer");
    exec("insert into ips (ip, address, exchange, outbox) values ('192.0.2.1', 'amqp://broker', 'x', 'outbox')");
    // The row carries a value in the stray column, so repair has to drop data there while keeping
    // the rest of the row.
    exec("insert into dns (hostname, ip, stray) values ('mx.example.test', '192.0.2.2', 3)");
    EXPECT_FALSE(tables->validate());
    // ips comes before dns in processing order, whatever the order of the changes above.
    EXPECT_EQ(errors(), " - ips\n - dns\n");

    ASSERT_TRUE(tables->repair()) << errors();
    EXPECT_TRUE(tables->validate()) << errors();
    EXPECT_EQ(one("select address from ips where ip = '192.0.2.1'"), "amqp://broker");
    EXPECT_EQ(one("select ip from dns where hostname = 'mx.example.test'"), "192.0.2.2");
    // index() gives -1 for a column the result does not have.
    EXPECT_EQ(Rows(db.get(), "select * from dns").result().index("stray"), -1);
}

/// A live table as an older version or an operator left it, with the declared id.
Table withId(const char *name, const char *idKey)
{
    // The caller names the key, as in pools_id_index for pools. With auto increment the database
    // numbers rows from 1, which the tests rely on when they address the first row as id 1 and the
    // second as id 2.
    Table table(name);
    table.addInteger("id", 0);
    table.addUniqueKey(idKey, "id");
    table.setAutoIncrement("id");
    return table;
}

// A capacity table of an older version: its rows named their local IP and domain.
Table oldCapacity()
{
    // It has neither a name nor timeout_intro, so repair must add both, and it still holds the two
    // scope columns that now belong to capacity_rules.
    auto table = withId("capacity", "capacity_id_index");
    table.addVarchar("localip", 40);
    table.addVarchar("domain", 200);
    table.addInteger("timeout_data", 60);
    return table;
}

TEST_P(TablesTest, RepairMovesOldCapacityScopesIntoRulesAndNamesThem)
{
    // The scopes must move whether repair has to create the rules table itself or finds it empty.
    for (bool rulesTable : {false, true})
    {
        SCOPED_TRACE(rulesTable ? "capacity_rules empty" : "capacity_rules missing");
        // The second pass would otherwise meet the repaired tables of the first.
        for (const char *name : {"capacity", "capacity_rules"})
            ASSERT_TRUE(db->drop(Table(name)));
        if (rulesTable)
        {
            ASSERT_TRUE(tables->processCapacityRules(Tables::Action::create));
        }
        ASSERT_TRUE(db->create(oldCapacity()));
        // Row 1 has only a local IP and a zero timeout, row 2 only a domain and a real timeout.
        // Between them they cover an empty side on either end of the scope and both outcomes for
        // timeouts.
        exec("insert into capacity (localip, domain, timeout_data) values ('192.0.2.1', '', 0)");
        exec("insert into capacity (localip, domain, timeout_data) values ('', 'example.test', 30)");

        ASSERT_TRUE(tables->repair()) << errors();
        EXPECT_TRUE(tables->validate()) << errors();
        Rows rules(db.get(), "select pool_id, localip, domain, capacity_id from capacity_rules order by capacity_id");
        ASSERT_EQ(rules.size(), 2u);
        auto rule = rules.begin();
        // Old rows knew no pool, so their rules get -1, which is also the column's default.
        EXPECT_EQ(static_cast<long>((*rule)["pool_id"]), -1);
        EXPECT_EQ((*rule)["localip"].str(), "192.0.2.1");
        EXPECT_EQ((*rule)["domain"].str(), "");
        // The rule points back at the id of the row it came from, so repair must keep the ids
        // while it rebuilds the table.
        EXPECT_EQ(static_cast<long>((*rule)["capacity_id"]), 1);
        ++rule;
        EXPECT_EQ((*rule)["localip"].str(), "");
        EXPECT_EQ((*rule)["domain"].str(), "example.test");
        EXPECT_EQ(static_cast<long>((*rule)["capacity_id"]), 2);

        Rows capacity(db.get(), "select * from capacity order by id");
        EXPECT_EQ(capacity.result().index("localip"), -1) << "the old columns are gone";
        EXPECT_EQ(capacity.result().index("domain"), -1);
        ASSERT_EQ(capacity.size(), 2u);
        auto row = capacity.begin();
        EXPECT_EQ((*row)["name"].str(), "192.0.2.1 to *");
        EXPECT_EQ((*row)["timeout_data"].str(), "-1") << "a zero timeout means not set";
        EXPECT_EQ((*row)["timeout_intro"].str(), "120") << "a new column takes its default";
        ++row;
        EXPECT_EQ((*row)["name"].str(), "* to example.test");
        EXPECT_EQ((*row)["timeout_data"].str(), "30");
    }
}

TEST_P(TablesTest, RepairKeepsExistingRulesAndNames)
{
    // This table has the old scope columns and a name as well. One row is named and the other is
    // not, so the test can tell a kept name from a generated one.
    auto old = oldCapacity();
    old.addVarchar("name", 200);
    ASSERT_TRUE(db->create(old));
    exec("insert into capacity (localip, domain, name, timeout_data) values ('192.0.2.1', 'a.test', 'Kept', 60)");
    exec("insert into capacity (localip, domain, name, timeout_data) values ('192.0.2.2', 'b.test', '', 60)");
    // Brings the rules table into being. The delete after it removes whatever rules were made from
    // the old scopes, so that the two inserted next are the only ones.
    ASSERT_TRUE(tables->processCapacityRules(Tables::Action::fix));
    exec("delete from capacity_rules");
    exec("insert into capacity_rules (pool_id, localip, domain, capacity_id) values (3, '', 'a.test', 1)");
    // The rule says c.test while capacity row 2 still says b.test. The name that repair generates
    // therefore shows which of the two it was taken from.
    exec("insert into capacity_rules (pool_id, localip, domain, capacity_id) values (3, '', 'c.test', 2)");

    ASSERT_TRUE(tables->repair()) << errors();
    EXPECT_EQ(one("select count(*) from capacity_rules"), "2") << "rules exist: none are made";
    EXPECT_EQ(one("select name from capacity where id = 1"), "Kept");
    EXPECT_EQ(one("select name from capacity where id = 2"), "* to c.test") << "named from its rule";
}

// Dropping the old columns before each scope has a rule would lose it for good. Repair must
// therefore fail on capacity and leave the table as it was, until the obstacle is removed and a
// second repair can finish the move.
TEST_P(TablesTest, RepairKeepsTheOldScopesThatNoRuleCarries)
{
    struct Case
    {
        const char *what;
        /// Statements after the old capacity table exists, before the repair.
        std::vector<std::string> before;
        // The expected error list, in processing order.
        const char *failures;
        /// What makes the next repair succeed.
        const char *mend;
    };
    const Case cases[] = {
        {"two old rows of one scope: only the first can have its rule",
         {"insert into capacity (localip, domain, timeout_data) values ('192.0.2.1', 'a.test', 60)",
          "insert into capacity (localip, domain, timeout_data) values ('192.0.2.1', 'a.test', 30)"},
         " - capacity\n",
         "delete from capacity where id = 2"},
        {"a rules table that cannot be repaired: no rule is made",
         {"insert into capacity (localip, domain, timeout_data) values ('192.0.2.1', 'a.test', 60)",
          "insert into capacity (localip, domain, timeout_data) values ('', 'b.test', 30)",
          "insert into capacity_rules (pool_id, localip, domain, capacity_id) values (-1, '', 'x.test', 9)",
          "insert into capacity_rules (pool_id, localip, domain, capacity_id) values (-1, '', 'x.test', 9)"},
         " - capacity_rules\n - capacity\n",
         "delete from capacity_rules"},
    };
    for (const auto &test : cases)
    {
        SCOPED_TRACE(test.what);
        for (const char *name : {"capacity", "capacity_rules"})
            ASSERT_TRUE(db->drop(Table(name)));
        // rules without their unique key, so that they can hold what the declaration refuses
        auto rules = withId("capacity_rules", "capacity_rules_id_index");
        // Only the id gets a key here. The key over pool, local IP and domain is left out on
        // purpose, as the comment above explains.
        rules.addInteger("pool_id", -1);
        rules.addVarchar("localip", 40);
        rules.addVarchar("domain", 200);
        rules.addInteger("capacity_id", 0);
        ASSERT_TRUE(db->create(rules));
        ASSERT_TRUE(db->create(oldCapacity()));
        for (const auto &statement : test.before)
            exec(statement);
        // The query names the old columns, so comparing its text before and after repair shows
        // that the columns survived as well as their values.
        const auto capacity = [this]
        {
            std::string text;
            for (const auto &row : Rows(db.get(), "select id, localip, domain, timeout_data from capacity order by id"))
                text += row["id"].str() + " " + row["localip"].str() + " " + row["domain"].str() + " " +
                        row["timeout_data"].str() + "\n";
            return text;
        };
        // Taken after the inserts and before the repair, as the state a failed repair must leave
        // behind.
        const std::string kept = capacity();

        EXPECT_FALSE(tables->repair());
        EXPECT_EQ(errors(), test.failures);
        EXPECT_EQ(capacity(), kept) << "every row keeps its scope and its values";

        // Deletes the second of the two equal scopes, or the duplicate rules, depending on the
        // case.
        exec(test.mend);
        ASSERT_TRUE(tables->repair()) << errors();
        // No capacity row may be left without a rule once repair reports success.
        EXPECT_EQ(one("select count(*) from capacity where id not in (select capacity_id from capacity_rules)"), "0");
        // Row 1 has the same scope in both cases, so one pair of checks serves for both.
        EXPECT_EQ(one("select localip from capacity_rules where capacity_id = 1"), "192.0.2.1");
        EXPECT_EQ(one("select domain from capacity_rules where capacity_id = 1"), "a.test");
    }
}

// Zero used to mean "not set" and is now written as -1. The rewrite waits until the whole repair
// succeeds, so one broken table holds it back for the others too.
TEST_P(TablesTest, TimeoutsAreRewrittenOnlyWhenEveryTableRepaired)
{
    ASSERT_TRUE(tables->create());
    // Two zeros to be rewritten and a 7 that must stay.
    exec("insert into capacity (timeout_data, timeout_tls, timeout_connect) values (0, 0, 7)");
    exec("insert into flood_responses (timeout_rset) values (0)");
    // Two pools of one name: the unique key of the declaration cannot be built.
    ASSERT_TRUE(db->drop(Table("pools")));
    auto pools = withId("pools", "pools_id_index");
    pools.addVarchar("name", 200);
    pools.addText("description");
    ASSERT_TRUE(db->create(pools));
    exec("insert into pools (name, description) values ('same', '')");
    exec("insert into pools (name, description) values ('same', '')");

    EXPECT_FALSE(tables->repair());
    EXPECT_EQ(errors(), " - pools\n");
    // capacity itself has no fault, but pools failed in the same run, so its zero is still there.
    EXPECT_EQ(one("select timeout_data from capacity"), "0");

    // With different names the unique key can be built and the next repair goes through.
    exec("update pools set name = 'other' where id = 2");
    ASSERT_TRUE(tables->repair()) << errors();
    EXPECT_EQ(one("select timeout_data from capacity"), "-1");
    EXPECT_EQ(one("select timeout_tls from capacity"), "-1");
    EXPECT_EQ(one("select timeout_connect from capacity"), "7");
    EXPECT_EQ(one("select timeout_rset from flood_responses"), "-1");
    // The insert named no timeout_intro, so this is the declared default, which the rewrite must
    // not touch.
    EXPECT_EQ(one("select timeout_intro from flood_responses"), "120");
}

TEST_P(TablesTest, PurgeLeavesEmptyTablesAndNoLegacyOnes)
{
    ASSERT_TRUE(tables->create());
    exec("insert into pools (name, description) values ('gone', '')");
    exec("insert into paused (localip, expire) values ('192.0.2.1', 5)");
    // With a stray column in place, the validate after the purge passes only if purge restores the
    // declared form as well as removing rows.
    exec("alter table dns add column stray integer");
    // The columns of these tables do not matter, since purge has to remove them by name.
    for (const auto &name : legacy)
    {
        Table table(name);
        table.addVarchar("value", 20);
        ASSERT_TRUE(db->create(table)) << name;
    }
    tables->purge();
    // Purge leaves the declared tables in place and valid, so no create is needed afterwards.
    EXPECT_TRUE(tables->validate()) << errors();
    for (const auto &name : names)
        EXPECT_EQ(one("select count(*) from " + name), "0") << name;
    for (const auto &name : legacy)
        EXPECT_FALSE(db->check(Table(name))) << name << " is still there";
}

TEST_P(TablesTest, DefaultsOfRowsThatNameNoValue)
{
    ASSERT_TRUE(tables->create());
    struct Case
    {
        // Null means that the row of an earlier insert is read again, so the order of the cases
        // matters: the three checks on errors all read the one row inserted for the first of them.
        const char *insert;
        const char *select;
        const char *value;
    };
    const Case cases[] = {
        {"insert into capacity_rules (domain) values ('a.test')", "select pool_id from capacity_rules", "-1"},
        {"insert into response_patterns (name) values ('r')", "select pool_id from response_patterns", "-1"},
        {"insert into rewrite_triggers (name) values ('t')", "select pool_id from rewrite_triggers", "-1"},
        {"insert into errors (domain) values ('a.test')", "select pool_id from errors", "-1"},
        {"insert into pool_ips (localip) values ('192.0.2.1')", "select pool_id from pool_ips", "0"},
        {nullptr, "select code from errors", "5"},
        {nullptr, "select enabled from errors", "1"},
        {nullptr, "select precedence from rewrite_triggers", "1"},
        {"insert into capacity (name) values ('c')", "select timeout_intro from capacity", "120"},
        {nullptr, "select timeout_tls from capacity", "5"},
        {nullptr, "select timeout_connect from capacity", "10"},
        {nullptr, "select timeout_data from capacity", "60"},
        {nullptr, "select connection_offlinetime from capacity", "300"},
        {nullptr, "select connection_featurestime from capacity", "600"},
        {nullptr, "select connection_minmessages from capacity", "10"},
        {nullptr, "select domain_maxbytes from capacity", "-1"},
        {nullptr, "select ip_maxbytes from capacity", "-1"},
        {nullptr, "select connection_maxbytes from capacity", "-1"},
        {nullptr, "select domain_maxidle from capacity", "1"},
        {nullptr, "select ip_maxconnecting from capacity", "1"},
        {nullptr, "select domain_maxmessages from capacity", "0"},
        {nullptr, "select security from capacity", ""},
        {"insert into flood_responses (name) values ('f')", "select timeout_intro from flood_responses", "120"},
        {nullptr, "select timeout_tls from flood_responses", "5"},
        {nullptr, "select connection_offlinetime from flood_responses", "300"},
        {nullptr, "select ip_maxbytes from flood_responses", "-1"},
        {nullptr, "select domain_maxconnecting from flood_responses", "1"},
        {nullptr, "select duration from flood_responses", "0"},
        {"insert into dkim_keys (domain, privatekey) values ('a.test', '')", "select dkim from dkim_keys", "1"},
        {nullptr, "select enabled from dkim_keys", "1"},
        {nullptr, "select arc from dkim_keys", "0"},
    };
    // Each insert names as few columns as it can, so the selected column gets its value from the
    // table's default.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.select);
        if (c.insert != nullptr) exec(c.insert);
        EXPECT_EQ(one(c.select), c.value);
    }
    // The insert into pool_ips gave no id.
    EXPECT_NE(one("select id from pool_ips"), "") << "the database assigns the id";
}

TEST_P(TablesTest, UniqueKeysRefuseTheirDuplicates)
{
    ASSERT_TRUE(tables->create());
    struct Case
    {
        const char *first;
        // The second insert of a pair repeats the key and changes another column. If it were
        // accepted, the key would be missing or would cover too many columns: suppressions, for
        // example, is unique by value alone, so codes 550 and 551 still collide.
        const char *duplicate; // differs only outside the key
    };
    const Case cases[] = {
        {"insert into pools (name, description) values ('p', 'one')",
         "insert into pools (name, description) values ('p', 'two')"},
        {"insert into pool_ips (pool_id, localip) values (1, '192.0.2.1')",
         "insert into pool_ips (pool_id, localip) values (2, '192.0.2.1')"},
        {"insert into ip_ranges (group_id, iprange) values (1, '192.0.2.0/24')",
         "insert into ip_ranges (group_id, iprange) values (2, '192.0.2.0/24')"},
        {"insert into mx_patterns (group_id, pattern) values (1, '*.mx.test')",
         "insert into mx_patterns (group_id, pattern) values (2, '*.mx.test')"},
        {"insert into suppressions (value, code) values ('a@b.test', 550)",
         "insert into suppressions (value, code) values ('a@b.test', 551)"},
        {"insert into capacity_rules (pool_id, localip, domain, capacity_id) values (1, '192.0.2.1', 'a.test', 1)",
         "insert into capacity_rules (pool_id, localip, domain, capacity_id) values (1, '192.0.2.1', 'a.test', 2)"},
        {"insert into capacity_schedules_rules (localip, domain, schedule_id) values ('192.0.2.1', 'a.test', 1)",
         "insert into capacity_schedules_rules (localip, domain, schedule_id) values ('192.0.2.1', 'a.test', 2)"},
        {"insert into capacity_schedules_states (localip, domain, day) values ('192.0.2.1', 'a.test', 1)",
         "insert into capacity_schedules_states (localip, domain, day) values ('192.0.2.1', 'a.test', 2)"},
        {"insert into capacity_schedules_steps (schedule_id, day, capacity_id) values (1, 3, 1)",
         "insert into capacity_schedules_steps (schedule_id, day, capacity_id) values (1, 3, 2)"},
        {"insert into external_mtas (ip, server, protocol) values ('192.0.2.1', 0, 'socks')",
         "insert into external_mtas (ip, server, protocol) values ('192.0.2.1', 0, 'http')"},
        {"insert into ips (ip, address) values ('192.0.2.1', 'a')",
         "insert into ips (ip, address) values ('192.0.2.1', 'b')"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.first);
        // The first insert has to succeed, or the refusal after it would prove nothing about the
        // key.
        EXPECT_TRUE(accepted(c.first));
        EXPECT_FALSE(accepted(c.duplicate));
    }
    // Keys that differ in one column are no duplicates, and case counts on every engine.
    const char *distinct[] = {
        "insert into pools (name, description) values ('Mail', '')",
        "insert into pools (name, description) values ('mail', '')",
        "insert into capacity_rules (pool_id, localip, domain, capacity_id) values (2, '192.0.2.1', 'a.test', 1)",
        "insert into capacity_rules (pool_id, localip, domain, capacity_id) values (1, '192.0.2.1', 'A.test', 1)",
        "insert into external_mtas (ip, server, protocol) values ('192.0.2.1', 1, 'socks')",
        "insert into suppressions (value, code) values ('A@b.test', 550)",
        "insert into mx_patterns (group_id, pattern) values (1, '*.MX.test')",
    };
    for (const char *insert : distinct)
        EXPECT_TRUE(accepted(insert)) << insert;
    // Comparisons in queries follow the same rule as the keys: 'Mail' is stored too, but does not
    // match.
    EXPECT_EQ(one("select count(*) from pools where name = 'mail'"), "1");
}

TEST_P(TablesTest, ColumnNamesThatAreKeywordsWorkUnquoted)
{
    ASSERT_TRUE(tables->create());
    // Each pair uses the keywords as bare names, first in a column list and then in a select,
    // mostly with a condition, since an engine may accept a word in one place and reject it in
    // another.
    const std::pair<const char *, const char *> cases[] = {
        {"insert into rewrite_triggers (begin, until, final, precedence) values (1, 2, 1, 3)",
         "select begin, until, final, precedence from rewrite_triggers where final = 1 and begin < until"},
        {"insert into rewrite_actions (begin, until, value, precedence) values (1, 2, 'v', 3)",
         "select begin, until, value from rewrite_actions where value = 'v'"},
        {"insert into vapid (public, private, subject) values ('pub', 'priv', 's')",
         "select public, private from vapid where public = 'pub'"},
        {"insert into response_actions (value, action) values ('v', 'retry')",
         "select value from response_actions where value = 'v'"},
        {"insert into dkim_patterns (sign, type) values ('*', 'global')",
         "select sign, type from dkim_patterns where type = 'global'"},
        {"insert into capacity_schedules_steps (day, transfer) values (4, 'x')",
         "select day from capacity_schedules_steps where day = 4"},
        {"insert into paused (server, localip) values (2, '')", "select server from paused where server = 2"},
        {"insert into capacity (precedence) values (5)", "select precedence from capacity order by precedence"},
        {"insert into response_patterns (final, type) values (1, 'exact')",
         "select final, type from response_patterns where final = 1"},
    };
    for (const auto &[insert, select] : cases)
    {
        SCOPED_TRACE(insert);
        EXPECT_TRUE(accepted(insert));
        // Rows throws when the engine rejects the text. The outer assertion turns that into a
        // failure of this test and names the statement through the trace.
        ASSERT_NO_THROW(EXPECT_EQ(Rows(db.get(), select).size(), 1u));
    }
    // The same words as targets of an assignment. The row with final = 1 comes from the first
    // case.
    Statement update(db.get(), "update rewrite_triggers set begin = ?, until = ? where final = 1");
    update << BigInteger(10) << BigInteger(20);
    EXPECT_TRUE(update.execute());
}

TEST_P(TablesTest, TimeColumnsTakeDatesPast2038)
{
    ASSERT_TRUE(tables->create());
    // Pairs of table and column. Each has to hold 4102444800, the start of the year 2100, while a
    // signed 32-bit integer ends at 2147483647 in January 2038.
    const std::pair<const char *, const char *> columns[] = {
        {"capacity_schedules_states", "updated"},
        {"dkim_keys", "expire"},
        {"rewrite_triggers", "begin"},
        {"rewrite_triggers", "until"},
        {"rewrite_actions", "begin"},
        {"rewrite_actions", "until"},
        {"paused", "expire"},
        {"sessions", "created"},
        {"sessions", "expire"},
        {"notification_subscriptions", "created"},
        // the console may order a new row last by the clock
        {"capacity", "precedence"},
        {"rewrite_triggers", "precedence"},
        {"rewrite_actions", "precedence"},
    };
    // Long texts have no default on MySQL, so the inserts name them.
    const std::pair<const char *, const char *> texts[] = {{"dkim_keys", "privatekey"},
                                                           {"rewrite_actions", "value"},
                                                           {"sessions", "token"},
                                                           {"notification_subscriptions", "subscription"}};
    for (const auto &[table, column] : columns)
    {
        SCOPED_TRACE(std::string(table) + "." + column);
        std::string text;
        // Finds the long text column of this table, if it has one. Tables without an entry keep
        // the empty string and get the shorter insert.
        for (const auto &[owner, name] : texts)
            if (std::string(owner) == table) text = name;
        // A ! takes a name and a ? takes a value. For dkim_keys.expire the text is "insert into !
        // (!, !) values (?, '')", filled with dkim_keys, expire, privatekey and the time. For
        // paused.expire it is "insert into ! (!) values (?)", with one fill less.
        Statement insert(db.get(), std::string("insert into ! (!") + (text.empty() ? "" : ", !") + ") values (?" +
                                       (text.empty() ? "" : ", ''") + ")");
        insert << table << column;
        // Has to come between the column and the time, because the fills follow the order of the
        // marks.
        if (!text.empty()) insert << text;
        insert << BigInteger(4102444800);
        ASSERT_TRUE(insert.execute()) << insert.text();
        Statement select(db.get(), "select ! from ! where ! = ?");
        select << column << table << column << BigInteger(4102444800);
        Rows rows(select);
        // rewrite_triggers gets a row for each of its three columns here, but each row sets just
        // one of them to this value, so a search by column finds one row.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ((*rows.begin())[0].str(), "4102444800");
    }
}

TEST_P(TablesTest, RepairWidensA32BitTimeColumnKeepingRows)
{
    ASSERT_TRUE(tables->create());
    ASSERT_TRUE(db->drop(Table("paused")));
    // paused as it was with a 32-bit expire. Everything else should match the declaration, so that
    // this column is what validate objects to.
    auto old = withId("paused", "paused_id_index");
    old.addInteger("server", 0);
    old.addVarchar("localip", 40);
    old.addVarchar("target", 200);
    old.addVarchar("tag", 200);
    old.addInteger("expire", 0);
    ASSERT_TRUE(db->create(old));
    // The largest value the old column can hold, so a conversion that goes wrong at the edge would
    // show.
    exec("insert into paused (localip, target, expire) values ('192.0.2.1', 'a.test', 2147483647)");

    // SQLite's integers have 64 bits whatever a column was declared as.
    EXPECT_EQ(tables->validate(), sqlite());
    // On the servers the narrow column fails validation, and paused is the only table listed. On
    // SQLite there is nothing to widen, but the repair below must still succeed and keep the row.
    EXPECT_EQ(errors(), sqlite() ? "" : " - paused\n");
    ASSERT_TRUE(tables->repair()) << errors();
    EXPECT_TRUE(tables->validate()) << errors();
    EXPECT_EQ(one("select expire from paused where target = 'a.test'"), "2147483647");
    Statement insert(db.get(), "insert into paused (localip, expire) values ('192.0.2.2', ?)");
    insert << BigInteger(4102444800);
    EXPECT_TRUE(insert.execute());
    // Counts the new row alone. The old one sits exactly at the limit and is not above it. Had the
    // new value been cut down to the limit, the count would be 0.
    EXPECT_EQ(one("select count(*) from paused where expire = 0 or expire > 2147483647"), "1");
}

TEST_P(TablesTest, RepairWidensA32BitPrecedenceKeepingRows)
{
    ASSERT_TRUE(tables->create());
    const char *owners[] = {"capacity", "rewrite_triggers", "rewrite_actions"};
    for (const char *name : owners)
    {
        // the current declaration with the precedence of older versions, and their default
        Table old = *Tables::declaration(name);
        // Replaces the column by a 32-bit one with the same default, which the declaration stores
        // as text. The width is then the one difference left for validate to find.
        old.addInteger("precedence", std::stoi(old.columns.at("precedence")->value));
        ASSERT_TRUE(db->drop(Table(name)));
        ASSERT_TRUE(db->create(old)) << name;
        // rewrite actions have no name; their value is a long text, without a default on MySQL
        const char *text = std::string(name) == "rewrite_actions" ? "value" : "name";
        // The table name and the text column fill the two ! marks. The 7 is the value that has to
        // survive the widening.
        Statement insert(db.get(), "insert into ! (!, precedence) values ('kept', 7)");
        insert << name << text;
        ASSERT_TRUE(insert.execute()) << name;
    }
    EXPECT_EQ(tables->validate(), sqlite());
    // The order of processing, in which capacity comes before the two rewrite tables.
    EXPECT_EQ(errors(), sqlite() ? "" : " - capacity\n - rewrite_triggers\n - rewrite_actions\n");
    ASSERT_TRUE(tables->repair()) << errors();
    EXPECT_TRUE(tables->validate()) << errors();
    for (const char *name : owners)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(one(std::string("select precedence from ") + name), "7");
        // No condition is needed, since each of these tables holds just the row inserted above.
        Statement update(db.get(), "update ! set precedence = ?");
        update << name << BigInteger(4102444800);
        EXPECT_TRUE(update.execute());
        EXPECT_EQ(one(std::string("select precedence from ") + name), "4102444800");
    }
}

// Only MySQL tables carry a collation of their own.
class MysqlTablesTest : public TablesTest
{
};

TEST_P(MysqlTablesTest, RepairGivesOlderTablesTheCollationOfNewOnes)
{
    ASSERT_TRUE(tables->create());
    // new tables tell texts apart by every byte, trailing blanks too
    EXPECT_TRUE(accepted("insert into pools (name, description) values ('x', '')"));
    // A collation that pads would compare 'x' and 'x ' as equal, and the unique key on the name
    // would refuse the second.
    EXPECT_TRUE(accepted("insert into pools (name, description) values ('x ', '')")) << "two names, as elsewhere";
    // The rows must go before the conversions below: under a padding collation these two names
    // would collide in the unique key.
    exec("delete from pools");
    // as older versions left them: the server's default collation, which compares without case, and the binary
    // one that pads
    for (const char *older : {"utf8mb4_general_ci", "utf8mb4_bin"})
    {
        SCOPED_TRACE(older);
        // Converts the table's default collation together with its text columns, so repair has
        // both to put right.
        exec(std::string("alter table pools convert to character set utf8mb4 collate ") + older);
        exec("insert into pools (name, description) values ('Mail', '')");
        // Confirms that the old collation is really in force before the repair: one treats 'mail'
        // as 'Mail', the other 'Mail ' as 'Mail', and the unique key refuses the insert either
        // way.
        EXPECT_FALSE(accepted(std::string("insert into pools (name, description) values ('") +
                              (older == std::string("utf8mb4_bin") ? "Mail " : "mail") + "', '')"));

        ASSERT_TRUE(tables->repair()) << errors();
        // This is the table's default, which later columns would inherit. The next check looks at
        // the existing columns, since the two can differ.
        EXPECT_EQ(one("select table_collation from information_schema.tables where table_schema = database() and "
                      "table_name = 'pools'"),
                  "utf8mb4_nopad_bin");
        // Columns that hold no text have a null collation, and the comparison leaves those out.
        EXPECT_EQ(one("select count(*) from information_schema.columns where table_schema = database() and "
                      "table_name = 'pools' and collation_name <> 'utf8mb4_nopad_bin'"),
                  "0");
        EXPECT_TRUE(accepted("insert into pools (name, description) values ('mail', '')")) << "two names";
        EXPECT_TRUE(accepted("insert into pools (name, description) values ('Mail ', '')")) << "two names";
        // Three names are stored now, 'Mail', 'mail' and 'Mail ', and a query must tell them apart
        // just as the key does.
        EXPECT_EQ(one("select count(*) from pools where name = 'Mail'"), "1");
        // The next pass converts to a padding collation, in which 'Mail' and 'Mail ' could not
        // both stay under the unique key.
        exec("delete from pools");
    }
}

// The generator puts the engine's name at the end of each test name instead of an index, so a
// failure shows its engine.
INSTANTIATE_TEST_SUITE_P(Engines, TablesTest, ::testing::ValuesIn(engines),
                         [](const auto &info) { return std::string(info.param.name); });
// The derived suite shares SetUp and the helpers of TablesTest, but its tests run on MariaDB
// alone.
INSTANTIATE_TEST_SUITE_P(Engines, MysqlTablesTest, ::testing::Values(DatabaseTest::mariadb),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
