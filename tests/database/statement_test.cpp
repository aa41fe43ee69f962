// Console connections and statements on the three engines, and settings rows as JSON.
#include "config/helpers.h"
#include "database/engines.h"

#include "database/connection.h"
#include "database/json.h"
#include "database/statement.h"
#include "database/tables.h"
#include "sql/rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using Database::UpdateFlag;
using DatabaseTest::Engine;
using Norvander::Sql::BigInteger;

namespace
{

// Keeps one entry per announcement, so a test can check both how many there were and which groups
// each one carried.
struct Announced : Database::ChangeHandler
{
    std::vector<uint32_t> flags;
    void onChanged(const UpdateFlag &changed) override { flags.push_back(changed.mask()); }
};

class StatementTest : public testing::TestWithParam<Engine>
{
protected:
    // Repair brings the tables to their declared form, and the two tables these tests write to are
    // then emptied, because rows of an earlier test may still be there. The connection has no
    // handler and the statements carry flag 0, so the cleaning announces nothing.
    void SetUp() override
    {
        std::string error;
        auto address = DatabaseTest::address(GetParam(), "statement-", error);
        ASSERT_EQ(error, "");
        file = build({"--database=" + address});
        Database::Tables tables(file->database());
        ASSERT_TRUE(tables.repair());
        Database::Connection connection(file->database(), nullptr);
        for (const char *table : {"paused", "suppressions"})
        {
            Database::Text text("delete from ");
            text.table(table);
            ASSERT_TRUE(Database::Statement(&connection, text, 0).execute());
        }
    }

    // Each call stands for one request. The announcement comes when the returned connection is
    // destroyed, so the tests use scopes to decide when that happens.
    std::unique_ptr<Database::Connection> open()
    {
        return std::make_unique<Database::Connection>(file->database(), &announced);
    }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> file;
    Announced announced;
};

const Engine engines[] = {DatabaseTest::sqlite, DatabaseTest::postgresql, DatabaseTest::mariadb};

INSTANTIATE_TEST_SUITE_P(Engines, StatementTest, testing::ValuesIn(engines),
                         [](const auto &info) { return std::string(info.param.name); });

// Returns false when the statement is not filled correctly or the database refuses the row, for
// example a value that is already suppressed. The four fills follow the order of the placeholders.
bool suppress(Database::Connection &connection, const std::string &value)
{
    Database::Statement statement(&connection,
                                  "insert into suppressions (value, code, extended, description) values (?, ?, ?, ?)",
                                  UpdateFlag::suppressions);
    statement << value << 550 << "5.1.1"
              << "console";
    return statement.execute();
}

bool pause(Database::Connection &connection, long expire)
{
    Database::Statement statement(&connection,
                                  "insert into paused (localip, target, tag, server, expire) values "
                                  "('', 'example.com', '', 0, ?)",
                                  UpdateFlag::pauses);
    // The expiry is bound as a big integer because the tests pass 4102444800, which does not fit
    // in 32 bits.
    statement << BigInteger(expire);
    return statement.execute();
}

} // namespace

TEST_P(StatementTest, ARequestAnnouncesWhatItChangedOnceWhenItEnds)
{
    {
        auto connection = open();
        EXPECT_TRUE(pause(*connection, 0));
        EXPECT_TRUE(suppress(*connection, "a@example.com"));
        EXPECT_TRUE(suppress(*connection, "b@example.com"));
        EXPECT_TRUE(announced.flags.empty()) << "not before the request ends";
    }
    // Three successful statements make one announcement: 0x800 for the pause and 0x4000 for both
    // suppressions, joined to 0x4800.
    EXPECT_EQ(announced.flags, std::vector<uint32_t>{0x4800});

    announced.flags.clear();
    {
        auto connection = open();
        // refused by the unique key
        EXPECT_FALSE(suppress(*connection, "a@example.com"));
        // a placeholder left unfilled, and one fill too many: neither runs
        Database::Statement unfilled(
            connection.get(), "insert into suppressions (value, code, extended, description) values (?, ?, ?, ?)",
            UpdateFlag::suppressions);
        // Three fills for four placeholders.
        unfilled << "c@example.com" << 550 << "5.1.1";
        EXPECT_FALSE(unfilled.execute());
        Database::Statement overfilled(connection.get(), "delete from paused where id = ?", UpdateFlag::pauses);
        overfilled << 1 << 2;
        EXPECT_FALSE(overfilled.execute());
        // a name outside the schema never runs
        Database::Text text("delete from ");
        // The whole string is looked up as one table name. It is not in the schema, so the text
        // becomes invalid and a statement built from it refuses to execute.
        text.table("paused where 1 = 1; drop table suppressions");
        EXPECT_FALSE(text.valid());
        EXPECT_FALSE(Database::Statement(connection.get(), text, UpdateFlag::pauses).execute());
        // Flags are collected from statements that succeeded, so four failures leave the mask at 0
        // and closing the connection announces nothing.
        EXPECT_EQ(connection->changed(), 0u);
    }
    EXPECT_TRUE(announced.flags.empty());

    // an exception on its way out of the request announces nothing, even after a change
    EXPECT_THROW(
        {
            auto connection = open();
            EXPECT_TRUE(pause(*connection, 4102444800));
            throw std::runtime_error("the handler failed");
        },
        std::runtime_error);
    EXPECT_TRUE(announced.flags.empty());
    // ... while one opened during an unwinding still does
    try
    {
        // The destructor runs while the exception below is already in flight, so this connection
        // is both opened and closed during the unwinding. Asking merely whether some exception is
        // active would silence it; what counts is whether one started after the connection was
        // opened.
        struct Cleanup
        {
            Announced *announced;
            const Config::File *file;
            ~Cleanup()
            {
                Database::Connection connection(file->database(), announced);
                pause(connection, 0);
            }
        } cleanup{&announced, file.get()};
        throw std::runtime_error("unwinding");
    }
    catch (const std::runtime_error &)
    {
    }
    // One entry, from the pause made in the destructor.
    EXPECT_EQ(announced.flags, std::vector<uint32_t>{UpdateFlag::pauses});

    auto connection = open();
    Norvander::Sql::Rows rows(connection.get(), "select expire from paused order by expire");
    std::vector<std::string> expiries;
    for (auto row : rows)
        expiries.push_back(row[0].str());
    // The two zeros come from the first request and from the cleanup. The third row was written by
    // the request that threw: its announcement was dropped, its change was not undone.
    EXPECT_EQ(expiries, (std::vector<std::string>{"0", "0", "4102444800"})) << "the thrown request's row stays";
}

