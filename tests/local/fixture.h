#pragma once
// A settings database with the tables of every group, for the group tests: a
// SQLite file or the private PostgreSQL, emptied of the rows of these groups
// before each test, and the log lines written while the test runs.
#include "config/helpers.h"
#include "database/engines.h"
#include "database/lines.h"

#include "database/tables.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace LocalTest
{

class Settings : public testing::TestWithParam<DatabaseTest::Engine>
{
protected:
    void SetUp() override
    {
        std::string address;
        if (const auto *server = GetParam().server())
        {
            ASSERT_EQ(server->error, "") << "the " << GetParam().name << " server did not start";
            address = server->address;
        }
        else
            address = "sqlite://" + build.dir().path("settings.sqlite");
        config = build({"--database=" + address, "--server-id=7"});
        Database::Tables(config->database()).create();
        db = std::make_unique<Norvander::Sql::Connection>(config->database().dsn());
        for (const char *table : {"suppressions", "rest_tokens", "mtanames", "dns", "locals", "external_mtas", "vapid",
                                  "notification_subscriptions"})
            exec(std::string("delete from ") + table);
    }

    bool sqlite() const { return GetParam().server() == nullptr; }

    void exec(const std::string &text) { ASSERT_TRUE(Norvander::Sql::Statement(db.get(), text).execute()) << text; }

    /// One row of texts, NULL where the pointer is null.
    void insert(const std::string &table, const std::string &columns, const std::vector<const char *> &values)
    {
        std::string text = "insert into " + table + " (" + columns + ") values (";
        for (size_t i = 0; i < values.size(); ++i)
            text += std::string(i ? ", " : "") + (values[i] ? "?" : "null");
        Norvander::Sql::Statement statement(db.get(), text + ")");
        for (const char *value : values)
            if (value) statement << value;
        ASSERT_TRUE(statement.execute()) << text << " " << (values.empty() ? "" : values[0]);
    }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    std::unique_ptr<Norvander::Sql::Connection> db;
    DatabaseTest::Lines lines;
};

inline const DatabaseTest::Engine engines[] = {DatabaseTest::sqlite, DatabaseTest::postgresql};

inline std::string name(const testing::TestParamInfo<DatabaseTest::Engine> &info)
{
    return info.param.name;
}

} // namespace LocalTest
