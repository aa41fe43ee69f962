// The rule edits that run several statements or hand the engine posted texts, on SQLite and on PostgreSQL (the SQL
// client's private server): reorders, the deletes that take the rows naming the deleted one along, and the texts of a
// cross, which one engine keeps and the other refuses.
#include "config/helpers.h"
#include "database/engines.h"
#include "database/rows.h"
#include "web/form/posted.h"

#include "config/file.h"
#include "database/connection.h"
#include "database/tables.h"
#include "database/updateflag.h"
#include "sql/connection.h"
#include "sql/statement.h"
#include "web/console/rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Database::UpdateFlag;
using DatabaseTest::Engine;

namespace
{

// SetUp drops these before each test, so a test that fills another table must add it here, or its
// rows and id counter could outlive the test on an engine that keeps its database.
const char *const tables[] = {"rewrite_triggers",  "rewrite_conditions", "rewrite_actions",
                              "response_patterns", "response_actions",   "response_patterns_actions"};

// Runs each test once per engine over two connections: `plain` seeds and reads the tables with raw
// SQL, while `database` goes to the code under test, so its changed() mask reports that code's
// edits and not the seeding.
class RuleWork : public testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        std::string error;
        auto address = DatabaseTest::address(GetParam(), "rulework-", error);
        ASSERT_EQ(error, "");
        file = build({"--database=" + address});
        plain = std::make_unique<Norvander::Sql::Connection>(file->database().dsn());
        // made afresh, so that every engine counts ids from 1
        for (const char *table : tables)
            ASSERT_TRUE(plain->drop(Norvander::Sql::Table(table)));
        // repair() has to follow the drops, as it puts back the tables that the tests insert into.
        ASSERT_TRUE(Database::Tables(file->database()).repair());
        database = std::make_unique<Database::Connection>(file->database(), nullptr);
    }

    // A failed ASSERT leaves only this helper, not the calling test, so the message carries the
    // statement to explain the mismatches that follow.
    void exec(const std::string &statement)
    {
        ASSERT_TRUE(Norvander::Sql::Statement(plain.get(), statement).execute()) << statement;
    }

    // Gives one string per row with the columns joined by '|', for example "3|0" for id 3 at
    // precedence 0.
    std::vector<std::string> rows(const std::string &query) { return DatabaseTest::rows(plain.get(), query); }

    // Members are destroyed in reverse order, so both connections go before the file whose
    // database settings they were made from.
    ConfigTest::Build build;
    std::unique_ptr<Config::File> file;
    std::unique_ptr<Norvander::Sql::Connection> plain;
    std::unique_ptr<Database::Connection> database;
};

TEST_P(RuleWork, ReordersGiveTheListedRowsTheirPositions)
{
    // No ids are given, so the rows count from 1 in the order written. The last precedence is
    // above the signed 32-bit maximum of 2147483647 and has to come through unharmed.
    exec("insert into rewrite_triggers (name, precedence) values ('a', 70), ('b', 90), ('c', 120), ('d', 4102444800)");
    exec("insert into rewrite_actions (trigger_id, action, value, precedence) values (1, 'fail', '{}', 5), "
         "(1, 'fail', '{}', 6), (2, 'fail', '{}', 7)");
    exec("insert into response_patterns (pattern, type, priority) values ('a', 'substr', 20), ('b', 'substr', 50)");
    exec("insert into response_patterns_actions (pattern_id, action_id, priority) values (1, 1, 9), (1, 2, 8)");

    // A row's new precedence is its index in the list: 3 gets 0, 1 gets 1 and 2 gets 2. Trigger 4
    // is not listed and keeps its value.
    EXPECT_EQ(Web::RuleWork::reorder_rewrite_triggers(*database, WebTest::form({{"ids", "[3, 1, 2]"}})), 0);
    EXPECT_EQ(database->changed().mask(), UpdateFlag::rewrites);
    EXPECT_EQ(rows("select id, precedence from rewrite_triggers order by id"),
              (std::vector<std::string>{"1|1", "2|2", "3|0", "4|4102444800"}));
    // a string by its digits, a fraction cut off, a missing row and one listed twice, which ends at its later place
    Web::RuleWork::reorder_rewrite_actions(*database, WebTest::form({{"ids", R"([3, "2", 1.9, 99, 3])"}}));
    // Index 0 goes to row 3, 1 to row 2, 2 to row 1 (from 1.9), 3 to the missing 99 and 4 to row 3
    // again. The missing row still uses up its position.
    EXPECT_EQ(rows("select id, precedence from rewrite_actions order by id"),
              (std::vector<std::string>{"1|2", "2|1", "3|4"}));

    // nothing that is not an array runs a statement
    Database::Connection responses(file->database(), nullptr);
    for (const char *ids : {"", "nonsense", R"({"a": 1})", "7"})
        Web::RuleWork::reorder_response_patterns(responses, WebTest::form({{"ids", ids}}));
    // This needs the fresh connection, because the mask of `database` already holds the rewrites
    // flag from the reorders above.
    EXPECT_EQ(responses.changed().mask(), 0u);
    Web::RuleWork::reorder_response_patterns(responses, WebTest::form({{"ids", "[2, 1]"}}));
    Web::RuleWork::reorder_response_crosses(responses, WebTest::form({{"ids", "[1, 2]"}}));
    EXPECT_EQ(responses.changed().mask(), UpdateFlag::responses);
    EXPECT_EQ(rows("select id, priority from response_patterns order by id"), (std::vector<std::string>{"1|1", "2|0"}));
    // The old priorities 9 and 8 ran the other way, so 0 and 1 can only come from the reorder.
    EXPECT_EQ(rows("select id, priority from response_patterns_actions order by id"),
              (std::vector<std::string>{"1|0", "2|1"}));
}