TEST_P(StatementTest, TextsPutTogetherTakeOnlyNamesOfTheSchema)
{
    auto connection = open();
    Database::Text text("update ");
    // Names go through table() and column(), which check them against the schema, while the fixed
    // SQL around them is streamed in unchecked.
    text.table("paused") << " set ";
    text.column("paused", "expire") << " = ? where ";
    text.column("paused", "target") << " = ?";
    EXPECT_TRUE(text.valid());
    EXPECT_EQ(text.str(), "update paused set expire = ? where target = ?");
    ASSERT_TRUE(pause(*connection, 0));
    Database::Statement statement(connection.get(), text, UpdateFlag::pauses);
    // Fills follow the order of the marks in the finished text: the new expiry first, then the
    // target to look for.
    statement << BigInteger(5) << "example.com";
    EXPECT_TRUE(statement.execute());

    // The pairs cover an unknown column, SQL hidden behind a real column name, an unknown table,
    // empty names, and a table name that differs from the schema only in case.
    for (const auto &[table, column] : std::vector<std::pair<std::string, std::string>>{
             {"paused", "nope"}, {"paused", "expire = 0 --"}, {"nosuchtable", "id"}, {"", ""}, {"Paused", "expire"}})
    {
        Database::Text bad("select ");
        bad.column(table, column);
        EXPECT_FALSE(bad.valid()) << table << "." << column;
    }
}

TEST_P(StatementTest, RowsBecomeJsonAndTextsKeepEveryByte)
{
    auto connection = open();
    // four bytes in UTF-8, which a three-byte character set would lose
    const std::string description = "stop \xF0\x9F\x98\x80 now";
    Database::Statement insert(connection.get(),
                               "insert into suppressions (value, code, extended, description) values (?, ?, ?, ?)",
                               UpdateFlag::suppressions);
    insert << "x@example.com" << 550 << "5.1.1" << description;
    ASSERT_TRUE(insert.execute());
    Norvander::Sql::Rows rows(connection.get(), "select description from suppressions");
    // SetUp emptied the table, so the row just inserted is the only one.
    ASSERT_EQ(rows.size(), 1u);
    Database::Json json(*rows.begin());
    EXPECT_EQ(json["description"].str(), description);
}

TEST(Json, RowsShowClusterDateTimesAndIdentifiers)
{
    ConfigTest::Build build;
    auto file = build();
    // The queries select literals, so they need no settings tables. The column alias alone decides
    // how a value is converted.
    Norvander::Sql::Connection connection(file->database().dsn());
    const struct
    {
        const char *query;
        const char *json;
    } cases[] = {
        {"select 7 as id, 0 as server, 0 as \"begin\", 1700000000 as \"until\", '1.2.3.4' as localip, 3 as pool_id",
         R"({"id":7,"cluster":true,"begin":null,"until":{"timestamp":1700000000,"date":"2023-11-14","time":"22:13:20"},)"
         R"("localip":"1.2.3.4","pool_id":3})"},
        {"select 2 as server, 'x' as name", R"({"cluster":false,"name":"x"})"},
        {"select 'abc' as id, null as description, '007' as capacity_id",
         R"({"id":0,"description":"","capacity_id":7})"},
        {"select 4102444800 as \"begin\"",
         R"({"begin":{"timestamp":4102444800,"date":"2100-01-01","time":"00:00:00"}})"},
    };
    // server 0 turns into cluster true and any other server shown into false. A begin of 0 becomes
    // null, and other times become an object with the UTC date and time. Identifier columns are
    // read as numbers, so 'abc' gives 0 and '007' gives 7, while a null description becomes empty
    // text.
    for (const auto &c : cases)
    {
        Norvander::Sql::Rows rows(&connection, c.query);
        ASSERT_EQ(rows.size(), 1u) << c.query;
        Database::Json json(*rows.begin());
        EXPECT_TRUE(json.equals(Norvander::JSON::parse(c.json))) << c.query << "\n" << json.str();
    }
    // The same rule that turned the begin column above into null.
    EXPECT_EQ(Database::DateTime(0).type(), fjson_type_null);
}
