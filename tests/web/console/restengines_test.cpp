// The REST pools and pool IPs on an application whose settings are on a database server (PostgreSQL, or MariaDB when
// KESTROM_REST_ENGINE is "mysql"), and which has no inbox queue: unique keys and deletes, a delete that waits for a
// table lock while other requests are answered, an injection with nowhere to go, and the workers' kept connections,
// which the server may end: the next request opens a new one.
#include "console.h"

#include "config/database.h"
#include "config/file.h"
#include "database/loader.h"
#include "database/snapshot.h"
#include "database/updateflag.h"
#include "local/pools.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/servers.h"
#include "sql/statement.h"
#include "web/console/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

using ConsoleTest::Console;
using ConsoleTest::Reply;

const std::vector<std::string> bearer = {"-H", "Authorization: Bearer engine token"};

bool mariadb()
{
    const char *engine = std::getenv("KESTROM_REST_ENGINE");
    return engine != nullptr && std::string(engine) == "mysql";
}

class RestEngine : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const auto &server = mariadb() ? SqlTest::mariadb() : SqlTest::postgresql();
        if (!server.error.empty()) return;
        Console::options({"--database=" + server.address, "--rabbitmq-inbox="});
        Console::get();
    }
    // before the database servers stop
    static void TearDownTestSuite() { Console::release(); }

    void SetUp() override
    {
        const auto &server = mariadb() ? SqlTest::mariadb() : SqlTest::postgresql();
        ASSERT_EQ(server.error, "");
        console = &Console::get();
        console->tokens();
        console->token("engine", "engine token");
        console->exec("delete from pools");
        console->exec("delete from pool_ips");
    }

    Reply send(const std::string &method, const std::string &path, const std::string &body)
    {
        std::vector<std::string> arguments = {"-X", method, "-H", "Content-Type: application/json", "--data-binary",
                                              body};
        arguments.insert(arguments.end(), bearer.begin(), bearer.end());
        arguments.push_back(console->url(path));
        return console->curl(arguments);
    }

    /// Has the pools reloaded and waits until the console's snapshot knows `name`.
    bool reloaded(const char *name)
    {
        console->application().loader()->reload(Database::UpdateFlag(Database::UpdateFlag::pools));
        return console->until(
            [&]
            {
                const auto snapshot = console->application().webserver()->snapshot();
                return snapshot && snapshot->pools() && snapshot->pools()->id(name) >= 0;
            });
    }

    std::vector<std::string> rows(const std::string &query)
    {
        Norvander::Sql::Connection db(console->config().database().dsn());
        std::vector<std::string> result;
        for (const auto &row : Norvander::Sql::Rows(&db, query))
            result.push_back(row[0].str());
        return result;
    }

    Console *console = nullptr;
};

TEST_F(RestEngine, UniqueKeysRefuseAndDeletesRemove)
{
    for (const char *name : {"a", "b"})
        EXPECT_EQ(send("POST", "/v1/pools", std::string(R"({"name": ")") + name + "\"}").status, 200);
    auto reply = send("POST", "/v1/pools", R"({"name": "a", "description": "again"})");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, "");
    ASSERT_TRUE(reloaded("a") && reloaded("b"));
    EXPECT_EQ(send("POST", "/v1/poolips", R"({"name": "a", "ip": "192.0.2.1"})").status, 200);
    EXPECT_EQ(send("POST", "/v1/poolips", R"({"name": "a", "ip": "192.0.2.2"})").status, 200);
    // an address belongs to one pool
    EXPECT_EQ(send("POST", "/v1/poolips", R"({"name": "b", "ip": "192.0.2.1"})").status, 400);
    EXPECT_EQ(send("POST", "/v1/poolips", R"({"name": "b", "ip": "192.0.2.3"})").status, 200);
    EXPECT_EQ(send("DELETE", "/v1/poolips", R"({"name": "b", "ip": "192.0.2.1"})").status, 200) << "not b's: kept";
    EXPECT_EQ(send("DELETE", "/v1/poolips", R"({"name": "b", "ip": "192.0.2.3"})").status, 200);
    EXPECT_EQ(rows("select localip from pool_ips order by localip"),
              (std::vector<std::string>{"192.0.2.1", "192.0.2.2"}));
    EXPECT_EQ(send("DELETE", "/v1/pools", R"({"name": "a"})").status, 200);
    EXPECT_EQ(rows("select localip from pool_ips"), std::vector<std::string>{});
    EXPECT_EQ(rows("select name from pools"), std::vector<std::string>{"b"});
}

