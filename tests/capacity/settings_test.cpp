// The capacity group read from real settings tables on every engine: a SQLite file,
// the private PostgreSQL cluster and the private MariaDB server.
#include "config/helpers.h"
#include "database/engines.h"
#include "global/warnings.h"
#include "sql/servers.h"

#include "capacity/grouptables.h"
#include "capacity/recipients.h"
#include "capacity/settings.h"
#include "database/tables.h"
#include "sql/connection.h"
#include "sql/statement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Capacity::Settings;
using Norvander::Dns::Hostname;
using Norvander::Dns::IpAddress;
using Norvander::Sql::Connection;

namespace
{

using DatabaseTest::Engine;

// Each TEST_P below runs once for every engine listed here.
const Engine engines[] = {DatabaseTest::sqlite, DatabaseTest::postgresql, DatabaseTest::mariadb};

using CapacityTest::tables;

/// A label longer than 63 bytes once encoded, which no host name may hold.
const std::string invalid = "\xc3\xbc" + std::string(70, 'a') + ".test";

using GlobalTest::Warnings;

/// The delivery state's side of activate: the domains named, in call order.
class Recorder : public Capacity::Recipients
{
public:
    // Keeps duplicates and the order of the calls, so a test can check both.
    void name(const Hostname &domain) override { names.emplace_back(domain.ascii()); }
    std::vector<std::string> names;
};

// Gives each test an open connection to one engine and a fresh set of capacity tables. A test
// inserts rows through the helpers below and then calls load to see what the settings make of
// them.
class SettingsTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        std::string error;
        std::string address = DatabaseTest::address(GetParam(), "capacity_", error);
        // The helper reports a server that did not start through the text and not by throwing. A
        // fatal failure in SetUp keeps the test body from running, so no test goes on with a null
        // connection.
        ASSERT_TRUE(error.empty()) << "the " << GetParam().name << " server did not start: " << error;
        db = std::make_unique<Connection>(Norvander::Sql::Dsn(address));
        // the servers' database is shared by the tests: each starts with empty tables
        for (const char *table : tables)
            ASSERT_TRUE(db->drop(Norvander::Sql::Table(table))) << table;
        auto config = ConfigTest::Build::make({"kestrom", "--ignore-global-config", "--application-log=stderr",
                                               "--server-id=1", "--database-address=" + address});
        // The tables are created by the program's own code at the same address, so the tests run
        // against its real columns. This has to come after the drop above, or the new tables would
        // be removed again.
        Database::Tables(config->database()).create();
    }

    // A failed ASSERT leaves only the function it stands in. In this helper and the ones below,
    // the test records the failure and carries on with its next line.
    void run(const std::string &text) { ASSERT_TRUE(Norvander::Sql::Statement(db.get(), text).execute()) << text; }

    // The message limit is the id times 100, so a loaded capacity can be told from the others by
    // its limit. The name is joined into the statement as it is and must not contain a quote.
    void capacity(int id, int precedence, const std::string &name = "")
    {
        run("insert into capacity (id, name, precedence, domain_maxmessages) values (" + std::to_string(id) + ", '" +
            name + "', " + std::to_string(precedence) + ", " + std::to_string(id * 100) + ")");
    }

    // A pool of -1 stands for no pool, and an empty address or domain for no restriction. The
    // values are bound in the order of the column list.
    void rule(int id, int pool, const std::string &localip, const std::string &domain, int capacity)
    {
        Norvander::Sql::Statement statement(
            db.get(), "insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values (?, ?, ?, ?, ?)");
        statement << id << pool << localip << domain << capacity;
        ASSERT_TRUE(statement.execute()) << id;
    }

    void flood(int id, const std::string &type, const std::string &pattern)
    {
        Norvander::Sql::Statement statement(
            db.get(), "insert into flood_responses (id, type, pattern, name, pause) values (?, ?, ?, ?, ?)");
        statement << id << type << pattern << ("response " + std::to_string(id)) << 60;
        ASSERT_TRUE(statement.execute()) << id;
    }

    void schedule(int id, const std::string &name)
    {
        Norvander::Sql::Statement statement(db.get(), "insert into capacity_schedules (id, name) values (?, ?)");
        statement << id << name;
        ASSERT_TRUE(statement.execute()) << id;
    }

    void scheduleRule(int id, const std::string &localip, const std::string &domain, int schedule)
    {
        Norvander::Sql::Statement statement(
            db.get(), "insert into capacity_schedules_rules (id, localip, domain, schedule_id) values (?, ?, ?, ?)");
        statement << id << localip << domain << schedule;
        ASSERT_TRUE(statement.execute()) << id;
    }

    void step(int id, int schedule, int capacity, int day)
    {
        Norvander::Sql::Statement statement(
            db.get(), "insert into capacity_schedules_steps (id, schedule_id, capacity_id, day, transfer) "
                      "values (?, ?, ?, ?, ?)");
        statement << id << schedule << capacity << day << "t";
        ASSERT_TRUE(statement.execute()) << id;
    }

    // The time of the update is fixed at 1000, so rows differ only in what a test passes in.
    void state(int id, const std::string &localip, const std::string &domain, int day)
    {
        Norvander::Sql::Statement statement(
            db.get(),
            "insert into capacity_schedules_states (id, localip, domain, day, updated) values (?, ?, ?, ?, ?)");
        statement << id << localip << domain << day << 1000;
        ASSERT_TRUE(statement.execute()) << id;
    }

    // Reads the tables anew on each call, so a test can change rows between two loads and compare
    // the results.
    std::unique_ptr<Settings> load() { return std::make_unique<Settings>(db.get()); }

    std::unique_ptr<Connection> db;
};

