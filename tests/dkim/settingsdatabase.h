/*
 * Gives tests a real SQLite settings database to load DKIM keys from. SetUp builds a
 * configuration, creates the tables and opens a connection; a test then stores rows and calls
 * load() to make a Settings object from them. The helpers share that one connection, so they work
 * only after SetUp has run.
 */
#pragma once
// A SQLite settings database with the schema's tables, rows of dkim_keys and dkim_patterns, and the log lines.
#include "config/helpers.h"
#include "database/lines.h"
#include "database/tables.h"
#include "dkim/settings.h"
#include "mail/probe.h"
#include "sql/connection.h"
#include "sql/statement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DkimTest
{

inline const std::string &pem()
{
    static const std::string text = MailTest::slurp(KESTROM_VECTORS_DIR "/dkimpy-testdata/test.private");
    return text;
}

class SettingsDatabase : public testing::Test
{
protected:
    void SetUp() override
    {
        // The order is fixed: the configuration says where the database is, and the tables are
        // created before the connection for the tests is opened.
        config = build();
        Database::Tables(config->database()).create();
        db = std::make_unique<Norvander::Sql::Connection>(config->database().dsn());
    }

    /// A row with every column as text, NULL where the pointer is null; unnamed columns keep their defaults.
    void key(const std::vector<std::pair<const char *, const char *>> &columns)
    {
        std::string names, marks;
        for (const auto &[name, value] : columns)
        {
            names += std::string(names.empty() ? "" : ", ") + name;
            // A null value is written into the SQL itself, so the question marks match the values
            // bound below: id "1" with null headers gives "(?, null)" and one bound value.
            marks += std::string(marks.empty() ? "" : ", ") + (value ? "?" : "null");
        }
        Norvander::Sql::Statement statement(db.get(), "insert into dkim_keys (" + names + ") values (" + marks + ")");
        for (const auto &[name, value] : columns)
            if (value) statement << value;
        // A fatal assertion in a helper ends the helper only; the calling test is marked as failed
        // but runs on.
        ASSERT_TRUE(statement.execute()) << names;
    }

    /// An enforced, enabled key of `privatekey` (the test key when null); `more` adds or replaces columns.
    void key(int id, const char *domain, std::vector<std::pair<const char *, const char *>> more = {},
             const char *privatekey = nullptr)
    {
        // The columns hold bare pointers into these two strings, which therefore have to live
        // until the insert at the end.
        std::string number = std::to_string(id), selector = "s" + number;
        std::vector<std::pair<const char *, const char *>> columns = {
            {"id", number.c_str()},
            {"domain", domain},
            {"selector", selector.c_str()},
            {"privatekey", privatekey ? privatekey : pem().c_str()},
            {"enforce", "1"}};
        for (const auto &[name, value] : more)
        {
            // A column already in the list is replaced in place, so it is not named twice in the
            // insert.
            auto at = std::find_if(columns.begin(), columns.end(),
                                   [name = name](const auto &column) { return strcmp(column.first, name) == 0; });
            if (at == columns.end())
                columns.emplace_back(name, value);
            else
                at->second = value;
        }
        key(columns);
    }

    void exec(const std::string &text) { ASSERT_TRUE(Norvander::Sql::Statement(db.get(), text).execute()) << text; }

    void pattern(int key, const char *sign, const char *type)
    {
        Norvander::Sql::Statement statement(db.get(),
                                            "insert into dkim_patterns (key_id, sign, type) values (?, ?, ?)");
        statement << std::to_string(key) << sign << type;
        ASSERT_TRUE(statement.execute());
    }

    std::shared_ptr<const DKIM::Settings> load(const std::shared_ptr<const DKIM::Settings> &current = nullptr)
    {
        return std::make_shared<const DKIM::Settings>(*db, current);
    }

    // Members are destroyed in reverse order, so the connection closes before the configuration
    // and its build go.
    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    std::unique_ptr<Norvander::Sql::Connection> db;
    DatabaseTest::Lines lines;
};

} // namespace DkimTest
