// The console's views of settings rows, over the real statements on a SQLite settings
// database, compared as whole JSON texts.
#include "config/helpers.h"

#include "config/database.h"
#include "config/file.h"
#include "database/json.h"
#include "database/queries.h"
#include "database/tables.h"
#include "local/deliveryqueries.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"
#include "web/console/rowviews.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using Norvander::Sql::BigInteger;
using Norvander::Sql::Rows;
using Norvander::Sql::Statement;

namespace
{

// Fixture over a settings database built for the running test. The expected ids start at 1 in each
// test, so they follow the order of the inserted rows.
class RowViews : public testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the data source name comes from the built file, and the statements of
        // the tests need the tables that create() makes.
        file = build();
        Database::Tables tables(file->database());
        ASSERT_TRUE(tables.create());
        db = std::make_unique<Norvander::Sql::Connection>(file->database().dsn());
    }

    // ASSERT_TRUE needs a function that returns void. A failure leaves exec alone, so the test
    // itself goes on with whatever rows are there.
    void exec(const char *text) { ASSERT_TRUE(Statement(db.get(), text).execute()) << text; }

    /// The rows of a statement bound to one server, or to the server and a time.
    Rows select(const char *text, int server)
    {
        // One placeholder is filled. The query of paused rows takes a second value and is
        // therefore bound in its own test.
        Statement statement(db.get(), text);
        statement << server;
        return Rows(statement);
    }

    /// The text of the view, beside the expected JSON's text made by the same library.
    static void same(const Norvander::JSON::Value &view, const char *expected)
    {
        // Parsing the literal and writing it again drops its line breaks and indentation, so the
        // expected JSON can be laid out freely. The assertion stops on a literal that does not
        // parse, before the texts are compared.
        auto parsed = Norvander::JSON::parse(expected);
        ASSERT_NE(parsed.object(), nullptr) << expected;
        EXPECT_EQ(view.str(), parsed.str());
    }

    // Members are destroyed in reverse order: the connection goes before the settings file, and
    // the file before its builder.
    ConfigTest::Build build;
    std::unique_ptr<Config::File> file;
    std::unique_ptr<Norvander::Sql::Connection> db;
};

TEST_F(RowViews, ErrorsOfThisServerAndTheClusterWithTheirFlags)
{
    // enabled: SQLite keeps a text that is no number as it was posted, "00" becomes 0
    exec("insert into errors (server, pool_id, localip, domain, tag, code, extended, description, occurrences, "
         "enabled) values (0, 7, '192.0.2.1', 'example.com', '', 4, '4.7.1', 'busy', 3, 0), "
         "(3, -1, '', '', 'news', 5, '', '', 0, ''), (0, -1, '', '', '', 5, '', '', 0, '00'), "
         "(3, -1, '', '', '', 5, '', '', 0, 1), (3, -1, '', '', '', 5, '', '', 0, 'yes'), "
         "(5, -1, '', 'other.test', '', 5, '', '', 0, 1)");
    // Server 3 gets its own rows and those of server 0, which the view marks as "cluster"; row 6
    // belongs to server 5 and is left out. Of the odd values of enabled, '' and '00' read as false
    // and 'yes' as true.
    same(Web::ErrorsData(select(Database::q_select_errors, 3)), R"([
        {"id": 1, "cluster": true, "pool_id": 7, "localip": "192.0.2.1", "domain": "example.com", "tag": "",
         "code": 4, "extended": "4.7.1", "description": "busy", "occurrences": 3, "enabled": false},
        {"id": 2, "cluster": false, "pool_id": -1, "localip": "", "domain": "", "tag": "news",
         "code": 5, "extended": "", "description": "", "occurrences": 0, "enabled": false},
        {"id": 3, "cluster": true, "pool_id": -1, "localip": "", "domain": "", "tag": "",
         "code": 5, "extended": "", "description": "", "occurrences": 0, "enabled": false},
        {"id": 4, "cluster": false, "pool_id": -1, "localip": "", "domain": "", "tag": "",
         "code": 5, "extended": "", "description": "", "occurrences": 0, "enabled": true},
        {"id": 5, "cluster": false, "pool_id": -1, "localip": "", "domain": "", "tag": "",
         "code": 5, "extended": "", "description": "", "occurrences": 0, "enabled": true}])");

    // Here the helper's number is bound as the row's id, not as a server: row 6 of server 5 is
    // found. ErrorData gives one object where ErrorsData gives an array.
    Rows one = select(Database::q_select_error, 6);
    ASSERT_EQ(one.size(), 1u);
    same(Web::ErrorData(*one.begin()), R"({"id": 6, "cluster": false, "pool_id": -1, "localip": "",
        "domain": "other.test", "tag": "", "code": 5, "extended": "", "description": "", "occurrences": 0,
        "enabled": true})");
    // Server 9 has no rows of its own, so just the two cluster rows remain, still with their own
    // ids 1 and 3.
    same(Web::ErrorsData(select(Database::q_select_errors, 9)), R"([
        {"id": 1, "cluster": true, "pool_id": 7, "localip": "192.0.2.1", "domain": "example.com", "tag": "",
         "code": 4, "extended": "4.7.1", "description": "busy", "occurrences": 3, "enabled": false},
        {"id": 3, "cluster": true, "pool_id": -1, "localip": "", "domain": "", "tag": "",
         "code": 5, "extended": "", "description": "", "occurrences": 0, "enabled": false}])");
}

