// The console's edits of pools, pool IPs, MTA names, external MTAs, forced errors, pauses, suppressions and REST
// tokens: real form posts to the application's console with a bearer token, the rows read back from its SQLite
// settings, the log lines of the 500 answers, the reloads announced on the cluster exchange, and a new token that
// opens the console once it is loaded. The refusals of unique rows and the steal of a pool IP run on every engine.
#include "console.h"

#include "config/database.h"
#include "config/file.h"
#include "config/helpers.h"
#include "database/connection.h"
#include "database/engines.h"
#include "database/rows.h"
#include "database/snapshot.h"
#include "database/tables.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "foundation/json/value.h"
#include "local/tokens.h"
#include "sql/connection.h"
#include "sql/table.h"
#include "web/console/authenticated.h"
#include "web/console/edits.h"
#include "web/form/posted.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using ConsoleTest::Console;
using ConsoleTest::Reply;
using Norvander::Logging::info;

constexpr const char *bearer = "Authorization: Bearer edits token";
constexpr const char *failed = "Error while handling request - ";

/// What a parser of the system says about a text it refuses.
template <typename Parser> std::string refusal(const char *text, bool flag)
{
    try
    {
        Parser parsed(text, flag);
        (void)parsed;
    }
    catch (const std::exception &error)
    {
        return error.what();
    }
    return "accepted";
}

/// One post and what it must get.
struct Post
{
    const char *body;
    long status;
    /// The whole answer; "" for an empty body.
    const char *answer;
};

class Edits : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *table :
             {"pools", "pool_ips", "mtanames", "external_mtas", "errors", "paused", "suppressions", "rest_tokens"})
            console.clear(table);
        for (const char *trigger : {"refuse_pool_ip", "refuse_mta_name"})
            console.exec(std::string("drop trigger if exists ") + trigger);
        console.token("edits", "edits token");
        db = std::make_unique<Norvander::Sql::Connection>(console.config().database().dsn());
    }

    void TearDown() override
    {
        for (const char *trigger : {"refuse_pool_ip", "refuse_mta_name"})
            console.exec(std::string("drop trigger if exists ") + trigger);
    }

    Reply send(const char *method, const std::string &path, const std::string &body,
               const std::string &authorization = bearer)
    {
        return console.curl({"-X", method, "-H", authorization, "--data-raw", body, console.url(path)});
    }

    /// Each post in turn, its status and its answer.
    void posts(const std::string &path, const std::vector<Post> &cases)
    {
        for (const auto &c : cases)
        {
            auto reply = send("POST", path, c.body);
            EXPECT_EQ(reply.status, c.status) << path << " " << c.body;
            // a refusal of a number says why
            if (c.status != 400 || *c.answer != '\0')
            {
                EXPECT_EQ(reply.body, c.answer) << path << " " << c.body;
            }
        }
    }

    void remove(const std::string &path, const std::string &body)
    {
        auto reply = send("DELETE", path, body);
        EXPECT_EQ(reply.status, 200) << path << " " << body;
        EXPECT_EQ(reply.body, "") << path << " " << body;
    }

    std::vector<std::string> rows(const std::string &query) { return DatabaseTest::rows(db.get(), query); }

    /// The reload announcements among what the cluster exchange carried within `seconds`, or once `enough` came.
    static std::vector<std::string> reloads(ConsoleTest::Announcements &announcements, double seconds,
                                            size_t enough = SIZE_MAX)
    {
        return announcements.take(seconds, enough);
    }

    /// The name the console's snapshot knows the token by; empty when it knows it not.
    std::string loaded(const std::string &token)
    {
        const auto snapshot = console.application().webserver()->snapshot();
        if (!snapshot || !snapshot->tokens()) return "";
        const auto &known = snapshot->tokens()->tokens();
        const auto found = known.find(Web::Authenticated::digest(token));
        return found == known.end() ? "" : found->second;
    }

    Console &console = Console::get();
    std::unique_ptr<Norvander::Sql::Connection> db;
};