TEST_P(RuleWork, DeletesTakeTheRowsThatNameTheDeletedOne)
{
    exec("insert into rewrite_triggers (name) values ('a'), ('b')");
    // Row ids and trigger ids differ on purpose: conditions 1 and 3 name trigger 1, and so does
    // action 2. A delete that matched a row's own id instead of its trigger_id would leave the
    // wrong rows.
    exec("insert into rewrite_conditions (trigger_id, type, value) values (1, 'subject-equals', '{}'), "
         "(2, 'subject-equals', '{}'), (1, 'envelope-equals', '{}')");
    exec("insert into rewrite_actions (trigger_id, action, value) values (2, 'fail', '{}'), (1, 'fail', '{}')");
    EXPECT_EQ(Web::RuleWork::delete_rewrite_trigger(*database, WebTest::form({{"id", "1"}})), 0);
    EXPECT_EQ(rows("select id from rewrite_triggers"), std::vector<std::string>{"2"});
    EXPECT_EQ(rows("select id from rewrite_conditions"), std::vector<std::string>{"2"});
    EXPECT_EQ(rows("select id from rewrite_actions"), std::vector<std::string>{"1"});

    exec("insert into response_patterns (pattern, type) values ('a', 'substr'), ('b', 'substr')");
    exec("insert into response_actions (name, action, value) values ('x', 'fail', '{}'), "
         "('c', 'composite', '{\"ids\": [1]}')");
    // As pattern and action, the crosses are 1 = (1, 1), 2 = (2, 1), 3 = (2, 2) and 4 = (1, 2), so
    // each delete below takes a different set.
    exec("insert into response_patterns_actions (pattern_id, action_id, priority) values (1, 1, 0), (2, 1, 0), "
         "(2, 2, 1), (1, 2, 1)");
    Web::RuleWork::delete_response_action(*database, WebTest::form({{"id", "1"}}));
    EXPECT_EQ(rows("select id from response_patterns_actions order by id"), (std::vector<std::string>{"3", "4"}));
    // Only the crosses go along with an action. The ids inside a composite's JSON are not
    // rewritten, so it still lists 1.
    EXPECT_EQ(rows("select id, value from response_actions"), std::vector<std::string>{R"(2|{"ids": [1]})"});
    // Takes cross 3 with it, while action 2, which that cross named, stays.
    Web::RuleWork::delete_response_pattern(*database, WebTest::form({{"id", "2"}}));
    EXPECT_EQ(rows("select id from response_patterns_actions"), std::vector<std::string>{"4"});
    EXPECT_EQ(rows("select id from response_patterns"), std::vector<std::string>{"1"});
    EXPECT_EQ(rows("select id from response_actions"), std::vector<std::string>{"2"});
    // The mask gathers flags over all edits on one connection, hence both.
    EXPECT_EQ(database->changed().mask(), UpdateFlag::rewrites | UpdateFlag::responses);
}

TEST_P(RuleWork, ACrossTakesItsTextsAsPosted)
{
    // Without an id the cross is inserted, and the return value is the new row's id. With an id,
    // as below, that row is overwritten and its own id comes back.
    EXPECT_EQ(
        Web::RuleWork::response_cross(*database, WebTest::form({{"pattern", "5"}, {"action", "7"}, {"priority", "2"}})),
        1);
    // no pattern 9 and no action 8: nothing looks
    EXPECT_EQ(Web::RuleWork::response_cross(
                  *database, WebTest::form({{"id", "1"}, {"pattern", "9"}, {"action", "8"}, {"priority", "-1"}})),
              1);
    EXPECT_EQ(rows("select id, pattern_id, action_id, priority from response_patterns_actions"),
              std::vector<std::string>{"1|9|8|-1"});
    // Stays 0 unless the call throws; a refusal arrives as a thrown int holding the HTTP status.
    int status = 0;
    try
    {
        Web::RuleWork::response_cross(*database, WebTest::form({{"pattern", "x"}, {"action", "7"}}));
    }
    catch (int thrown)
    {
        status = thrown;
    }
    // A null server() marks the engine that runs without one, SQLite.
    if (GetParam().server() == nullptr)
    {
        // SQLite keeps the texts, which read back as 0
        EXPECT_EQ(status, 0);
        // The row got id 2 as the second insert, and its last column is empty because no priority
        // was posted.
        EXPECT_EQ(rows("select pattern_id, action_id, priority from response_patterns_actions where id = 2"),
                  std::vector<std::string>{"x|7|"});
    }
    else
    {
        EXPECT_EQ(status, 400);
        // The refused insert leaves nothing behind but the cross from before.
        EXPECT_EQ(rows("select count(*) from response_patterns_actions"), std::vector<std::string>{"1"});
    }
}

const Engine engines[] = {DatabaseTest::sqlite, DatabaseTest::postgresql};

// The engine's name becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, RuleWork, testing::ValuesIn(engines),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
