// The console's views of the simple settings tables, over HTTP with a bearer token, on
// the application's SQLite settings: answers compared as whole JSON, the variables of
// /error, /pool and /poolips, and 500 on every view while the database is gone; the workers' kept connections, which
// see what others write to the file and a file put in its place.
#include "console.h"

#include "config/database.h"
#include "config/file.h"
#include "foundation/json/value.h"
#include "web/console/server.h"

#include "sql/connection.h"
#include "sql/statement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using ConsoleTest::Console;
using ConsoleTest::Reply;

// There is no line end, as this is a single header line. The token itself contains a blank:
// everything after "Bearer " has to match the text that SetUp registers.
constexpr const char *bearer = "Authorization: Bearer views token";

// Each test asks the one shared console over HTTP and compares whole answers. The header given to
// the Bearer base is what identifies the requests, so it must agree with the token made in SetUp.
class Views : public testing::Test, protected ConsoleTest::Bearer
{
protected:
    Views() : Bearer(bearer) {}

    // Runs before each test. The console and its database outlive a single test, so the tables are
    // emptied here; the expected answers also count on the first row inserted getting id 1.
    void SetUp() override
    {
        console.tokens();
        console.token("views", "views token");
        for (const char *table : {"errors", "paused", "suppressions", "external_mtas", "pools", "pool_ips", "vapid",
                                  "notification_subscriptions"})
            console.clear(table);
    }

    Console &console = Console::get();
};

// The fixture's server id is 7.
TEST_F(Views, ErrorsOfThisServerAndOfTheCluster)
{
    // A list without rows is an empty array with a success status, not a 404.
    same("/errors", "[]");
    // The rows get the ids 1 to 6. Server 0 stands for the whole cluster, 7 is this server and 9
    // another one, whose rule 6 the list leaves out. The enabled column is filled with different
    // spellings: 0, an empty text and '00' read as false, 1 and 'yes' as true.
    console.exec("insert into errors (server, pool_id, localip, domain, tag, code, extended, description, "
                 "occurrences, enabled) values (0, 7, '192.0.2.1', 'example.com', '', 4, '4.7.1', 'busy', 3, 0), "
                 "(7, -1, '', '', 'news', 5, '', '', 0, ''), (0, -1, '', '', '', 5, '', '', 0, '00'), "
                 "(7, -1, '', '', '', 5, '', '', 0, 1), (7, -1, '', '', '', 5, '', '', 0, 'yes'), "
                 "(9, -1, '', 'other.test', '', 5, '', '', 0, 1)");
    same("/errors", R"([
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
    // by id also another server's rule
    same("/error?id=6", R"({"id": 6, "cluster": false, "pool_id": -1, "localip": "", "domain": "other.test",
        "tag": "", "code": 5, "extended": "", "description": "", "occurrences": 0, "enabled": true})");
    // A missing, empty, unreadable, zero or unknown id gives the same 404. This differs from
    // /pool, which answers 400 when it has nothing to look up.
    for (const char *missing : {"/error", "/error?id=", "/error?id=abc", "/error?id=0", "/error?id=99"})
        empty(missing, 404);
}

TEST_F(Views, PausesOfThisServerThatHaveNotRunOut)
{
    same("/paused", "[]");
    // Of the ids 1 to 9 the answer lacks 5, whose expiry of 100 is long past, and 6, which belongs
    // to server 9. An expiry of 0 never runs out. '12' and '0' come back as numbers; '012' has a
    // leading zero, 2147483648 is one above the largest int and '-1' is negative, so these stay
    // text. Empty columns become null.
    console.exec("insert into paused (localip, target, tag, server, expire) values "
                 "('12', 'example.com', '', 0, 0), ('012', '', 'news', 7, 4102444800), "
                 "('192.0.2.1', 'gmail.test', 't', 7, 0), ('', '', '', 0, 0), ('7', '', '', 7, 100), "
                 "('8', '', '', 9, 0), ('2147483648', '', '', 0, 0), ('-1', '', '', 0, 0), ('0', '', '', 0, 0)");
    // "from" and "to" take the places of the local IP and the target; a pool is the plain decimal of an int
    same("/paused", R"([
        {"id": 1, "from": 12, "to": "example.com", "tag": null, "cluster": true, "expire": "0"},
        {"id": 2, "from": "012", "to": null, "tag": "news", "cluster": false, "expire": "4102444800"},
        {"id": 3, "from": "192.0.2.1", "to": "gmail.test", "tag": "t", "cluster": false, "expire": "0"},
        {"id": 4, "from": null, "to": null, "tag": null, "cluster": true, "expire": "0"},
        {"id": 7, "from": "2147483648", "to": null, "tag": null, "cluster": true, "expire": "0"},
        {"id": 8, "from": "-1", "to": null, "tag": null, "cluster": true, "expire": "0"},
        {"id": 9, "from": 0, "to": null, "tag": null, "cluster": true, "expire": "0"}])");
}