std::vector<uint32_t> ids(const std::vector<Capacity::Stored> &capacities)
{
    std::vector<uint32_t> result;
    for (const auto &capacity : capacities)
        result.push_back(capacity.id);
    return result;
}

} // namespace

TEST_P(SettingsTest, RulesGoToTheirScopeAndTheLastOneWins)
{
    // The ids run against the precedence on purpose: 4 has precedence 0, 2 and 3 share 1, and 1
    // has 5, which gives the order 4, 2, 3, 1.
    capacity(1, 5, "five");
    capacity(2, 1);
    capacity(3, 1);
    capacity(4, 0);
    // Address, pool and domain together decide which map a rule goes to. A specific address
    // outweighs the pool, so rule 3 is filed under its address and rule 8 under address and
    // domain. Two rules with the same key compete, and the later one wins.
    rule(1, -1, "", "", 1);
    rule(2, -1, "0.0.0.0", "", 2);      // unspecified too: replaces the first global rule
    rule(3, 3, "192.0.2.7", "", 3);     // a specific address has no pool
    rule(4, 3, "::", "", 4);            // the unspecified IPv6 address does
    rule(5, -1, "", "Example.test", 1); //
    rule(6, -1, "", "example.TEST", 3); // the same domain: replaces rule 5
    rule(7, 2, "", "example.test", 2);  //
    rule(8, 5, "2001:db8::1", "example.test", 4);
    rule(9, -1, "", invalid, 1);          // warned about
    rule(10, -1, "", "deleted.test", 99); // no such capacity: silently ignored
    rule(11, 7, "", "", 1);
    rule(12, 3, "::", "example.test", 3);

    // Has to exist before the load, since the warning is given while the rules are read.
    Warnings warnings;
    auto settings = load();
    EXPECT_EQ(ids(settings->capacities), (std::vector<uint32_t>{4, 2, 3, 1})) << "by precedence, then id";
    EXPECT_EQ(settings->capacities[3].name, "five");
    EXPECT_EQ(settings->capacities[3].precedence, 5u);
    EXPECT_EQ(settings->capacities[3].domain.maxmessages, 100);
    EXPECT_EQ(settings->capacities[3].sources, (std::vector<uint32_t>{1}));

    ASSERT_NE(settings->global, nullptr);
    // This is the id of the capacity and not of the rule; rule 2 happens to point to capacity 2.
    EXPECT_EQ(settings->global->id, 2u);

    ASSERT_EQ(settings->ips.size(), 1u);
    EXPECT_EQ(settings->ips.at(IpAddress("192.0.2.7"))->id, 3u);
    ASSERT_EQ(settings->pools.size(), 2u);
    // Pool 3 comes from rule 4 and pool 7 from rule 11. Rule 3 also names pool 3, but has a
    // specific address and so leaves no trace here.
    EXPECT_EQ(settings->pools.at(3)->id, 4u);
    EXPECT_EQ(settings->pools.at(7)->id, 1u);

    Hostname example("example.test");
    ASSERT_EQ(settings->domains.size(), 1u);
    EXPECT_EQ(settings->domains.at(example)->id, 3u);
    ASSERT_EQ(settings->pooldomains.size(), 2u);
    EXPECT_EQ(settings->pooldomains.at({2, example})->id, 2u);
    EXPECT_EQ(settings->pooldomains.at({3, example})->id, 3u);
    ASSERT_EQ(settings->ipdomains.size(), 1u);
    EXPECT_EQ(settings->ipdomains.at({IpAddress("2001:db8::1"), example})->id, 4u);

    EXPECT_EQ(warnings.lines(),
              std::vector<std::string>{"failed to load capacity: " + invalid + " is not a valid hostname"});
    // Four capacities and twelve rules make 16. Rules 9 and 10 are counted too, although neither
    // ends up in a map.
    EXPECT_EQ(settings->hash.count(), 16u) << "every capacity and rule row";
}

