// The form frame's inserts and updates on every engine: the new row's id, the given id
// of an update, a time past 2038 filled with all its bits, and the failure statuses.
#include "config/helpers.h"
#include "database/engines.h"
#include "web/form/posted.h"

#include "config/file.h"
#include "database/connection.h"
#include "database/json.h"
#include "database/queries.h"
#include "database/tables.h"
#include "sql/rows.h"
#include "web/console/conversions.h"
#include "web/console/formframe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using Database::UpdateFlag;
using DatabaseTest::Engine;

namespace
{

// Runs each test once per engine. The tests compare exact ids, so the tables are dropped and
// rebuilt before each one.
class FormFrame : public testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        // The address is only used once the error is known to be empty; a failed assertion ends
        // SetUp here.
        std::string error;
        auto address = DatabaseTest::address(GetParam(), "formframe-", error);
        ASSERT_EQ(error, "");
        file = build({"--database=" + address});
        {
            // The block closes this connection before repair() opens the database to put the
            // dropped tables back.
            Norvander::Sql::Connection plain(file->database().dsn());
            // made afresh, so that every engine counts ids from 1
            for (const char *table : {"rewrite_triggers", "pools"})
                ASSERT_TRUE(plain.drop(Norvander::Sql::Table(table)));
        }
        ASSERT_TRUE(Database::Tables(file->database()).repair());
        database = std::make_unique<Database::Connection>(file->database(), nullptr);
    }

    /// A trigger's name and times as the rewrite form posts them.
    int trigger(int id, const WebTest::Fields &fields)
    {
        // Id 0 picks the insert, any other id the update. One filler serves both statements
        // because the update's first three placeholders are the insert's, in the same order; its
        // fourth, the id, is not filled here but left to the frame.
        auto variables = WebTest::form(fields);
        return Web::insert_or_update(*database, UpdateFlag::rewrites,
                                     "insert into rewrite_triggers (name, begin, until) values (?, ?, ?)",
                                     "update rewrite_triggers set name = ?, begin = ?, until = ? where id = ?", id,
                                     [&](Database::Statement &statement) {
                                         // A time may come as one number in "begin" or as the pair
                                         // "begin_date" and "begin_time"; with neither posted the
                                         // column becomes null.
                                         statement << variables.get("name") << Web::DateTime(variables, "begin")
                                                   << Web::DateTime(variables, "until");
                                     });
    }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> file;
    // Declared after file, so it is destroyed before the configuration it was opened from.
    std::unique_ptr<Database::Connection> database;
};

TEST_P(FormFrame, NewIdsUpdatedIdsAndTimesPast2038)
{
    // 4102444800 is 2100-01-01 00:00:00 UTC. The end is posted as date and time one second later,
    // so both ways of posting must meet in the same count.
    EXPECT_EQ(
        trigger(0,
                {{"name", "first"}, {"begin", "4102444800"}, {"until_date", "2100-01-01"}, {"until_time", "00:00:01"}}),
        1);
    EXPECT_EQ(trigger(0, {{"name", "second"}}), 2);
    // 03:14:08 on that day is 2147483648, one more than a signed 32-bit number holds.
    EXPECT_EQ(trigger(2, {{"name", "changed"}, {"begin_date", "2038-01-19"}, {"begin_time", "03:14:08"}}), 2);
    EXPECT_EQ(trigger(12, {{"name", "none"}}), 12) << "an update of a missing row answers its id all the same";
    // Four calls passed the same flag, and the mask still holds just that flag.
    EXPECT_EQ(database->changed().mask(), UpdateFlag::rewrites);
    Database::Json rows(Norvander::Sql::Rows(database.get(), "select id, name, begin, until from rewrite_triggers "
                                                             "order by id"));
    // Parsing the expected text and writing it out again removes its layout, so only the content
    // is compared.
    EXPECT_EQ(rows.str(), Norvander::JSON::parse(R"([
        {"id": 1, "name": "first", "begin": {"timestamp": 4102444800, "date": "2100-01-01", "time": "00:00:00"},
         "until": {"timestamp": 4102444801, "date": "2100-01-01", "time": "00:00:01"}},
        {"id": 2, "name": "changed", "begin": {"timestamp": 2147483648, "date": "2038-01-19", "time": "03:14:08"},
         "until": null}])")
                              .str());
}

TEST_P(FormFrame, AStatementThatCannotRunThrowsTheFamilysStatus)
{
    // The last argument is the status thrown when the statement cannot run. The id is fixed at 0,
    // so each call inserts.
    auto insert = [&](const char *name, int failure)
    {
        return Web::insert_or_update(
            *database, UpdateFlag::pools, Database::q_insert_pool, Database::q_update_pool, 0,
            [&](Database::Statement &statement) { statement << name << ""; }, failure);
    };
    EXPECT_EQ(insert("mail", 400), 1);
    try
    {
        // 409 differs from the 400 expected below where no status is passed, so this shows that
        // the caller's own status is thrown.
        insert("mail", 409);
        ADD_FAILURE() << "a second pool of one name";
    }
    catch (int status)
    {
        EXPECT_EQ(status, 409);
    }
    // a plain number past 32 bits is never filled
    try
    {
        // The same number went in through DateTime in the test above; here it is streamed as a
        // bare long. No failure status is given, and 400 is expected.
        Web::insert_or_update(*database, UpdateFlag::pools, Database::q_insert_pool, Database::q_update_pool, 0,
                              [](Database::Statement &statement) { statement << "big" << 4102444800L; });
        ADD_FAILURE() << "a 64-bit plain fill";
    }
    catch (int status)
    {
        EXPECT_EQ(status, 400);
    }
    // Only "mail" is left: neither failed insert added a row.
    EXPECT_EQ(Norvander::Sql::Rows(database.get(), "select id from pools").size(), 1u);
}

const Engine engines[] = {DatabaseTest::sqlite, DatabaseTest::postgresql, DatabaseTest::mariadb};

// The generator names each instance after its engine instead of by index. GoogleTest needs these
// names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, FormFrame, testing::ValuesIn(engines),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