TEST_F(RestEngine, ADeleteWaitingForALockHoldsNoOtherRequest)
{
    console->exec("insert into pools (name, description) values ('locked', '')");
    ASSERT_TRUE(reloaded("locked"));
    Norvander::Sql::Connection locker(console->config().database().dsn());
    auto run = [&](const char *text) { return Norvander::Sql::Statement(&locker, text).execute(); };
    ASSERT_TRUE(mariadb() ? run("lock tables pools write")
                          : run("begin") && run("lock table pools in access exclusive mode"));

    std::atomic<bool> answered = false;
    std::string answer;
    std::thread remove(
        [&]
        {
            const std::string body = R"({"name": "locked"})";
            answer = ConsoleTest::raw(console->port(),
                                      "DELETE /v1/pools HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer engine token\r\n"
                                      "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                                          std::to_string(body.size()) + "\r\n\r\n" + body);
            answered = true;
        });
    // the delete waits for the lock in the server
    const char *waiting = mariadb() ? "select count(*) from information_schema.processlist where state like "
                                      "'Waiting for table%' and info like 'delete from pools%'"
                                    : "select count(*) from pg_stat_activity where wait_event_type = 'Lock' and "
                                      "query like 'delete from pools%'";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool held = false;
    // not the locker: a transaction reads the server's activity once
    Norvander::Sql::Connection watcher(console->config().database().dsn());
    while (!held && std::chrono::steady_clock::now() < end)
    {
        Norvander::Sql::Rows count(&watcher, waiting);
        held = count.begin() != count.end() && (*count.begin())[0].str() == "1";
        if (!held) console->until([] { return false; }, 0.01);
    }
    EXPECT_TRUE(held);
    EXPECT_EQ(send("GET", "/v1/poolips?name=none", "").status, 400) << "a request on another worker";
    auto view = console->curl({"-H", bearer[1], console->url("/suppressions")});
    EXPECT_EQ(view.status, 200);
    EXPECT_FALSE(answered);
    EXPECT_TRUE(mariadb() ? run("unlock tables") : run("commit"));
    remove.join();
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 200 OK");
    EXPECT_EQ(rows("select name from pools"), std::vector<std::string>{});
}

TEST_F(RestEngine, AnInjectionWithoutAnInboxQueueIsUnavailable)
{
    auto reply = send("POST", "/v1/inject", R"({"to": "a@example.com"})");
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, "");
}

TEST_F(RestEngine, ConnectionsEndedByTheServerAreOpenedAgain)
{
    // on MariaDB the fixture's own session could not be told from the others'
    if (mariadb()) GTEST_SKIP() << "PostgreSQL only";
    const Web::KeptDatabases &databases = console->application().webserver()->context().databases();
    // a write in UTF-8, then views in the server's default, on connections kept
    EXPECT_EQ(send("POST", "/v1/pools", R"({"name": "kept", "description": "été"})").status, 200);
    const char *pools = R"([{"name": "kept", "description": "été"}])";
    const auto same = [&](const char *expected) { ConsoleTest::same(send("GET", "/v1/pools", ""), expected); };
    same(pools);
    const size_t opened = databases.opened();
    same(pools);
    EXPECT_EQ(databases.opened(), opened);

    // every session but the fixture's own ends, as an administrator or a restart ends them, and is gone
    const auto end = [&]
    {
        console->exec("select pg_terminate_backend(pid, 5000) from pg_stat_activity where "
                      "datname = current_database() and pid <> pg_backend_pid()");
    };
    end();
    same(pools);
    EXPECT_GT(databases.opened(), opened);
    end();
    EXPECT_EQ(send("POST", "/v1/pools", R"({"name": "after"})").status, 200);
    EXPECT_EQ(rows("select name from pools order by name"), (std::vector<std::string>{"after", "kept"}));
}

} // namespace