TEST_P(SettingsTest, RuleWithABadLocalIpFailsTheGroup)
{
    capacity(1, 0);
    rule(1, -1, "", "", 1);
    // An address that cannot be read makes the whole load throw, while a bad domain in a rule only
    // costs that rule and a warning.
    rule(2, -1, "mail.example.test", "", 1);
    EXPECT_THROW(load(), std::runtime_error);

    // a rule whose capacity is gone is dropped before its address is read
    run("delete from capacity_rules where id = 2");
    rule(3, -1, "300.1.2.3", "", 2);
    EXPECT_NO_THROW(load());
}

TEST_P(SettingsTest, FloodResponsesMatchInLoadOrder)
{
    // The ids that survive are 1, 4 and 5, so from here on an id and a position in the list are
    // different things.
    flood(1, "regex", "too.*");
    flood(2, "Regex", "x");         // unknown type: dropped
    flood(3, "regex", "(unclosed"); // does not compile: dropped
    flood(4, "substr", "BUSY");
    flood(5, "fnmatch", "*try LATER");

    Warnings warnings;
    auto settings = load();
    const auto &reduced = settings->reduced;
    ASSERT_EQ(reduced.responses.size(), 3u);
    EXPECT_EQ(reduced.responses[0]->name, "response 1");
    EXPECT_EQ(reduced.responses[0]->pause, 60);

    const struct
    {
        const char *text;
        // 0 stands for no match. "Too busy" fits both 1 and 4 and goes to 1, which is loaded
        // first; "busy" alone fails the regex, which has to begin with too, and reaches 4.
        uint32_t expected;
    } cases[] = {{"Too busy", 1}, {"busy", 4}, {"Please try later", 5}, {"Fine", 0}, {"", 0}};
    for (const auto &c : cases)
    {
        const Capacity::Reduced *hit = reduced.match(c.text);
        EXPECT_EQ(hit == nullptr ? 0 : hit->id, c.expected) << c.text;
    }
    // Looks a response up by its id; response 4 stands second in the list.
    ASSERT_NE(reduced.find(4), nullptr);
    EXPECT_EQ(reduced.find(4)->type, Capacity::Reduced::substr_type);
    EXPECT_EQ(reduced.find(2), nullptr);
    EXPECT_TRUE(warnings.lines().empty()) << "dropped without a message";
}