TEST_F(Views, SuppressionsExternalMtasTokensKeysAndSubscriptions)
{
    for (const char *path : {"/suppressions", "/externalmtas", "/subscriptions"})
        same(path, "[]");
    // This view answers with one object instead of a list, so having no row is a 404 here.
    empty("/vapid", 404);
    // The code 'x' is not a number and is answered as 0. The enabled column comes out as the text
    // "1" or "0" in this view, where /errors gives a boolean.
    console.exec("insert into suppressions (value, code, extended, description, enabled) values "
                 "('user@example.com', 550, '5.1.1', 'gone', 1), ('example.org', 'x', '', '', 0)");
    same("/suppressions", R"([
        {"id": 1, "value": "user@example.com", "code": 550, "extended": "5.1.1", "description": "gone",
         "enabled": "1"},
        {"id": 2, "value": "example.org", "code": 0, "extended": "", "description": "", "enabled": "0"}])");
    // The third row belongs to server 9 and must not appear. The second has server 0 and is marked
    // as the cluster's.
    console.exec("insert into external_mtas (ip, bind_ip, connect_ip, connect_port, protocol, server, enabled) "
                 "values ('198.51.100.1', '192.0.2.1', 'relay.test', 2525, 'smtp', 7, 1), "
                 "('198.51.100.2', '192.0.2.1', '', 0, 'socks', 0, 0), ('198.51.100.3', '', '', 25, 'smtp', 9, 1)");
    same("/externalmtas", R"([
        {"id": 1, "ip": "198.51.100.1", "bind_ip": "192.0.2.1", "connect_ip": "relay.test", "connect_port": 2525,
         "protocol": "smtp", "cluster": false, "enabled": "1"},
        {"id": 2, "ip": "198.51.100.2", "bind_ip": "192.0.2.1", "connect_ip": "", "connect_port": 0,
         "protocol": "socks", "cluster": true, "enabled": "0"}])");
    // With two rows the first one is answered, and its private key is not part of the answer.
    console.exec("insert into vapid (public, private, subject) values ('BPublic', 'private key', 'mailto:a@b.test'), "
                 "('second', 'x', 'y')");
    same("/vapid", R"({"public": "BPublic", "subject": "mailto:a@b.test"})");
    // The stored subscription is left out of the answer, endpoint and keys included. The creation
    // time is sent as text.
    console.exec("insert into notification_subscriptions (name, subscription, created) values "
                 "('laptop', '{\"endpoint\": \"https://push.test/1\", \"keys\": {}}', 4102444800)");
    same("/subscriptions", R"([{"id": 1, "name": "laptop", "created": "4102444800"}])");
    // only the token's name and state: the stored text is its hash, and stays in the database
    auto tokens = get("/resttokens");
    EXPECT_EQ(tokens.status, 200);
    auto listed = Norvander::JSON::parse(tokens.body.c_str(), tokens.body.size());
    // The size is asserted, not just expected, because the lines below read the first element.
    ASSERT_EQ(listed.size(), 1u) << tokens.body;
    EXPECT_EQ(listed.get(0).get("name").str(), "views");
    EXPECT_EQ(listed.get(0).get("enabled").str(), "1");
    EXPECT_FALSE(listed.get(0).contains("token")) << tokens.body;
}

TEST_F(Views, PoolsByIdOrNameAndTheirIps)
{
    same("/pools", "[]");
    same("/poolips", "[]");
    // The pools get the ids 1 to 3. The third has an empty name, so that an empty name parameter
    // has something to find.
    console.exec("insert into pools (name, description) values ('mail', 'first'), ('x', ''), ('', 'unnamed')");
    // Pool 5 does not exist in the pools table; its addresses are listed all the same.
    console.exec("insert into pool_ips (pool_id, localip) values (1, '192.0.2.1'), (5, '192.0.2.5'), "
                 "(5, '2001:db8::5')");
    same("/pools", R"([{"id": 1, "name": "mail", "description": "first"}, {"id": 2, "name": "x", "description": ""},
        {"id": 3, "name": "", "description": "unnamed"}])");
    same("/pool?id=1", R"({"id": 1, "name": "mail", "description": "first"})");
    // An id of 0 counts as not given, so the name decides. When both are usable, as in the request
    // with id=1 and name=x, the id wins and the answer is pool 1, not pool 2.
    same("/pool?id=0&name=x", R"({"id": 2, "name": "x", "description": ""})");
    // A name that is present but empty is still looked up, unlike a request with no name at all,
    // which gets a 400 below.
    same("/pool?name=", R"({"id": 3, "name": "", "description": "unnamed"})");
    same("/pool?id=1&name=x", R"({"id": 1, "name": "mail", "description": "first"})");
    empty("/pool?id=9", 404);
    empty("/pool?name=none", 404);
    // Once decoded, the quotes and the "or" are still part of the name that is looked for. No pool
    // is called that, so the answer is 404 and not the first row.
    empty("/pool?name=x'%20or%20'1'='1", 404);
    // With neither a usable id nor a name there is nothing to look up, which is a bad request and
    // not a missing pool.
    empty("/pool", 400);
    empty("/pool?id=abc", 400);
    const char *all = R"([{"id": 1, "pool_id": 1, "localip": "192.0.2.1"},
        {"id": 2, "pool_id": 5, "localip": "192.0.2.5"}, {"id": 3, "pool_id": 5, "localip": "2001:db8::5"}])";
    same("/poolips", all);
    // As with /pool, an id of 0 means no id, which here gives the whole list. An unknown pool,
    // such as 6 below, gives an empty list and no 404.
    same("/poolips?id=0", all);
    same("/poolips?id=5", R"([{"id": 2, "pool_id": 5, "localip": "192.0.2.5"},
        {"id": 3, "pool_id": 5, "localip": "2001:db8::5"}])");
    same("/poolips?id=6", "[]");
}