TEST_F(Edits, PoolsAreNamedOnceAndDescribed)
{
    ConsoleTest::Lines lines;
    posts("/pools", {{"name=Bulk_EU-1&description=first", 200, R"({"id":1})"},
                     {"name=bulk+eu", 500, ""},
                     {"name=bulk.eu", 500, ""},
                     {"name=", 500, ""},
                     {"description=nameless", 500, ""},
                     // an existing pool keeps its name, which must still be valid
                     {"id=1&name=Other&description=second", 200, R"({"id":1})"},
                     {"id=1&name=bad%21&description=third", 500, ""},
                     {"name=Bulk_EU-1", 400, ""},
                     {"name=z&description=%C3%A9t%C3%A9", 200, R"({"id":2})"}});
    EXPECT_EQ(rows("select id, name, description from pools order by id"),
              (std::vector<std::string>{"1|Bulk_EU-1|second", "2|z|été"}));
    const std::string character = std::string(failed) + "invalid character in pool name";
    const std::string empty = std::string(failed) + "pool name cannot be empty";
    EXPECT_EQ(lines.starting(failed, info), (std::vector<std::string>{character, character, empty, empty, character}));

    console.exec("insert into pool_ips (pool_id, localip) values (1, '10.0.0.1'), (1, '10.0.0.2'), (2, '10.0.0.3')");
    console.exec("insert into errors (pool_id, code) values (1, 421)");
    remove("/pools", "id=1");
    remove("/pools", "id=99");
    EXPECT_EQ(rows("select id from pools"), std::vector<std::string>{"2"});
    EXPECT_EQ(rows("select pool_id, localip from pool_ips"), std::vector<std::string>{"2|10.0.0.3"});
    EXPECT_EQ(rows("select pool_id from errors"), std::vector<std::string>{"1"}) << "rules that name it stay";
}

TEST_F(Edits, PoolIpsAreCreatedOrStolen)
{
    console.exec("insert into pool_ips (pool_id, localip) values (3, '10.0.0.3'), (5, '10.0.0.5')");
    // an insert that fails for another reason than the address finds no row to take over
    console.exec("create trigger refuse_pool_ip before insert on pool_ips when new.localip = '10.0.0.66' "
                 "begin select raise(abort, 'refused'); end");
    posts("/poolips", {{"localip=10.0.0.1&pool_id=2", 200, R"({"id":3,"result":"created"})"},
                       {"localip=10.0.0.3&pool_id=5", 200, R"({"id":1,"result":"stolen","from":3})"},
                       {"localip=10.0.0.5&pool_id=5", 200, R"({"id":2,"result":"stolen","from":5})"},
                       {"localip=2001:DB8::1&pool_id=4", 200, R"({"id":4,"result":"created"})"},
                       {"localip=::ffff:10.0.0.9&pool_id=4", 200, R"({"id":5,"result":"created"})"},
                       {"localip=2001:db8:0:0::1&pool_id=6", 200, R"({"id":4,"result":"stolen","from":4})"},
                       {"localip=10.0.0.7&pool_id=0", 400, ""},
                       {"localip=10.0.0.7&pool_id=-2", 400, ""},
                       {"localip=10.0.0.7", 400, ""},
                       {"localip=&pool_id=1", 400, ""},
                       {"pool_id=1", 400, ""},
                       {"localip=mail.example.com&pool_id=1", 400, ""},
                       {"localip=10.0.0.66&pool_id=1", 500, ""}});
    EXPECT_EQ(
        rows("select id, pool_id, localip from pool_ips order by id"),
        (std::vector<std::string>{"1|5|10.0.0.3", "2|5|10.0.0.5", "3|2|10.0.0.1", "4|6|2001:db8::1", "5|4|10.0.0.9"}));
    remove("/poolips", "id=2");
    remove("/poolips", "id=2");
    EXPECT_EQ(rows("select id from pool_ips order by id"), (std::vector<std::string>{"1", "3", "4", "5"}));
}

TEST_F(Edits, MtaNamesAreReplacedOrRemoved)
{
    ConsoleTest::Lines lines;
    console.exec("insert into mtanames (ip, name) values ('10.0.0.1', 'old.example'), ('10.0.0.1', 'older.example'), "
                 "('10.0.0.2', 'kept.example')");
    posts("/mta", {{"ip=10.0.0.1&name=mx1.example.com", 200, ""},
                   {"ip=2001:DB8::2&name=mx2.example.com", 200, ""},
                   {"ip=10.0.0.3&name=%5B192.0.2.1%5D", 200, ""},
                   {"ip=10.0.0.4&name=mx4.example.com", 200, ""},
                   {"ip=10.0.0.4&name=", 200, ""},
                   {"ip=10.0.0.3", 200, ""},
                   // what the domain parser refuses, and whatever would follow the domain into a greeting
                   {"ip=10.0.0.2&name=%5B192.0.2.1", 400, ""},
                   {"ip=10.0.0.2&name=.example", 400, ""},
                   {"ip=10.0.0.2&name=mx.example.com%0D%0AQUIT", 400, ""},
                   {"ip=10.0.0.2&name=mx.example.com+extra", 400, ""},
                   {"ip=not-an-ip&name=mx.example.com", 400, "ip: Name or service not known"},
                   {"ip=192.0.2.9%20&name=mx.example.com", 400, "ip: Name or service not known"},
                   {"name=mx.example.com", 400, "ip: Name or service not known"}});
    EXPECT_EQ(
        rows("select ip, name from mtanames order by id"),
        (std::vector<std::string>{"10.0.0.2|kept.example", "10.0.0.1|mx1.example.com", "2001:db8::2|mx2.example.com"}));
    EXPECT_EQ(lines.starting(failed, info), std::vector<std::string>{});
}