TEST_P(SettingsTest, SchedulesRulesStepsAndStates)
{
    capacity(1, 0);
    capacity(2, 0);
    schedule(1, "first");
    schedule(2, "second");
    // A schedule rule with an address goes to the pairs, one without to the domains. Rules 4, 5
    // and 6 leave nothing behind: the host name is too long, the address is not an address, or
    // both are empty. Unlike a capacity rule, the bad address does not fail the load.
    scheduleRule(1, "", "Example.test", 1);
    scheduleRule(2, "192.0.2.7", "example.test", 1);
    scheduleRule(3, "", "example.TEST", 2); // a later schedule for the same domain
    scheduleRule(4, "", invalid, 1);
    scheduleRule(5, "mail.example.test", "other.test", 1);
    scheduleRule(6, "", "", 1);
    step(1, 1, 2, 5);
    step(2, 1, 1, 1);
    step(3, 1, 99, 3); // its capacity does not exist: kept
    state(1, "192.0.2.7", "Example.test", 4);
    state(2, "192.0.2.7", "example.test", 9); // the same pair: the first row counts
    state(3, "mail.example.test", "host.test", 2);
    state(4, "192.0.2.8", invalid, 2);
    state(5, "2001:db8::2", "state.test", 1);

    Warnings warnings;
    auto settings = load();
    const auto &scheduled = settings->scheduled;
    ASSERT_EQ(scheduled.schedules.size(), 2u);
    const auto &first = scheduled.schedules[0];
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.name, "first");
    // Each schedule lists its own rules only, so the domain of rule 3 belongs to the second
    // schedule and does not appear here. The spelling is that of the row, Example.test.
    ASSERT_EQ(first.domains.size(), 1u);
    EXPECT_STREQ(first.domains.begin()->ascii(), "Example.test");
    ASSERT_EQ(first.ipdomains.size(), 1u);
    EXPECT_EQ(first.ipdomains[0].first, IpAddress("192.0.2.7"));

    std::vector<uint32_t> days, steps;
    for (const auto &s : first.steps)
    {
        days.push_back(s.day);
        steps.push_back(s.id);
    }
    EXPECT_EQ(days, (std::vector<uint32_t>{1, 3, 5})) << "in day order whatever the insertion order";
    // Steps are ordered by day, so step 2 on day 1 comes first and step 1 on day 5 last.
    EXPECT_EQ(steps, (std::vector<uint32_t>{2, 3, 1}));
    EXPECT_EQ(first.steps[0].capacity_id, 1u);
    EXPECT_EQ(first.steps[0].transfer, "t");

    Hostname example("example.test");
    ASSERT_EQ(scheduled.domains.size(), 1u);
    // Rules 1 and 3 name the same domain in different case. The map treats them as one key and
    // keeps the later rule, while the pair from rule 2 below still leads to schedule 1.
    EXPECT_EQ(scheduled.domains.at(example)->id, 2) << "the later schedule";
    ASSERT_EQ(scheduled.ipdomains.size(), 1u);
    EXPECT_EQ(scheduled.ipdomains.at({IpAddress("192.0.2.7"), example})->id, 1);

    ASSERT_EQ(scheduled.states.size(), 2u);
    // Here the first row wins and not the last, the reverse of the rules: day 4 from state 1 stays
    // and day 9 from state 2 is ignored.
    EXPECT_EQ(scheduled.states.at({IpAddress("192.0.2.7"), example}), 4);
    EXPECT_EQ(scheduled.states.at({IpAddress("2001:db8::2"), Hostname("state.test")}), 1);
    // Bad rows of the schedule tables are dropped silently, unlike a capacity rule with a bad host
    // name.
    EXPECT_TRUE(warnings.lines().empty());
}

TEST_P(SettingsTest, ActivateNamesEveryDomainOfRulesSchedulesAndStates)
{
    {
        Recorder recorder;
        // The settings are a temporary that is gone after this statement, so the recorder has to
        // hold its own copies of the names.
        load()->activate(&recorder);
        EXPECT_TRUE(recorder.names.empty()) << "no rules, no schedules: no domain";
    }
    capacity(1, 0);
    // Rules 1 and 2 have no domain and so add no name to the list below.
    rule(1, -1, "", "", 1);
    rule(2, 4, "192.0.2.1", "", 1);
    rule(3, -1, "", "b-domain.test", 1);
    rule(4, -1, "", "a-domain.test", 1);
    rule(5, 2, "", "pool.test", 1);
    rule(6, 2, "192.0.2.1", "ip.test", 1);
    schedule(1, "warm-up");
    scheduleRule(1, "", "scheduled.test", 1);
    scheduleRule(2, "192.0.2.1", "pair.test", 1);
    state(1, "192.0.2.1", "state.test", 3);

    Recorder recorder;
    load()->activate(&recorder);
    // The names come group by group: domains, then address and domain pairs, pool and domain
    // pairs, schedule domains, schedule pairs and states. Within the first group they are sorted,
    // so a-domain.test leads although it was inserted after b-domain.test.
    EXPECT_EQ(recorder.names, (std::vector<std::string>{"a-domain.test", "b-domain.test", "ip.test", "pool.test",
                                                        "scheduled.test", "pair.test", "state.test"}));
}