TEST_F(Views, EveryViewFailsWithAnEmptyBodyWhileTheDatabaseIsGone)
{
    // The rows exist so that /pool and /error would find something; a 500 below then comes from
    // the database and not from a missing row.
    console.exec("insert into pools (name, description) values ('x', '')");
    console.exec("insert into errors (server) values (0)");
    // a directory where the SQLite file was cannot be opened
    const std::string file = console.config().database().dsn().file(), away = file + ".away";
    // The file has to be moved away first, since the directory takes over its name. Stopping here
    // on failure leaves the file where it was.
    ASSERT_EQ(std::rename(file.c_str(), away.c_str()), 0);
    std::filesystem::create_directory(file);
    const std::vector<std::string> paths = {"/errors", "/error?id=1", "/suppressions", "/externalmtas", "/resttokens",
                                            "/pools",  "/pool?id=1",  "/pool?name=x",  "/poolips",      "/poolips?id=1",
                                            "/paused", "/vapid",      "/subscriptions"};
    for (const auto &path : paths)
        empty(path, 500);
    // The directory has to go before the file can take its name back. Later tests use the same
    // database, so this must be undone.
    std::filesystem::remove(file);
    ASSERT_EQ(std::rename(away.c_str(), file.c_str()), 0);
    // The same console finds the row again without a restart, so the failed requests left nothing
    // behind that blocks later ones.
    same("/pools", R"([{"id": 1, "name": "x", "description": ""}])");
}

TEST_F(Views, KeptConnectionsSeeWhatOthersWrite)
{
    const Web::KeptDatabases &databases = console.application().webserver()->context().databases();
    same("/pools", "[]");
    // Counted after a first request, which has already had to open a connection. Every later
    // difference is then a connection opened by the requests below.
    const size_t opened = databases.opened();
    // rows written by another connection, and a column added as a repair adds one (the schema read again)
    console.exec("insert into pools (name, description) values ('outside', 'written by hand')");
    same("/pools", R"([{"id": 1, "name": "outside", "description": "written by hand"}])");
    console.exec("alter table pools add column extra text default 'new'");
    same("/pool?id=1", R"({"id": 1, "name": "outside", "description": "written by hand"})");
    // The column is dropped again so that the following tests find the table as it was.
    console.exec("alter table pools drop column extra");
    // The requests run one after the other, so a single connection can serve them all; the
    // unchanged count below shows that none of the twenty opened another.
    for (int request = 0; request < 20; ++request)
        same("/pool?id=1", R"({"id": 1, "name": "outside", "description": "written by hand"})");
    EXPECT_EQ(databases.opened(), opened) << "one request after the other, on the one connection kept";

    // a copy with another row moved over the file, as an operator restores one: the next request reads the copy
    const std::string file = console.config().database().dsn().file(), copy = file + ".copy", kept = file + ".kept";
    // The copy already holds the pool 'outside', so the row added to it becomes id 2. Overwriting
    // allows for a copy left by an earlier run.
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    {
        // The block closes this connection before the copy is moved, so the row is complete in the
        // file that takes the old one's place.
        Norvander::Sql::Connection edited(Norvander::Sql::Dsn("sqlite://" + copy));
        ASSERT_TRUE(Norvander::Sql::Statement(&edited, "insert into pools (name, description) values ('copied', '')")
                        .execute());
    }
    // the fixture's own connection stays on the file it opened, which goes back in its place afterwards
    std::filesystem::create_hard_link(file, kept);
    ASSERT_EQ(std::rename(copy.c_str(), file.c_str()), 0);
    same("/pools", R"([{"id": 1, "name": "outside", "description": "written by hand"},
        {"id": 2, "name": "copied", "description": ""}])");
    // Exactly one more connection was opened: the kept one was replaced, and just once.
    EXPECT_EQ(databases.opened(), opened + 1);
    ASSERT_EQ(std::rename(kept.c_str(), file.c_str()), 0);
    same("/pools", R"([{"id": 1, "name": "outside", "description": "written by hand"}])");
}

} // namespace