TEST_F(Edits, ExternalMtasStoreTheirRangeAsSent)
{
    ConsoleTest::Lines lines;
    posts("/externalmta",
          {{"ip=10.0.0.5/24&connect_port=25", 200, R"({"id":1})"},
           {"ip=10.0.0.6/32&connect_port=25&cluster=on", 200, R"({"id":2})"},
           {"ip=10.0.0.7/&connect_port=25", 200, R"({"id":3})"},
           {"ip=10.0.0.8/abc&connect_port=25", 200, R"({"id":4})"},
           {"ip=2001:DB8::1/64&bind_ip=2001:DB8::2&connect_ip=proxy.example&connect_port=1080&protocol=SOCKS&enabled=0",
            200, R"({"id":5})"},
           {"ip=10.0.0.9&connect_port=65535&protocol=nat", 200, R"({"id":6})"},
           {"ip=::ffff:10.0.0.10/128&bind_ip=::ffff:10.0.0.11&connect_ip=192.0.2.1&connect_port=8080&protocol=Http",
            200, R"({"id":7})"},
           // the same range and server as row 1; the cluster's row of it is another row
           {"ip=10.0.0.5/24&connect_port=26", 409, ""},
           {"ip=10.0.0.5/24&connect_port=26&cluster=yes", 200, R"({"id":8})"},
           {"id=3&ip=10.0.0.7&connect_port=587&connect_ip=relay&protocol=haproxy&cluster=1", 200, R"({"id":3})"},
           {"id=3&ip=10.0.0.6/32&connect_port=25&cluster=1", 409, ""},
           {"ip=10.0.0.20&connect_port=25&protocol=", 400, ""},
           {"ip=10.0.0.20&connect_port=25&protocol=smtp", 400, ""},
           {"ip=10.0.0.20&connect_port=25&protocol=SOCKS", 400, ""},
           {"ip=10.0.0.20&connect_port=25&protocol=HTTP&connect_ip=", 400, ""},
           {"ip=10.0.0.20&connect_port=0", 400, ""},
           {"ip=10.0.0.20&connect_port=65536", 400, ""},
           // beyond 32 bits, no number wraps into the range (4294967321 would be 25)
           {"ip=10.0.0.20&connect_port=4294967321", 400, ""},
           {"ip=10.0.0.20&connect_port=-4294967271", 400, ""},
           {"ip=10.0.0.20", 400, ""},
           {"ip=10.0.0.20&connect_port=25&bind_ip=proxy.example", 400, ""},
           {"ip=proxy.example/24&connect_port=25", 400, "ip: invalid IP address supplied"},
           {"connect_port=25", 400, "ip: invalid IP address supplied"}});
    EXPECT_EQ(rows("select id, ip, bind_ip, connect_ip, connect_port, protocol, server, enabled from external_mtas "
                   "order by id"),
              (std::vector<std::string>{
                  "1|10.0.0.5/24|0.0.0.0||25||7|1", "2|10.0.0.6|0.0.0.0||25||0|1",
                  "3|10.0.0.7|0.0.0.0|relay|587|haproxy|0|1", "4|10.0.0.8/0|0.0.0.0||25||7|1",
                  "5|2001:db8::1/64|2001:db8::2|proxy.example|1080|SOCKS|7|0", "6|10.0.0.9|0.0.0.0||65535|nat|7|1",
                  "7|10.0.0.10|10.0.0.11|192.0.2.1|8080|Http|7|1", "8|10.0.0.5/24|0.0.0.0||26||0|1"}));
    remove("/externalmta", "id=1");
    EXPECT_EQ(send("DELETE", "/externalmta", "id=abc").status, 400);
    EXPECT_EQ(rows("select id from external_mtas order by id").size(), 7u);
}

