#pragma once
// A SQLite settings file with the tables of the settings schema, filled row by row
// by the tests, and the response rules loaded from it.
#include "config/helpers.h"
#include "database/rows.h"

#include "config/file.h"
#include "database/tables.h"
#include "email/nextattempt.h"
#include "foundation/json/value.h"
#include "responses/action.h"
#include "responses/matches.h"
#include "responses/pattern.h"
#include "responses/settings.h"
#include "result/base.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ResponsesTest
{

using Norvander::JSON::parse;
using Norvander::JSON::Value;

/// One response_patterns row; null texts are NULL cells.
struct PatternRow
{
    unsigned id;
    const char *pattern = "";
    const char *type = "substr";
    const char *priority = "0";
    const char *final = "0";
    const char *localip = "";
    const char *pool = "-1";
    const char *domain = "";
};

class Rules : public testing::Test
{
protected:
    void SetUp() override
    {
        config = build({"--server-id=7"});
        Database::Tables tables(config->database());
        if (!tables.repair())
        {
            std::ostringstream failed;
            tables.dumperrors(failed);
            FAIL() << "tables not made:\n" << failed.str();
        }
        db = std::make_unique<Norvander::Sql::Connection>(config->database().dsn());
    }

    /// One statement with "?" placeholders, each filled with a text or NULL.
    void exec(const std::string &text, const std::vector<const char *> &values = {})
    {
        std::string query;
        size_t next = 0;
        for (char c : text)
        {
            if (c == '?' && next < values.size() && values[next++] == nullptr)
                query += "null";
            else
                query += c;
        }
        Norvander::Sql::Statement statement(db.get(), query);
        for (const char *value : values)
            if (value != nullptr) statement << value;
        ASSERT_TRUE(statement.execute()) << text;
    }

    void action(unsigned id, const char *keyword, const char *value, const char *name = "")
    {
        exec("insert into response_actions (id, name, action, value) values (?, ?, ?, ?)",
             {std::to_string(id).c_str(), name, keyword, value});
    }

    void pattern(const PatternRow &row)
    {
        exec("insert into response_patterns (id, domain, pool_id, localip, pattern, name, type, priority, final) "
             "values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {std::to_string(row.id).c_str(), row.domain, row.pool, row.localip, row.pattern, "", row.type,
              row.priority, row.final});
    }

    void link(unsigned pattern, unsigned action, int priority = 0)
    {
        exec("insert into response_patterns_actions (pattern_id, action_id, priority) values (?, ?, ?)",
             {std::to_string(pattern).c_str(), std::to_string(action).c_str(), std::to_string(priority).c_str()});
    }

    /// No rules at all.
    void clear()
    {
        for (const char *table : {"response_patterns_actions", "response_patterns", "response_actions"})
            exec(std::string("delete from ") + table);
    }

    std::shared_ptr<const Responses::Settings> load() { return std::make_shared<const Responses::Settings>(db.get()); }

    /// The rows of a query, their fields joined by "|".
    std::vector<std::string> rows(const std::string &query) { return DatabaseTest::rows(db.get(), query); }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    std::unique_ptr<Norvander::Sql::Connection> db;
};

/// What a domain group's list does with one answer: every matching pattern in order, up to the first final one.
inline std::shared_ptr<Responses::Matches> walk(const Responses::Settings &settings,
                                                const Norvander::Dns::IpAddress &local, const char *text, int pool = -1)
{
    auto matches = std::make_shared<Responses::Matches>();
    for (const auto &pattern : settings.patterns())
    {
        if (!pattern->match(local, text, pool)) continue;
        matches->add(pattern);
        if (pattern->final()) break;
    }
    return matches;
}

inline std::vector<unsigned> ids(const Responses::Matches &matches)
{
    std::vector<unsigned> result;
    for (const auto &pattern : matches.patterns())
        result.push_back(pattern->id());
    return result;
}

inline std::string text(const Value &value)
{
    return value.type() == fjson_type_null ? "null" : value.str();
}

/// A message record, its next attempt and a failure, as a walk over them leaves them.
struct Subject
{
    explicit Subject(const char *record = "{\"recipient\": \"user@example.com\"}",
                     const char *failure = "{\"time\": \"2026-12-27 10:00:00\", \"from\": \"192.0.2.1\", "
                                           "\"to\": \"198.51.100.7\", \"code\": 550}")
        : message(parse(record)), next(message), result(parse(failure))
    {
    }

    /// The five-argument walk: the failure's own JSON is the result.
    void apply(const Responses::Matches &matches, Database::Saver *saver = nullptr)
    {
        Value json = result;
        matches.apply(saver, result, next, message, json);
    }
    /// The four-argument walk of a message that inherits the failure.
    void inherit(const Responses::Matches &matches, Database::Saver *saver = nullptr)
    {
        matches.apply(saver, result, next, message);
    }

    Value message;
    Email::NextAttempt next;
    Result::Base result;
};

} // namespace ResponsesTest