TEST_F(RowViews, SuppressionsExternalMtasAndSubscriptions)
{
    // The code 'x' is no number and shows as 0 in the view. Unlike the errors view, this one gives
    // enabled as the text "1" or "0", not as a boolean.
    exec("insert into suppressions (value, code, extended, description, enabled) values "
         "('user@example.com', 550, '5.1.1', 'gone', 1), ('example.org', 'x', '', '', 0)");
    same(Web::SuppressionsData(Rows(db.get(), Database::q_select_suppressions)), R"([
        {"id": 1, "value": "user@example.com", "code": 550, "extended": "5.1.1", "description": "gone",
         "enabled": "1"},
        {"id": 2, "value": "example.org", "code": 0, "extended": "", "description": "", "enabled": "0"}])");

    // One row for server 3, one for the cluster and one for server 4; the last must not show when
    // server 3 asks.
    exec("insert into external_mtas (ip, bind_ip, connect_ip, connect_port, protocol, server, enabled) values "
         "('198.51.100.1', '192.0.2.1', 'relay.test', 2525, 'smtp', 3, 1), "
         "('198.51.100.2', '192.0.2.1', '', 0, 'socks', 0, 0), ('198.51.100.3', '', '', 25, 'smtp', 4, 1)");
    same(Web::ExternalMtasData(select(Database::q_select_external_mtas, 3)), R"([
        {"id": 1, "ip": "198.51.100.1", "bind_ip": "192.0.2.1", "connect_ip": "relay.test", "connect_port": 2525,
         "protocol": "smtp", "cluster": false, "enabled": "1"},
        {"id": 2, "ip": "198.51.100.2", "bind_ip": "192.0.2.1", "connect_ip": "", "connect_port": 0,
         "protocol": "socks", "cluster": true, "enabled": "0"}])");

    // The stored subscription with its endpoint stays out of the view, which gives the id, name
    // and creation time. That time, 4102444800, does not fit a signed 32-bit integer and is shown
    // as text.
    exec("insert into notification_subscriptions (name, subscription, created) values "
         "('laptop', '{\"endpoint\": \"https://push.test/1\"}', 4102444800)");
    same(Web::SubscriptionsData(Rows(db.get(), Database::q_select_notification_subscriptions)),
         R"([{"id": 1, "name": "laptop", "created": "4102444800"}])");

    // Without rows the views must give an empty array, not null.
    for (const char *table : {"suppressions", "external_mtas", "notification_subscriptions"})
        exec((std::string("delete from ") + table).c_str());
    same(Web::SuppressionsData(Rows(db.get(), Database::q_select_suppressions)), "[]");
    same(Web::ExternalMtasData(select(Database::q_select_external_mtas, 3)), "[]");
    same(Web::SubscriptionsData(Rows(db.get(), Database::q_select_notification_subscriptions)), "[]");
}