TEST_F(Edits, ErrorsTakeTheirScope)
{
    ConsoleTest::Lines lines;
    posts("/error",
          {{"domain=b%C3%BCcher.example&pool=4&tag=news&code=421&extended=4.7.0&description=busy", 200, R"({"id":1})"},
           {"domain=xn--bcher-kva.example&localip=10.0.0.1&pool=4&cluster=0&enabled=off", 200, R"({"id":2})"},
           {"localip=0.0.0.0&pool=4&code=550", 200, R"({"id":3})"},
           {"localip=&pool=&code=550", 200, R"({"id":4})"},
           {"domain=bad_name", 500, ""},
           {"domain=bad+name", 500, ""},
           {"pool=07", 500, ""},
           {"pool=4x", 500, ""},
           {"localip=not-an-ip&pool=4", 500, ""}});
    EXPECT_EQ(rows("select id, server, pool_id, localip, domain, tag, code, extended, description, enabled "
                   "from errors order by id"),
              (std::vector<std::string>{"1|0|4||bücher.example|news|421|4.7.0|busy|1",
                                        "2|7|-1|10.0.0.1|bücher.example||0|||0", "3|0|4|0.0.0.0|||550|||1",
                                        "4|0|-1||||550|||1"}));
    EXPECT_EQ(lines.starting(failed, info),
              (std::vector<std::string>{failed + refusal<Norvander::Dns::Hostname>("bad_name", true),
                                        failed + refusal<Norvander::Dns::Hostname>("bad name", true),
                                        std::string(failed) + "source 07 could not be parsed as pool ID",
                                        std::string(failed) + "source 4x could not be parsed as pool ID",
                                        failed + refusal<Norvander::Dns::IpAddress>("not-an-ip", false)}));

    // a changed rule counts its occurrences afresh
    console.exec("update errors set occurrences = 9");
    posts("/error", {{"id=1&domain=example.com&code=550&cluster=no", 200, R"({"id":1})"}});
    EXPECT_EQ(rows("select id, server, pool_id, domain, code, occurrences from errors order by id").front(),
              "1|7|-1|example.com|550|0");
    remove("/error", "id=2");
    EXPECT_EQ(rows("select id from errors order by id"), (std::vector<std::string>{"1", "3", "4"}));
}

TEST_F(Edits, PausesAreAlwaysNewRows)
{
    posts("/paused", {{"from=*&to=*&tag=*", 200, R"({"id":1})"},
                      {"from=12&to=example.com&tag=news&expire=2147483647&cluster=0", 200, R"({"id":2})"},
                      {"from=12&to=example.com&tag=news&expire=2147483647&cluster=0", 200, R"({"id":3})"},
                      {"from=2001:DB8::1&to=192.0.2.1&expire=abc", 400, "expire must be a whole number"},
                      {"from=2001:DB8::1&to=192.0.2.1", 200, R"({"id":4})"},
                      {"to=b%C3%BCcher.example", 200, R"({"id":5})"},
                      {"from=mail.example.com", 400, ""},
                      {"from=12x&to=example.com", 400, ""},
                      // the end of 32 bits, as the REST pauses: nothing beyond it is stored, also not held to it
                      {"expire=-1", 400, ""},
                      {"expire=2147483648", 400, ""},
                      {"expire=99999999999999999999", 400, ""}});
    EXPECT_EQ(rows("select id, localip, target, tag, server, expire from paused order by id"),
              (std::vector<std::string>{"1||||0|0", "2|12|example.com|news|7|2147483647",
                                        "3|12|example.com|news|7|2147483647", "4|2001:DB8::1|192.0.2.1||0|0",
                                        "5||bücher.example||0|0"}));
    remove("/paused", "id=3");
    EXPECT_EQ(rows("select id from paused order by id"), (std::vector<std::string>{"1", "2", "4", "5"}));
}

TEST_F(Edits, SuppressionsCarryAPermanentCode)
{
    posts("/suppression", {{"value=user%40example.com&code=550&extended=5.1.1&description=gone", 200, R"({"id":1})"},
                           {"value=example.org&code=599&enabled=off", 200, R"({"id":2})"},
                           {"value=a%40example.net&code=450", 400, ""},
                           {"value=a%40example.net&code=600", 400, ""},
                           {"value=a%40example.net", 400, ""},
                           {"value=a%40example.net&code=4294967846", 400, ""},
                           {"value=a%40example.net&code=-4294966746", 400, ""},
                           {"value=user%40example.com&code=551", 400, ""},
                           {"id=2&value=example.org&code=500&description=domain", 200, R"({"id":2})"}});
    EXPECT_EQ(rows("select id, value, code, extended, description, enabled from suppressions order by id"),
              (std::vector<std::string>{"1|user@example.com|550|5.1.1|gone|1", "2|example.org|500||domain|1"}));
    remove("/suppression", "id=1");
    EXPECT_EQ(rows("select id from suppressions"), std::vector<std::string>{"2"});
}

