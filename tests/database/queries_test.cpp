// The console's statements on pools, pool IPs, MTA names, external MTAs, pauses, forced
// errors, suppressions and REST tokens, each run once on every engine, so that an
// engine that refuses one fails here and not behind a console route.
#include "config/helpers.h"
#include "database/engines.h"
#include "database/rows.h"

#include "config/file.h"
#include "database/queries.h"
#include "database/tables.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

using DatabaseTest::Engine;
using Norvander::Sql::BigInteger;

namespace
{

using Fill = std::variant<const char *, int, BigInteger>;

struct Case
{
    const char *name;
    const char *text;
    std::vector<Fill> fills;
    /// What shows the effect; null: the statement's own rows.
    const char *check;
    std::vector<std::string> expected;
};

const char *pools = "select id, name, description from pools order by id";
const char *poolIps = "select id, pool_id, localip from pool_ips order by id";
const char *names = "select ip, name from mtanames order by id";
const char *external = "select id, ip, bind_ip, connect_ip, connect_port, protocol, server, enabled from external_mtas";
const char *paused = "select id, localip, target, tag, server, expire from paused order by id";
const char *errors =
    "select id, server, pool_id, localip, domain, tag, code, extended, description, occurrences, enabled from errors "
    "order by id";
const char *suppressions = "select id, value, code, extended, description, enabled from suppressions order by id";
const char *tokens = "select id, name, token, enabled from rest_tokens order by id";

// In order: each case sees the rows the ones before it left.
const Case cases[] = {
    {"q_insert_pool", Database::q_insert_pool, {"mail", "first"}, pools, {"1|mail|first"}},
    {"q_insert_pool", Database::q_insert_pool, {"bulk", ""}, pools, {"1|mail|first", "2|bulk|"}},
    {"q_update_pool", Database::q_update_pool, {"second", 2}, pools, {"1|mail|first", "2|bulk|second"}},
    {"q_select_pool", Database::q_select_pool, {1}, nullptr, {"1|mail|first"}},
    {"q_select_pool_name", Database::q_select_pool_name, {"bulk"}, nullptr, {"2|bulk|second"}},
    {"q_select_pool_name", Database::q_select_pool_name, {""}, nullptr, {}},
    {"q_delete_pool", Database::q_delete_pool, {2}, pools, {"1|mail|first"}},

    {"q_insert_pool_ip", Database::q_insert_pool_ip, {1, "192.0.2.1"}, poolIps, {"1|1|192.0.2.1"}},
    {"q_insert_pool_ip", Database::q_insert_pool_ip, {1, "192.0.2.2"}, nullptr, {}},
    {"q_insert_pool_ip", Database::q_insert_pool_ip, {2, "2001:db8::1"}, nullptr, {}},
    {"q_select_pool_ip", Database::q_select_pool_ip, {"192.0.2.2"}, nullptr, {"2|1|192.0.2.2"}},
    {"q_select_pools_ips",
     Database::q_select_pools_ips,
     {},
     nullptr,
     {"1|1|192.0.2.1", "2|1|192.0.2.2", "3|2|2001:db8::1"}},
    {"q_update_pool_ip",
     Database::q_update_pool_ip,
     {2, "192.0.2.2", 2},
     poolIps,
     {"1|1|192.0.2.1", "2|2|192.0.2.2", "3|2|2001:db8::1"}},
    {"q_delete_pool_ip_localip",
     Database::q_delete_pool_ip_localip,
     {2, "192.0.2.2"},
     poolIps,
     {"1|1|192.0.2.1", "3|2|2001:db8::1"}},
    {"q_delete_pool_ip", Database::q_delete_pool_ip, {1}, poolIps, {"3|2|2001:db8::1"}},
    {"q_delete_pool_ips", Database::q_delete_pool_ips, {2}, poolIps, {}},

    {"q_insert_mta_name",
     Database::q_insert_mta_name,
     {"192.0.2.1", "mx.example.test"},
     names,
     {"192.0.2.1|mx.example.test"}},
    {"q_delete_mta_name", Database::q_delete_mta_name, {"192.0.2.1"}, names, {}},

    {"q_insert_external_mta",
     Database::q_insert_external_mta,
     {"198.51.100.1", "192.0.2.1", "relay.example.test", 2525, "smtp", 3, 1},
     external,
     {"1|198.51.100.1|192.0.2.1|relay.example.test|2525|smtp|3|1"}},
    {"q_update_external_mta",
     Database::q_update_external_mta,
     {"198.51.100.0/24", "192.0.2.2", "", 0, "socks", 0, 0, 1},
     external,
     {"1|198.51.100.0/24|192.0.2.2||0|socks|0|0"}},
    {"q_delete_external_mta", Database::q_delete_external_mta, {1}, external, {}},

    {"q_insert_paused",
     Database::q_insert_paused,
     {"12", "example.com", "", 0, BigInteger(4102444800)},
     paused,
     {"1|12|example.com||0|4102444800"}},
    {"q_insert_paused", Database::q_insert_paused, {"192.0.2.1", "", "news", 3, BigInteger(0)}, nullptr, {}},
    {"q_delete_paused_localip_target",
     Database::q_delete_paused_localip_target,
     {"192.0.2.1", "", "news", 3},
     paused,
     {"1|12|example.com||0|4102444800"}},
    {"q_delete_paused", Database::q_delete_paused, {1}, paused, {}},

    {"q_insert_error",
     Database::q_insert_error,
     {7, "192.0.2.1", "example.com", "t", 4, "4.7.1", "busy", 0, 1},
     errors,
     {"1|0|7|192.0.2.1|example.com|t|4|4.7.1|busy|0|1"}},
    {"occurrences counted", "update errors set occurrences = 5", {}, nullptr, {}},
    {"q_update_error",
     Database::q_update_error,
     {-1, "", "example.org", "", 5, "5.7.1", "no", 3, 0, 1},
     errors,
     {"1|3|-1||example.org||5|5.7.1|no|0|0"}},
    {"q_select_error", Database::q_select_error, {1}, nullptr, {"1|3|-1||example.org||5|5.7.1|no|0|0"}},
    {"q_delete_error_combination leaves disabled rules",
     Database::q_delete_error_combination,
     {-1, "", "example.org", "", 3},
     errors,
     {"1|3|-1||example.org||5|5.7.1|no|0|0"}},
    {"q_insert_error", Database::q_insert_error, {-1, "", "example.org", "", 5, "", "", 3, 1}, nullptr, {}},
    {"q_delete_error_combination",
     Database::q_delete_error_combination,
     {-1, "", "example.org", "", 3},
     errors,
     {"1|3|-1||example.org||5|5.7.1|no|0|0"}},
    {"q_delete_error", Database::q_delete_error, {1}, errors, {}},

    {"q_insert_suppression",
     Database::q_insert_suppression,
     {"user@example.com", 550, "5.1.1", "gone", 1},
     suppressions,
     {"1|user@example.com|550|5.1.1|gone|1"}},
    {"q_update_suppression",
     Database::q_update_suppression,
     {"example.com", 0, "", "domain", 0, 1},
     suppressions,
     {"1|example.com|0||domain|0"}},
    {"q_delete_suppression_value", Database::q_delete_suppression_value, {"example.com"}, suppressions, {}},
    {"q_insert_suppression", Database::q_insert_suppression, {"x@example.com", 550, "", "", 1}, nullptr, {}},
    {"q_delete_suppression", Database::q_delete_suppression, {2}, suppressions, {}},

    {"q_insert_rest_token",
     Database::q_insert_rest_token,
     {"script", 1, "9f86d081884c7d65"},
     tokens,
     {"1|script|9f86d081884c7d65|1"}},
    {"q_select_rest_token_names", Database::q_select_rest_token_names, {}, nullptr, {"1|script|1"}},
    {"q_update_rest_token", Database::q_update_rest_token, {"cron", 0, 1}, tokens, {"1|cron|9f86d081884c7d65|0"}},
    {"q_delete_rest_token", Database::q_delete_rest_token, {1}, tokens, {}},
};

class QueriesTest : public testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        std::string error;
        auto address = DatabaseTest::address(GetParam(), "queries-", error);
        ASSERT_EQ(error, "");
        file = build({"--database=" + address});
        db = std::make_unique<Norvander::Sql::Connection>(file->database().dsn());
        // made afresh, so that every engine counts ids from 1
        for (const char *table :
             {"pools", "pool_ips", "mtanames", "external_mtas", "paused", "errors", "suppressions", "rest_tokens"})
            ASSERT_TRUE(db->drop(Norvander::Sql::Table(table)));
        Database::Tables tables(file->database());
        ASSERT_TRUE(tables.repair());
    }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> file;
    std::unique_ptr<Norvander::Sql::Connection> db;
};

TEST_P(QueriesTest, EachStatementDoesWhatItsNameSays)
{
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        Norvander::Sql::Statement statement(db.get(), c.text);
        for (const auto &fill : c.fills)
            std::visit([&](const auto &value) { statement << value; }, fill);
        ASSERT_TRUE(statement.valid()) << statement.text();
        std::vector<std::string> rows;
        if (c.check == nullptr && std::string(c.text).starts_with("select"))
            rows = DatabaseTest::rows(Norvander::Sql::Rows(statement));
        else
        {
            ASSERT_TRUE(statement.execute()) << statement.text();
            if (c.check) rows = DatabaseTest::rows(db.get(), c.check);
        }
        EXPECT_EQ(rows, c.expected);
    }
}

const Engine engines[] = {DatabaseTest::sqlite, DatabaseTest::postgresql, DatabaseTest::mariadb};

INSTANTIATE_TEST_SUITE_P(Engines, QueriesTest, testing::ValuesIn(engines),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