TEST_F(RowViews, PausesTellPoolsFromAddresses)
{
    // The last two rows must drop out of the result: '7' expired at 100, long before the time
    // bound below, and '8' belongs to server 4. An expire of 0 means no end, so such rows stay.
    exec("insert into paused (localip, target, tag, server, expire) values "
         "('12', 'example.com', '', 0, 0), ('012', '', 'news', 3, 4102444800), "
         "('192.0.2.1', 'gmail.test', 't', 3, 0), ('', '', '', 0, 0), ('2147483648', '', '', 0, 0), "
         "('-1', '', '', 0, 0), ('0', '', '', 0, 0), ('7', '', '', 3, 100), ('8', '', '', 4, 0)");
    // "from" becomes a number just for a plain decimal text within a signed 32-bit integer: '12'
    // gives 12 and '0' gives 0. '012', '-1' and '2147483648', one past the largest value, stay
    // texts, as addresses do. Empty texts become null.
    Statement statement(db.get(), Database::q_select_paused);
    statement << 3 << BigInteger(2000000000);
    // "from" and "to" take the places of the local IP and the target
    same(Web::PausedData(Rows(statement)), R"([
        {"id": 1, "from": 12, "to": "example.com", "tag": null, "cluster": true, "expire": "0"},
        {"id": 2, "from": "012", "to": null, "tag": "news", "cluster": false, "expire": "4102444800"},
        {"id": 3, "from": "192.0.2.1", "to": "gmail.test", "tag": "t", "cluster": false, "expire": "0"},
        {"id": 4, "from": null, "to": null, "tag": null, "cluster": true, "expire": "0"},
        {"id": 5, "from": "2147483648", "to": null, "tag": null, "cluster": true, "expire": "0"},
        {"id": 6, "from": "-1", "to": null, "tag": null, "cluster": true, "expire": "0"},
        {"id": 7, "from": 0, "to": null, "tag": null, "cluster": true, "expire": "0"}])");
    exec("delete from paused");
    Statement none(db.get(), Database::q_select_paused);
    none << 3 << BigInteger(0);
    same(Web::PausedData(Rows(none)), "[]");
}

TEST_F(RowViews, PlainRowsForPoolsAndTokens)
{
    // These queries have no view of their own: Database::Json writes the columns under their
    // names. The empty texts of the second pool stay "" here, while the pauses view turns them
    // into null.
    exec("insert into pools (name, description) values ('mail', 'first'), ('', '')");
    exec("insert into pool_ips (pool_id, localip) values (1, '192.0.2.1'), (2, '2001:db8::1')");
    exec("insert into rest_tokens (name, token, enabled) values ('script', 'ab12', 1)");
    same(Database::Json(Rows(db.get(), Database::q_select_pools)),
         R"([{"id": 1, "name": "mail", "description": "first"}, {"id": 2, "name": "", "description": ""}])");
    same(Database::Json(Rows(db.get(), Database::q_select_pools_ips)),
         R"([{"id": 1, "pool_id": 1, "localip": "192.0.2.1"}, {"id": 2, "pool_id": 2, "localip": "2001:db8::1"}])");
    // The query names its columns, so the stored token 'ab12' does not reach the result.
    same(Database::Json(Rows(db.get(), Database::q_select_rest_token_names)),
         R"([{"id": 1, "name": "script", "enabled": "1"}])");
    exec("delete from pools");
    same(Database::Json(Rows(db.get(), Database::q_select_pools)), "[]");
}

} // namespace