TEST_F(Edits, ANewTokenIsShownOnceAndOpensTheConsoleWhenLoaded)
{
    posts("/resttoken", {{"enabled=1", 400, ""}, {"name=", 400, ""}});
    auto reply = send("POST", "/resttoken", "name=script");
    ASSERT_EQ(reply.status, 200);
    const auto answer = Norvander::JSON::parse(reply.body.c_str(), reply.body.size());
    const std::string token = answer.get("token").str();
    EXPECT_EQ(answer.get("id").numeric(), 2) << reply.body;
    EXPECT_EQ(token.size(), 255u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
              std::string::npos);
    const std::string digest = Web::Authenticated::digest(token);
    EXPECT_EQ(rows("select id, name, token, enabled from rest_tokens where id = 2"),
              std::vector<std::string>{"2|script|" + digest + "|1"});
    const std::string authorization = "Authorization: Bearer " + token;

    ASSERT_TRUE(console.until([&] { return loaded(token) == "script"; }));
    EXPECT_EQ(console.curl({"-H", authorization, console.url("/pools")}).status, 200);

    posts("/resttoken", {{"id=2&name=renamed", 200, R"({"id":2})"}});
    ASSERT_TRUE(console.until([&] { return loaded(token) == "renamed"; }));
    EXPECT_EQ(console.curl({"-H", authorization, console.url("/pools")}).status, 200);
    EXPECT_EQ(rows("select name, token from rest_tokens where id = 2"), std::vector<std::string>{"renamed|" + digest});

    posts("/resttoken", {{"id=2&name=renamed&enabled=0", 200, R"({"id":2})"}});
    ASSERT_TRUE(console.until([&] { return loaded(token).empty(); }));
    EXPECT_EQ(console.curl({"-H", authorization, console.url("/pools")}).status, 401);
    EXPECT_EQ(rows("select name, token, enabled from rest_tokens where id = 2"),
              std::vector<std::string>{"renamed|" + digest + "|0"});

    // the list names the tokens, never a token or its hash
    reply = console.curl({"-H", bearer, console.url("/resttokens")});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body.find(digest), std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.find(token), std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.find("\"token\""), std::string::npos) << reply.body;

    remove("/resttoken", "id=2");
    EXPECT_EQ(rows("select name from rest_tokens"), std::vector<std::string>{"edits"});
}

TEST_F(Edits, EachEditAnnouncesItsGroups)
{
    ConsoleTest::Announcements announcements("console-edit-announcements");
    console.exec("create trigger refuse_mta_name before insert on mtanames when new.name = 'refused.example' "
                 "begin select raise(abort, 'refused'); end");
    struct Case
    {
        const char *method, *path, *body;
        long status;
        /// 0: nothing is announced.
        unsigned reload;
    } cases[] = {
        {"POST", "/pools", "name=quiet", 200, 0},
        {"POST", "/poolips", "localip=10.0.0.1&pool_id=1", 200, 16},
        {"DELETE", "/poolips", "id=1", 200, 16},
        {"DELETE", "/pools", "id=1", 200, 16},
        {"POST", "/mta", "ip=10.0.0.1&name=mx.example.com", 200, 128},
        // the old name went before the new one was refused
        {"POST", "/mta", "ip=10.0.0.1&name=refused.example", 500, 0},
        {"POST", "/externalmta", "ip=10.0.0.1&connect_port=25", 200, 256},
        {"DELETE", "/externalmta", "id=1", 200, 256},
        {"POST", "/error", "domain=example.com&code=421", 200, 4096},
        {"DELETE", "/error", "id=1", 200, 4096},
        {"POST", "/paused", "to=example.com", 200, 2048},
        {"DELETE", "/paused", "id=1", 200, 2048},
        {"POST", "/suppression", "value=a%40example.com&code=550", 200, 16384},
        {"DELETE", "/suppression", "id=1", 200, 16384},
        {"POST", "/resttoken", "name=announced", 200, 8192},
        {"DELETE", "/resttoken", "id=2", 200, 8192},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body);
        EXPECT_EQ(send(c.method, c.path, c.body).status, c.status);
        if (c.reload == 0)
            EXPECT_EQ(reloads(announcements, 0.3), std::vector<std::string>{});
        else
            EXPECT_EQ(reloads(announcements, 10, 1),
                      std::vector<std::string>{"{ \"reload\": " + std::to_string(c.reload) + " }"});
    }
    EXPECT_EQ(rows("select ip, name from mtanames"), std::vector<std::string>{});
}