TEST_P(SettingsTest, HashCoversEveryRowThatChangesResults)
{
    capacity(1, 0);
    rule(1, -1, "", "", 1);
    flood(1, "substr", "busy");
    schedule(1, "warm-up");
    scheduleRule(1, "", "example.test", 1);
    step(1, 1, 1, 1);
    state(1, "192.0.2.1", "example.test", 3);

    auto before = load()->hash;
    // Two loads of unchanged tables must agree, or each check for changes would report one.
    EXPECT_TRUE(load()->hash == before) << "the same rows, the same hash";

    const struct
    {
        // A statement that changes one column of one row, and whether the hash has to notice it.
        // The updated column of the states is the one that must not count: writing only a new time
        // there changes nothing in the loaded settings.
        const char *change;
        bool differs;
    } cases[] = {
        {"update flood_responses set domain_maxmessages = 7 where id = 1", true},
        {"update capacity_schedules_states set day = 4 where id = 1", true},
        {"update capacity_schedules_states set updated = 2000 where id = 1", false},
        {"update capacity_schedules_steps set day = 2 where id = 1", true},
        {"update capacity_schedules_rules set domain = 'other.test' where id = 1", true},
        {"update capacity_schedules set name = 'renamed' where id = 1", true},
        {"update capacity set maxqueue = 9 where id = 1", true},
        {"update capacity_rules set pool_id = 3 where id = 1", true},
    };
    for (const auto &c : cases)
    {
        run(c.change);
        auto after = load()->hash;
        EXPECT_EQ(!(after == before), c.differs) << c.change;
        // The changes add up in the tables, so each one is compared with the load just before it.
        // Against the first hash, a change that goes unnoticed would still look different because
        // of the earlier ones.
        before = after;
    }
}

TEST_P(SettingsTest, UpdatedRowsKeepTheirPlace)
{
    capacity(1, 0);
    capacity(2, 0);
    rule(1, -1, "", "", 1);
    // An unspecified address makes this a second global rule that competes with rule 1. After the
    // updates rule 1 points to capacity 1, so a load in the order of storage could read it last
    // and end with 1 in place of 2.
    rule(2, -1, "0.0.0.0", "", 2);
    flood(1, "substr", "busy");
    flood(2, "substr", "too");
    schedule(1, "warm-up");
    state(1, "192.0.2.1", "Example.test", 3);
    state(2, "192.0.2.1", "example.test", 8);
    // PostgreSQL writes an updated row anew, after the others
    for (const char *update :
         {"update capacity set name = 'touched' where id = 1", "update capacity_rules set capacity_id = 1 where id = 1",
          "update flood_responses set name = 'touched' where id = 1",
          "update capacity_schedules_states set updated = 5 where id = 1"})
        run(update);

    auto settings = load();
    EXPECT_EQ(ids(settings->capacities), (std::vector<uint32_t>{1, 2})) << "equal precedence: by id";
    ASSERT_NE(settings->global, nullptr);
    EXPECT_EQ(settings->global->id, 2u) << "the last rule by id";
    // The text contains both patterns, busy and too, so only the order of the responses decides
    // which one is found.
    const Capacity::Reduced *hit = settings->reduced.match("too busy");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->id, 1u) << "the first response by id";
    // Both states are for the same pair, and the first by id counts: day 3. If the updated row
    // were read last, day 8 would win.
    EXPECT_EQ(settings->scheduled.states.at({IpAddress("192.0.2.1"), Hostname("example.test")}), 3);
}

// The engine's name becomes part of the test name, so it has to be unique and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, SettingsTest, ::testing::ValuesIn(engines),
                         [](const auto &info) { return std::string(info.param.name); });