// The database refuses the second of two unique rows on every engine, and the address of a pool IP changes hands.
class EditsOnEngines : public testing::TestWithParam<DatabaseTest::Engine>
{
protected:
    void SetUp() override
    {
        std::string error;
        auto address = DatabaseTest::address(GetParam(), "edits-", error);
        ASSERT_EQ(error, "");
        file = build({"--database=" + address});
        {
            Norvander::Sql::Connection plain(file->database().dsn());
            // made afresh, so that every engine counts ids from 1
            for (const char *table : {"pools", "pool_ips", "suppressions", "external_mtas"})
                ASSERT_TRUE(plain.drop(Norvander::Sql::Table(table)));
        }
        ASSERT_TRUE(Database::Tables(file->database()).repair());
        database = std::make_unique<Database::Connection>(file->database(), nullptr);
    }

    /// The id the work answers, or the status it throws.
    template <typename Work> int status(Work work, const WebTest::Fields &fields)
    {
        try
        {
            return work(*database, WebTest::form(fields));
        }
        catch (int status)
        {
            return status;
        }
    }

    std::string poolIp(const char *localip, const char *pool)
    {
        return Web::Edits::poolIp(*database, WebTest::form({{"localip", localip}, {"pool_id", pool}})).str();
    }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> file;
    std::unique_ptr<Database::Connection> database;
};

TEST_P(EditsOnEngines, UniqueRowsAreRefusedAndAddressesStolen)
{
    EXPECT_EQ(status(Web::Edits::pool, {{"name", "mail"}}), 1);
    EXPECT_EQ(status(Web::Edits::pool, {{"name", "mail"}, {"description", "again"}}), 400);
    EXPECT_EQ(status(Web::Edits::suppression, {{"value", "a@example.com"}, {"code", "550"}}), 1);
    EXPECT_EQ(status(Web::Edits::suppression, {{"value", "a@example.com"}, {"code", "551"}}), 400);
    auto external = [](Database::Connection &database, const Norvander::Httpd::Variables &variables)
    { return Web::Edits::externalMta(database, variables, 7); };
    EXPECT_EQ(status(external, {{"ip", "10.0.0.5/24"}, {"connect_port", "25"}}), 1);
    EXPECT_EQ(status(external, {{"ip", "10.0.0.5/24"}, {"connect_port", "26"}}), 409);
    // a failed insert may use up an id: the engines count differently
    EXPECT_GT(status(external, {{"ip", "10.0.0.5/24"}, {"connect_port", "26"}, {"cluster", "on"}}), 1);

    auto json = [](const char *text) { return Norvander::JSON::parse(text).str(); };
    EXPECT_EQ(poolIp("10.0.0.1", "3"), json(R"({"id": 1, "result": "created"})"));
    EXPECT_EQ(poolIp("2001:DB8::1", "5"), json(R"({"id": 2, "result": "created"})"));
    EXPECT_EQ(poolIp("10.0.0.1", "5"), json(R"({"id": 1, "result": "stolen", "from": 3})"));
    EXPECT_EQ(poolIp("10.0.0.1", "5"), json(R"({"id": 1, "result": "stolen", "from": 5})"));
    EXPECT_EQ(DatabaseTest::rows(database.get(), "select id, pool_id, localip from pool_ips order by id"),
              (std::vector<std::string>{"1|5|10.0.0.1", "2|5|2001:db8::1"}));
    EXPECT_EQ(DatabaseTest::rows(database.get(), "select name from pools"), std::vector<std::string>{"mail"});
    EXPECT_EQ(DatabaseTest::rows(database.get(), "select value, code from suppressions"),
              std::vector<std::string>{"a@example.com|550"});
}

const DatabaseTest::Engine engines[] = {DatabaseTest::sqlite, DatabaseTest::postgresql, DatabaseTest::mariadb};

INSTANTIATE_TEST_SUITE_P(Engines, EditsOnEngines, testing::ValuesIn(engines),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
