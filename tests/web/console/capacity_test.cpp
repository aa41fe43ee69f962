// Capacities, their rules and schedules, and flood responses in the console: over HTTP,
// logged in, on the application's SQLite settings (flags from form to row to view,
// defaults, views, reorder, steals, states, cascades, one reload per success), and the
// steals, states and cascades with every statement of the group on each engine.
#include "console.h"

#include "capacity/grouptables.h"
#include "config/database.h"
#include "config/file.h"
#include "database/connection.h"
#include "database/engines.h"
#include "database/queries.h"
#include "database/rows.h"
#include "database/tables.h"
#include "foundation/json/value.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "web/console/capacity.h"
#include "web/form/posted.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{

using ConsoleTest::Console;
using ConsoleTest::Reply;
using ConsoleTest::Site;
using Norvander::Logging::info;

using CapacityTest::tables;

// The announcement expected for each successful edit. Tests compare whole lists of it, so a
// missing, doubled or different announcement fails.
const std::string reload = R"({ "reload": 8 })";

/// The six switches and "intro_error" of a capacity object, as "1 -1 ... word".
std::string flags(const Norvander::JSON::Value &object)
{
    // A switch that is not set reads -1, one that is set reads 0 or 1. The last word is the name
    // of the chosen "intro_error" or, when none is set, its number: "-1 -1 -1 -1 -1 -1 failure" is
    // a capacity with nothing but that choice.
    std::string text;
    for (const char *name : {"timeout_means_delivered", "lost_means_delivered", "prefer_idle_connections",
                             "greylisted_src_ip", "greylisted_dst_ip", "retry_bind_errors"})
        text += std::to_string(object.get(name).numeric()) + " ";
    auto intro = object.get("intro_error");
    return text + (intro.type() == fjson_type_string ? intro.str() : std::to_string(intro.numeric()));
}

// Parses by explicit length, so the body is taken as received; tests then compare values, or their
// serialised form, rather than the server's spacing.
Norvander::JSON::Value json(const Reply &reply)
{
    return Norvander::JSON::parse(reply.body.c_str(), reply.body.size());
}

// Runs requests against one site that is started and logged into once for the suite. The tables
// are cleared before each test, and the tests count on ids starting from 1 again. Edits go in over
// HTTP or through the console's own statements, and results are read back over HTTP or through a
// separate database connection.
class Capacities : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        site = std::make_unique<Site>(std::vector<std::string>{"--www-password=pw"});
        // The cookie line has to begin with "session=", eight characters, hence both eights below:
        // in "session=abc; Path=/" the semicolon is at 11, so three characters from position 8
        // give "abc". Without a semicolon the count becomes huge and substr takes the rest of the
        // line.
        const std::string line = Console::get().curl({"-d", "password=pw", site->url("/login")}).header("set-cookie");
        ASSERT_EQ(line.rfind("session=", 0), 0u) << line;
        session = "Cookie: session=" + line.substr(8, line.find(';') - 8);
    }
    // The site is static, so it is released here rather than at program exit.
    static void TearDownTestSuite() { site.reset(); }

    void SetUp() override
    {
        // Rows left by an earlier test would shift the ids and lists that the tests spell out
        // literally, so this comes before anything else.
        for (const char *table : tables)
            console.clear(table);
        // Opened on the same settings database as the application's, so that a test sees what was
        // really stored and not what a reply claims.
        db = std::make_unique<Norvander::Sql::Connection>(console.config().database().dsn());
    }

    Reply get(const std::string &path) { return console.curl({"-H", session, site->url(path)}); }
    // The body is passed on as written, so callers percent-encode it themselves; the method is
    // explicit because the same helper also sends DELETE with a body.
    Reply send(const char *method, const std::string &path, const std::string &body)
    {
        return console.curl({"-X", method, "-H", session, "--data", body, site->url(path)});
    }

    void same(const Reply &reply, const char *expected) { ConsoleTest::same(reply, expected); }

    std::vector<std::string> rows(const std::string &query) { return DatabaseTest::rows(db.get(), query); }

    static std::unique_ptr<Site> site;
    static std::string session;
    Console &console = Console::get();
    std::unique_ptr<Norvander::Sql::Connection> db;
};

std::unique_ptr<Site> Capacities::site;
std::string Capacities::session;

// Each switch has one bit in two columns: "meaningful" says whether it was set, "flags" holds its
// value. timeout_means_delivered is bit 1 and lost_means_delivered bit 2, so 0 and 7 store flags
// 2, meaningful 3: any nonzero number counts as on. "intro_error" takes bits 4 and 16 together:
// failure is 16 and proceed 4, both with meaningful 20. Adding greylisted_src_ip (32) to proceed
// gives 36 and 52. The column is a signed byte, so bit 128 reads back as -128.
TEST_F(Capacities, FlagsFromTheFormToTheRowToTheView)
{
    struct Case
    {
        const char *form;
        const char *stored;
        const char *shown;
    } cases[] = {
        {"retry_bind_errors=1", "-128|-128", "-1 -1 -1 -1 -1 1 -1"},
        {"intro_error=failure", "16|20", "-1 -1 -1 -1 -1 -1 failure"},
        {"intro_error=proceed&greylisted_src_ip=1", "36|52", "-1 -1 -1 1 -1 -1 proceed"},
        {"intro_error=fallback", "0|0", "-1 -1 -1 -1 -1 -1 -1"},
        {"timeout_means_delivered=-1", "0|0", "-1 -1 -1 -1 -1 -1 -1"},
        {"timeout_means_delivered=0&lost_means_delivered=7", "2|3", "0 1 -1 -1 -1 -1 -1"},
        {"prefer_idle_connections=x&greylisted_dst_ip=99999999999", "0|0", "-1 -1 -1 -1 -1 -1 -1"},
    };
    // Counts rows through both loops, relying on the table starting empty and on each post or
    // insert adding exactly one row.
    int id = 0;
    for (const auto &c : cases)
    {
        // Names the form in failures, since the checks below do not mention it.
        SCOPED_TRACE(c.form);
        auto reply = send("POST", "/capacity", c.form);
        ASSERT_EQ(reply.body, "{\"id\":" + std::to_string(++id) + "}");
        EXPECT_EQ(rows("select flags, meaningful from capacity where id = " + std::to_string(id)),
                  std::vector<std::string>{c.stored});
        // What cannot be stored comes back as -1: text, a number out of range, -1 itself, and
        // "fallback", which the form accepts but stores as unset.
        EXPECT_EQ(flags(json(get("/capacity?id=" + std::to_string(id)))), c.shown);
    }
    // stored bytes as the delivery engine also writes them
    struct Row
    {
        const char *flags, *meaningful, *shown;
    } stored[] = {{"20", "20", "-1 -1 -1 -1 -1 -1 fallback"}, {"4", "4", "-1 -1 -1 -1 -1 -1 -1"},
                  {"4", "20", "-1 -1 -1 -1 -1 -1 proceed"},   {"0", "20", "-1 -1 -1 -1 -1 -1 respect"},
                  {"255", "255", "1 1 1 1 1 1 fallback"},     {"x", "-1", "0 0 0 0 0 0 respect"}};
    // Read with meaningful 20, flags 20 is fallback, 4 proceed and 0 respect. Meaningful 4 alone
    // covers half of the pair and counts as unset. In the last row the text x reads as 0 while -1
    // has every bit set, so all switches show an explicit 0.
    for (const auto &row : stored)
    {
        // Both values are quoted so that the same statement can also store the non-numeric x.
        console.exec(std::string("insert into capacity (name, flags, meaningful) values ('', '") + row.flags + "', '" +
                     row.meaningful + "')");
        EXPECT_EQ(flags(json(get("/capacity?id=" + std::to_string(++id)))), row.shown) << row.flags;
    }
}

// Follows what a form leaves out into the row, for capacities and flood responses, on creation and
// on update. The column list is shared, and each expected row is assembled from runs of defaults
// in the same order.
TEST_F(Capacities, DefaultsOfNewRowsAndOfUpdates)
{
    // Set up before the first post, so that the count at the end covers all five.
    ConsoleTest::Announcements announcements("console-capacity-announcements");
    const auto before = std::time(nullptr);
    EXPECT_EQ(send("POST", "/capacity", "name=first").body, R"({"id":1})");
    const auto after = std::time(nullptr);
    const std::string limits =
        "select connection_maxidletime, connection_maxmessages, connection_maxbytes, connection_minmessages, "
        "connection_offlinetime, connection_featurestime, domain_maxconnecting, domain_maxconnections, "
        "domain_maxconnects, domain_maxidle, domain_maxmessages, domain_maxbytes, ip_maxconnecting, "
        "ip_maxconnections, ip_maxconnects, ip_maxidle, ip_maxmessages, ip_maxbytes, maxqueue, flags, meaningful, "
        "timeout_connect, timeout_intro, timeout_ehlo, timeout_helo, timeout_starttls, timeout_authplain, "
        "timeout_authlogin, timeout_authusername, timeout_authpassword, timeout_authcram, timeout_authresponse, "
        "timeout_mailfrom, timeout_rcptto, timeout_data, timeout_message, timeout_rset, timeout_tls, security";
    // 21 columns, from connection_maxidletime to meaningful, default to 0, and the 17 timeouts
    // after them to -1. The string of timeouts ends in a separator because security, the last
    // column, is empty.
    const std::string zeros = "0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|";
    const std::string timeouts = "-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|";
    EXPECT_EQ(rows(limits + " from capacity"), std::vector<std::string>{zeros + timeouts});
    const long precedence = std::stol(rows("select precedence from capacity")[0]);
    // A new capacity gets the current time as its precedence. The clock is read on both sides of
    // the request, with a second of slack each way for rounding.
    EXPECT_GE(precedence, before - 1);
    EXPECT_LE(precedence, after + 1);

    // present but empty is 0, not the default
    EXPECT_EQ(send("POST", "/capacity", "timeout_connect=&ip_maxbytes=5&security=always").body, R"({"id":2})");
    // Only the empty timeout_connect becomes 0; timeout_intro, absent from the form, still gets
    // -1.
    EXPECT_EQ(rows("select timeout_connect, timeout_intro, ip_maxbytes, security from capacity where id = 2"),
              std::vector<std::string>{"0|-1|5|always"});
    // its own precedence: the second may have turned since the first row's
    const std::string second = rows("select precedence from capacity where id = 2")[0];
    // an update writes every column: what the form leaves out is the default again
    EXPECT_EQ(send("POST", "/capacity", "id=2&name=second").body, R"({"id":2})");
    // The comparison is done inside the query and yields 1 when the precedence is unchanged, so
    // the row can be checked as one string. The earlier ip_maxbytes of 5 and security "always" are
    // back at their defaults.
    EXPECT_EQ(rows(limits + ", name, precedence = " + second + " from capacity where id = 2"),
              std::vector<std::string>{zeros + timeouts + "|second|1"})
        << "the precedence of an existing capacity stays";

    EXPECT_EQ(send("POST", "/pattern", "pattern=421+too+many&type=substr&greylisted_src_ip=1").body, R"({"id":1})");
    // The first seven characters of the shared list are "select ", dropped here so that the
    // columns can follow others.
    const std::string pattern = "select pattern, name, type, " + limits.substr(7) + ", pause, duration";
    // 18 zeros, not 21: maxqueue, flags and meaningful are spelled out at each use because
    // maxqueue defaults to -1 for a flood response, where a capacity gets 0.
    const std::string pzeros = "0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|";
    EXPECT_EQ(rows(pattern + " from flood_responses"),
              std::vector<std::string>{"421 too many||substr|" + pzeros + "-1|32|32|" + timeouts + "|0|0"});
    EXPECT_EQ(send("POST", "/pattern", "id=1&pattern=452&pause=60&duration=600&maxqueue=3").body, R"({"id":1})");
    // The second form names neither type nor greylisted_src_ip, so the type is emptied and 32|32
    // falls back to 0|0, while maxqueue, pause and duration take the posted numbers.
    EXPECT_EQ(rows(pattern + " from flood_responses"),
              std::vector<std::string>{"452|||" + pzeros + "3|0|0|" + timeouts + "|60|600"});
    // Five posts succeeded above, two creations and an update of capacities, then a creation and
    // an update of a flood response. The second take, which must be empty, shows that none of them
    // announced twice.
    EXPECT_EQ(announcements.take(10, 5), std::vector<std::string>(5, reload));
    EXPECT_EQ(announcements.take(0.2), std::vector<std::string>{});
}

// Fills the tables with plain inserts and reads them back through the views, so that the edit code
// has no part in the result.
TEST_F(Capacities, ViewsOfCapacitiesRulesSchedulesAndFloodResponses)
{
    // The lower precedence is inserted second, so the list comes out in the right order only if it
    // is sorted by precedence and not by id.
    console.exec("insert into capacity (name, precedence, flags, meaningful, maxqueue) values ('warm', 2, 1, 1, 5), "
                 "('cold', 1, 0, 0, 0)");
    // One rule by pool, one by address with pool_id -1, and one for capacity 99, which does not
    // exist.
    console.exec("insert into capacity_rules (pool_id, localip, domain, capacity_id) values "
                 "(3, '', 'example.com', 1), (-1, '192.0.2.1', '', 1), (4, '', '', 99)");
    auto list = json(get("/capacities"));
    ASSERT_EQ(list.size(), 2u) << "a rule of no capacity is shown nowhere";
    EXPECT_EQ(list.get(0).get("name").str(), "cold");
    EXPECT_EQ(list.get(0).get("rules").str(), Norvander::JSON::parse("[]").str());
    // A rule shows either its pool or its address: the first has no "localip" and the second,
    // stored with pool -1, no "pool_id". Both sides pass through the serialiser, so spacing does
    // not matter.
    EXPECT_EQ(list.get(1).get("rules").str(),
              Norvander::JSON::parse(R"([{"id": "1", "domain": "example.com", "pool_id": 3},
                                        {"id": "2", "domain": "", "localip": "192.0.2.1"}])")
                  .str());
    // The insert named five columns, and the rest differ from what a form stores: timeout_connect
    // shows 10 here, where a post that leaves it out stores -1. Most numbers are shown as strings;
    // the id, the switches and a rule's pool_id are plain numbers. Flags and meaningful of 1 make
    // timeout_means_delivered the one switch that is set.
    auto one = get("/capacity?id=1");
    same(one, R"({"id": 1, "name": "warm",
        "domain_maxmessages": "0", "domain_maxbytes": "-1", "domain_maxconnects": "0", "domain_maxconnections": "0",
        "domain_maxidle": "1", "domain_maxconnecting": "1",
        "ip_maxmessages": "0", "ip_maxbytes": "-1", "ip_maxconnects": "0", "ip_maxconnections": "0",
        "ip_maxidle": "1", "ip_maxconnecting": "1",
        "connection_maxmessages": "0", "connection_maxbytes": "-1", "connection_maxidletime": "0",
        "connection_minmessages": "10", "connection_offlinetime": "300", "connection_featurestime": "600",
        "timeout_connect": "10", "timeout_intro": "120", "timeout_ehlo": "60", "timeout_helo": "60",
        "timeout_starttls": "60", "timeout_authplain": "60", "timeout_authlogin": "60", "timeout_authusername": "60",
        "timeout_authpassword": "60", "timeout_authcram": "60", "timeout_authresponse": "60",
        "timeout_mailfrom": "60", "timeout_rcptto": "60", "timeout_data": "60", "timeout_message": "60",
        "timeout_rset": "60", "timeout_tls": "5", "security": "", "maxqueue": "5", "precedence": "2",
        "timeout_means_delivered": 1, "lost_means_delivered": -1, "prefer_idle_connections": -1,
        "greylisted_src_ip": -1, "greylisted_dst_ip": -1, "retry_bind_errors": -1, "intro_error": -1,
        "rules": [{"id": "1", "domain": "example.com", "pool_id": 3},
                  {"id": "2", "domain": "", "localip": "192.0.2.1"}]})");
    EXPECT_EQ(list.get(1).str(), json(one).str()) << "the list and the single view agree";
    // An id that is no number, no id at all, an id without a row and an empty table all give the
    // same bare 404.
    for (const char *missing : {"/capacity?id=abc", "/capacity", "/capacity?id=9", "/pattern?id=1"})
    {
        auto reply = get(missing);
        EXPECT_EQ(reply.status, 404) << missing;
        EXPECT_EQ(reply.body, "") << missing;
    }

    console.exec("insert into flood_responses (pattern, name, type) values ('421', 'busy', 'substr')");
    auto patterns = json(get("/patterns"));
    ASSERT_EQ(patterns.size(), 1u);
    auto pattern = json(get("/pattern?id=1"));
    EXPECT_EQ(patterns.get(0).str(), pattern.str());
    EXPECT_EQ(pattern.get("rules").str(), Norvander::JSON::parse("[]").str());
    std::vector<std::string> keys;
    // Collects the names in the order the object holds them, since that order is checked below.
    pattern.members([&](const char *name, const Norvander::JSON::Value &) { keys.push_back(name); });
    // Four keys identify the pattern, then come 18 limits and 17 timeouts, which puts "security"
    // at index 39. With it, maxqueue, pause and duration make 43, the seven flag entries 50, and
    // "rules" is the 51st.
    ASSERT_EQ(keys.size(), 51u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4),
              (std::vector<std::string>{"id", "pattern", "name", "type"}));
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 39, keys.begin() + 44),
              (std::vector<std::string>{"security", "maxqueue", "pause", "duration", "timeout_means_delivered"}));

    console.exec("insert into capacity_schedules (name) values ('ramp')");
    console.exec("insert into capacity_schedules_rules (localip, domain, schedule_id) values ('192.0.2.1', '', 1)");
    console.exec("insert into capacity_schedules_steps (schedule_id, capacity_id, day, transfer) values "
                 "(1, 2, 7, '100')");
    // The time is above 2147483647, so a view that went through a signed 32-bit number would show
    // it wrongly.
    console.exec("insert into capacity_schedules_states (localip, domain, day, updated) values "
                 "('192.0.2.1', '', 3, 4102444800)");
    same(get("/capacityschedules"), R"([{"id": 1, "name": "ramp"}])");
    same(get("/capacityschedulerules?id=1"), R"([{"id": 1, "localip": "192.0.2.1", "domain": "", "schedule_id": 1}])");
    // A list asked for with an unusable id is an empty list, unlike the single views, which answer
    // 404.
    same(get("/capacityschedulerules?id=x"), "[]");
    same(get("/capacityschedulesteps?id=1"),
         R"([{"id": 1, "schedule_id": 1, "capacity_id": 2, "day": 7, "transfer": "100"}])");
    same(get("/capacityschedulestates"),
         R"([{"id": 1, "localip": "192.0.2.1", "domain": "", "day": 3, "updated": "4102444800"}])");
}

// The position in the posted array becomes the precedence, counted from 0. Capacities that are not
// listed keep theirs.
TEST_F(Capacities, ReorderGivesTheListedCapacitiesTheirPositions)
{
    for (int i = 1; i <= 7; ++i)
        console.exec("insert into capacity (name, precedence) values ('c" + std::to_string(i) + "', " +
                     std::to_string(100 + i) + ")");
    const std::string order = "select id, precedence from capacity where id in (3, 5, 7) order by id";
    // Decoded, the last two are {"a":1} and the unterminated [7. Like a missing, empty or plain
    // number value they are no array, and are answered with 200 without touching a row.
    for (const char *unchanged : {"", "ids=", "ids=5", "ids=%7B%22a%22%3A1%7D", "ids=%5B7"})
    {
        auto reply = send("POST", "/capacities", unchanged);
        EXPECT_EQ(reply.status, 200) << unchanged;
        EXPECT_EQ(reply.body, "") << unchanged;
        EXPECT_EQ(rows(order), (std::vector<std::string>{"3|103", "5|105", "7|107"})) << unchanged;
    }
    // The array is [7, "3", 5]; an id given as a string counts like a number. Capacity 7 gets 0, 3
    // gets 1 and 5 gets 2.
    auto reply = send("POST", "/capacities", "ids=%5B7%2C+%223%22%2C+5%5D");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(rows(order), (std::vector<std::string>{"3|1", "5|2", "7|0"}));
    auto list = json(get("/capacities"));
    ASSERT_EQ(list.size(), 7u);
    std::string ids;
    for (size_t i = 0; i < list.size(); ++i)
        ids += std::to_string(list.get(static_cast<int>(i)).get("id").numeric()) + " ";
    // The unlisted ones still have 101, 102, 104 and 106, so they follow the three that were
    // reordered.
    EXPECT_EQ(ids, "7 3 5 1 2 4 6 ");
}

// A pair of source and domain belongs to one capacity or schedule, and a day to one step of its
// schedule. An edit that claims a taken one succeeds as "stolen" and names in "from" who had it.
TEST_F(Capacities, StealsAndRefusalsReloadOncePerSuccess)
{
    ConsoleTest::Announcements announcements("console-capacity-announcements");
    ConsoleTest::Lines lines;
    // Inserted directly, so it adds no announcement to those counted below.
    console.exec("insert into capacity_rules (pool_id, localip, domain, capacity_id) values (2, '', 'example.com', 4)");
    // The pair of pool 2 and example.com exists under capacity 4. The rule keeps its id 1 and
    // changes to capacity 9, and "from" is the previous capacity.
    same(send("POST", "/capacityrule", "capacity=9&pool_id=2&domain=example.com"),
         R"({"id": 1, "result": "stolen", "from": 4})");
    same(send("POST", "/capacityrule", "capacity=9&pool_id=3&localip=0.0.0.0&domain=*"),
         R"({"id": 2, "result": "created"})");
    // With a real address the pool gives way: the row below has -1 although the form said 3.
    same(send("POST", "/capacityrule", "capacity=5&pool_id=3&localip=192.0.2.1"), R"({"id": 3, "result": "created"})");
    EXPECT_EQ(rows("select id, pool_id, localip, domain, capacity_id from capacity_rules order by id"),
              (std::vector<std::string>{"1|2||example.com|9", "2|3|0.0.0.0||9", "3|-1|192.0.2.1||5"}));
    // Takes the three announcements of the posts above, so that the later count starts from
    // nothing.
    EXPECT_EQ(announcements.take(10, 3), std::vector<std::string>(3, reload));

    // what the form got wrong is refused with its reason
    const std::pair<const char *, const char *> refusals[] = {
        {"capacity=1&pool_id=07", "pool_id or localip: source 07 could not be parsed as pool ID"},
        {"capacity=1&localip=192.0.2.x", "pool_id or localip: Name or service not known"},
        {"capacity=1&localip=192.0.2.9%20", "pool_id or localip: Name or service not known"},
        {"capacity=1&domain=a_b.example", "domain: Non-digit/letter/hyphen in input"},
        {"capacity=1x", "capacity must be a whole number"},
    };
    // Values are checked whole: 07 is no pool although it would read as 7, a trailing space spoils
    // an address, and 1x is not taken as 1.
    for (const auto &[refused, reason] : refusals)
    {
        auto reply = send("POST", "/capacityrule", refused);
        EXPECT_EQ(reply.status, 400) << refused;
        EXPECT_EQ(reply.body, reason) << refused;
    }
    // A refused form is the user's mistake, so it must not be logged as a request error.
    EXPECT_EQ(lines.starting("Error while handling request - ", info), std::vector<std::string>{});

    // a schedule rule that cannot be moved
    same(send("POST", "/capacityschedulerule", "schedule_id=1&localip=192.0.2.1&domain=example.org"),
         R"({"id": 1, "result": "created"})");
    same(send("POST", "/capacityschedulerule", "schedule_id=2&localip=192.0.2.1&domain=example.org"),
         R"({"id": 1, "result": "stolen", "from": 1})");
    // Makes the database refuse the update, a failure that no form could provoke.
    console.exec("create trigger refuse_move before update on capacity_schedules_rules "
                 "begin select raise(abort, 'refused'); end");
    auto reply = send("POST", "/capacityschedulerule", "schedule_id=3&localip=192.0.2.1&domain=example.org");
    // Dropped before the checks, because the database is shared with the tests that follow and
    // later moves would be refused as well.
    console.exec("drop trigger refuse_move");
    EXPECT_EQ(reply.status, 400);
    // The rule is still with schedule 2, where the last successful move left it.
    EXPECT_EQ(rows("select schedule_id from capacity_schedules_rules"), std::vector<std::string>{"2"});

    // a step on a day that another step of the schedule has
    same(send("POST", "/capacityschedulestep", "schedule_id=1&capacity_id=4&day=1&transfer=10"),
         R"({"id": 1, "result": "created"})");
    same(send("POST", "/capacityschedulestep", "schedule_id=1&capacity_id=5&day=2"),
         R"({"id": 2, "result": "created"})");
    // Moving step 2 onto day 1 removes step 1 and keeps id 2. For steps "from" is the id of the
    // step that gave way, not its capacity, which was 4.
    same(send("POST", "/capacityschedulestep", "id=2&schedule_id=1&capacity_id=6&day=1"),
         R"({"id": 2, "result": "stolen", "from": 1})");
    // A new step on the taken day gets its own id, 3, and step 2 is removed.
    same(send("POST", "/capacityschedulestep", "schedule_id=1&capacity_id=7&day=1"),
         R"({"id": 3, "result": "stolen", "from": 2})");
    // The condition on the transfer limits the refusal to the one insert that follows.
    console.exec("create trigger refuse_step before insert on capacity_schedules_steps when new.transfer = 'no' "
                 "begin select raise(abort, 'refused'); end");
    reply = send("POST", "/capacityschedulestep", "schedule_id=1&capacity_id=8&day=1&transfer=no");
    console.exec("drop trigger refuse_step");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(rows("select id from capacity_schedules_steps"), std::vector<std::string>{})
        << "the step that gave way stays removed";
    // Two schedule rule edits and four step edits succeeded since the last take. The refused
    // requests announce nothing, even the one that removed a step.
    EXPECT_EQ(announcements.take(10, 6), std::vector<std::string>(6, reload));
    EXPECT_EQ(announcements.take(0.3), std::vector<std::string>{}) << "none after a 400 or a 500";
}

// First the edits of schedule states, then removals over two capacities and two schedules linked
// crosswise, so that a removal that takes too much or too little shows in the ids left.
TEST_F(Capacities, StatesAndCascades)
{
    ConsoleTest::Announcements announcements("console-capacity-announcements");
    // An id makes the edit an update. With no matching row it changes nothing, yet it answers with
    // the id and still counts among the three announcements below.
    EXPECT_EQ(send("POST", "/capacityschedulestate", "id=1&day=4&localip=192.0.2.1").body, R"({"id":1})");
    EXPECT_EQ(rows("select id from capacity_schedules_states"), std::vector<std::string>{});
    EXPECT_EQ(send("POST", "/capacityschedulestate", "day=2&localip=192.0.2.1&domain=example.com").body, R"({"id":1})");
    // Without an id this would be a second state of the same address and domain, which is refused.
    EXPECT_EQ(send("POST", "/capacityschedulestate", "day=3&localip=192.0.2.1&domain=example.com").status, 400);
    const auto before = std::time(nullptr);
    // The update finds its row by address and domain: the row with id 1 changes although the form
    // says 9, and the reply repeats the form's id.
    EXPECT_EQ(send("POST", "/capacityschedulestate", "id=9&day=5&localip=192.0.2.1&domain=example.com").body,
              R"({"id":9})");
    auto state = rows("select id, day, updated from capacity_schedules_states");
    ASSERT_EQ(state.size(), 1u);
    // The first four characters cover id and day; what follows them is the time of the update,
    // compared with the clock below.
    EXPECT_EQ(state[0].substr(0, 4), "1|5|");
    EXPECT_GE(std::stol(state[0].substr(4)), before - 1);
    EXPECT_EQ(announcements.take(10, 3), std::vector<std::string>(3, reload));

    // two capacities, two schedules, each with what hangs on it
    console.exec("insert into capacity (name) values ('a'), ('b')");
    console.exec("insert into capacity_rules (pool_id, localip, domain, capacity_id) values (1, '', '', 1), "
                 "(2, '', '', 2)");
    console.exec("insert into capacity_schedules (name) values ('one'), ('two')");
    console.exec("insert into capacity_schedules_rules (localip, domain, schedule_id) values "
                 "('192.0.2.1', 'example.com', 1), ('192.0.2.2', '', 2)");
    // These become steps 1 to 4. Removing capacity 1 takes steps 1 and 4, one from each schedule,
    // and leaves 2 and 3.
    console.exec("insert into capacity_schedules_steps (schedule_id, capacity_id, day) values (1, 1, 1), (1, 2, 2), "
                 "(2, 2, 1), (2, 1, 2)");
    // These become states 2 and 3, after the one left from above. The last shares its domain with
    // schedule 1's rule but not its address, so it has to survive the removal of that schedule.
    console.exec("insert into capacity_schedules_states (localip, domain, day) values ('192.0.2.2', '', 1), "
                 "('192.0.2.3', 'example.com', 1)");
    auto empty = [&](const char *path, const char *body)
    {
        auto reply = send("DELETE", path, body);
        EXPECT_EQ(reply.status, 200) << path << " " << body;
        EXPECT_EQ(reply.body, "") << path << " " << body;
    };
    empty("/capacity", "id=1");
    EXPECT_EQ(rows("select id from capacity"), std::vector<std::string>{"2"});
    EXPECT_EQ(rows("select capacity_id from capacity_rules"), std::vector<std::string>{"2"});
    EXPECT_EQ(rows("select id from capacity_schedules_steps order by id"), (std::vector<std::string>{"2", "3"}));
    // Takes the schedule's rule, its remaining step 2 and the state whose address and domain match
    // the rule.
    empty("/capacityschedule", "id=1");
    EXPECT_EQ(rows("select id from capacity_schedules"), std::vector<std::string>{"2"});
    EXPECT_EQ(rows("select schedule_id from capacity_schedules_rules"), std::vector<std::string>{"2"});
    EXPECT_EQ(rows("select id from capacity_schedules_steps"), std::vector<std::string>{"3"});
    EXPECT_EQ(rows("select localip from capacity_schedules_states order by id"),
              (std::vector<std::string>{"192.0.2.2", "192.0.2.3"}))
        << "the state of schedule 1's pair went";
    // The id is that of a schedule: the states of its rules' pairs go, and nothing else of it.
    empty("/capacityschedulestates", "id=2");
    EXPECT_EQ(rows("select localip from capacity_schedules_states"), std::vector<std::string>{"192.0.2.3"});
    EXPECT_EQ(rows("select id from capacity_schedules_rules"), std::vector<std::string>{"2"}) << "its rules stay";
    // Removing what does not exist is answered like any other removal.
    for (const char *path : {"/capacity", "/capacityrule", "/capacityschedule", "/capacityschedulerule",
                             "/capacityschedulestep", "/capacityschedulestate", "/capacityschedulestates", "/pattern"})
        empty(path, "id=99");
    EXPECT_EQ(rows("select count(*) from capacity_schedules_states"), std::vector<std::string>{"1"});
    // Three removals with rows to remove and eight without; each of the eleven announces a reload.
    EXPECT_EQ(announcements.take(10, 11), std::vector<std::string>(11, reload));
}

// The same edits straight on each engine's settings database.
class Engines : public testing::TestWithParam<DatabaseTest::Engine>
{
protected:
    // Starts each test from new tables on the engine under test. An engine without a usable
    // address fails here with its error instead of being passed over.
    void SetUp() override
    {
        std::string error;
        auto address = DatabaseTest::address(GetParam(), "capacity-", error);
        ASSERT_EQ(error, "");
        file = build({"--database=" + address});
        {
            // The inner scope closes this connection before the tables are made again.
            Norvander::Sql::Connection plain(file->database().dsn());
            // made afresh, so that every engine counts ids from 1
            for (const char *table : tables)
                ASSERT_TRUE(plain.drop(Norvander::Sql::Table(table)));
        }
        // Creates the tables just dropped; the connection used by the tests is opened after that.
        ASSERT_TRUE(Database::Tables(file->database()).repair());
        database = std::make_unique<Database::Connection>(file->database(), nullptr);
    }

    std::vector<std::string> rows(const std::string &query) { return DatabaseTest::rows(database.get(), query); }

    // Members are destroyed in reverse order, so the connection closes before the configuration it
    // was opened from goes away.
    ConfigTest::Build build;
    std::unique_ptr<Config::File> file;
    std::unique_ptr<Database::Connection> database;
};

std::string result(const Web::ResultData &data)
{
    return data.str();
}

// Parsed and serialised again, so that the text compares equal to a result whatever spacing the
// test uses.
std::string expected(const char *text)
{
    return Norvander::JSON::parse(text).str();
}

// Calls the edit functions directly, without HTTP, so that the conflict handling meets each
// engine's own way of reporting a duplicate.
TEST_P(Engines, Steals)
{
    using WebTest::form;
    EXPECT_EQ(result(Web::capacity_rule_edit(*database, form({{"capacity", "4"}, {"pool_id", "2"}}))),
              expected(R"({"id": 1, "result": "created"})"));
    // The first rule named no domain and this one names *; both are stored as empty, so the two
    // collide and the rule moves from capacity 4 to 9.
    EXPECT_EQ(result(Web::capacity_rule_edit(*database, form({{"capacity", "9"}, {"pool_id", "2"}, {"domain", "*"}}))),
              expected(R"({"id": 1, "result": "stolen", "from": 4})"));
    EXPECT_EQ(rows("select pool_id, localip, domain, capacity_id from capacity_rules"),
              std::vector<std::string>{"2|||9"});

    EXPECT_EQ(result(Web::capacity_schedule_rule_edit(
                  *database, form({{"schedule_id", "1"}, {"localip", "192.0.2.1"}, {"domain", "example.com"}}))),
              expected(R"({"id": 1, "result": "created"})"));
    EXPECT_EQ(result(Web::capacity_schedule_rule_edit(
                  *database, form({{"schedule_id", "3"}, {"localip", "192.0.2.1"}, {"domain", "example.com"}}))),
              expected(R"({"id": 1, "result": "stolen", "from": 1})"));
    EXPECT_EQ(rows("select schedule_id from capacity_schedules_rules"), std::vector<std::string>{"3"});

    auto step = [&](const WebTest::Fields &fields)
    { return result(Web::capacity_schedule_step_edit(*database, form(fields))); };
    EXPECT_EQ(step({{"schedule_id", "1"}, {"capacity_id", "4"}, {"day", "1"}}),
              expected(R"({"id": 1, "result": "created"})"));
    // Day 1 is taken by step 1. The new step's id depends on the engine, so it is read from the
    // table first and then expected in the reply.
    const auto stolen = step({{"schedule_id", "1"}, {"capacity_id", "5"}, {"day", "1"}, {"transfer", "x"}});
    // the engines with sequences have spent an id on the refused insert
    auto now = rows("select id, schedule_id, capacity_id, day, transfer from capacity_schedules_steps");
    ASSERT_EQ(now.size(), 1u);
    // Cuts the row at its first separator, leaving everything but the id to compare.
    EXPECT_EQ(now[0].substr(now[0].find('|')), "|1|5|1|x");
    EXPECT_EQ(
        stolen,
        expected(("{\"id\": " + now[0].substr(0, now[0].find('|')) + R"(, "result": "stolen", "from": 1})").c_str()));
    // All edits of this test together marked the capacities as changed and no other kind of
    // setting.
    EXPECT_EQ(database->changed().mask(), Database::UpdateFlag::capacities);
}

// The same rules as over HTTP, but with the time passed in, so the stored "updated" can be
// compared exactly.
TEST_P(Engines, StatesAndCascades)
{
    using WebTest::form;
    const int64_t later = 4102444800;
    EXPECT_EQ(Web::capacity_schedule_state_edit(*database, form({{"id", "1"}, {"day", "2"}}), later), 1);
    EXPECT_EQ(rows("select id from capacity_schedules_states"), std::vector<std::string>{});
    const auto pair = form({{"day", "2"}, {"localip", "192.0.2.1"}, {"domain", "example.com"}});
    EXPECT_EQ(Web::capacity_schedule_state_edit(*database, pair, later), 1);
    try
    {
        // A refusal leaves the function as a thrown int holding the HTTP status, so returning
        // normally is the failure here.
        Web::capacity_schedule_state_edit(*database, pair, later);
        ADD_FAILURE() << "a second state of one pair";
    }
    catch (int status)
    {
        EXPECT_EQ(status, 400);
    }
    EXPECT_EQ(rows("select localip, domain, day, updated from capacity_schedules_states"),
              std::vector<std::string>{"192.0.2.1|example.com|2|4102444800"});

    // One row per insert, so the ids follow the order of the list. Schedule 2 has a rule, a step
    // and a state but no row of its own.
    for (const char *statement :
         {"insert into capacity (name) values ('a')", "insert into capacity (name) values ('b')",
          "insert into capacity_rules (pool_id, localip, domain, capacity_id) values (1, '', '', 1)",
          "insert into capacity_rules (pool_id, localip, domain, capacity_id) values (2, '', '', 2)",
          "insert into capacity_schedules (name) values ('one')",
          "insert into capacity_schedules_rules (localip, domain, schedule_id) values ('192.0.2.1', 'example.com', 1)",
          "insert into capacity_schedules_rules (localip, domain, schedule_id) values ('192.0.2.2', '', 2)",
          "insert into capacity_schedules_steps (schedule_id, capacity_id, day) values (1, 2, 1)",
          "insert into capacity_schedules_steps (schedule_id, capacity_id, day) values (2, 1, 1)",
          "insert into capacity_schedules_states (localip, domain, day) values ('192.0.2.2', '', 1)"})
        ASSERT_TRUE(Norvander::Sql::Statement(database.get(), statement).execute()) << statement;
    // Takes rule 1 and the step of schedule 2 that used capacity 1; the step of schedule 1 uses
    // capacity 2 and stays.
    EXPECT_EQ(Web::capacity_removal(*database, 1), 0);
    EXPECT_EQ(rows("select id from capacity"), std::vector<std::string>{"2"});
    EXPECT_EQ(rows("select capacity_id from capacity_rules"), std::vector<std::string>{"2"});
    EXPECT_EQ(rows("select schedule_id from capacity_schedules_steps"), std::vector<std::string>{"1"});
    // Finds the states through the schedule's rules, so it works for schedule 2 even without a row
    // in capacity_schedules.
    EXPECT_EQ(Web::capacity_schedule_states_removal(*database, 2), 0);
    EXPECT_EQ(rows("select localip from capacity_schedules_states"), std::vector<std::string>{"192.0.2.1"});
    // The state stored at the start has the pair of schedule 1's rule, so it goes along with the
    // rule and the step, and no state is left.
    EXPECT_EQ(Web::capacity_schedule_removal(*database, 1), 0);
    EXPECT_EQ(rows("select id from capacity_schedules"), std::vector<std::string>{});
    EXPECT_EQ(rows("select schedule_id from capacity_schedules_rules"), std::vector<std::string>{"2"});
    EXPECT_EQ(rows("select id from capacity_schedules_steps"), std::vector<std::string>{});
    EXPECT_EQ(rows("select id from capacity_schedules_states"), std::vector<std::string>{});
}

// Every other statement of the group once: the edits of capacities, schedules and flood responses, the reorder,
// and the views' reads.
TEST_P(Engines, EditsAndViews)
{
    using WebTest::form;
    EXPECT_EQ(Web::capacity_edit(*database, form({{"name", "a"}, {"retry_bind_errors", "1"}}), 4102444800), 1);
    EXPECT_EQ(Web::capacity_edit(*database, form({{"name", "b"}}), 4102444801), 2);
    // Leaves out retry_bind_errors, so the flag set on creation is gone again: flags and
    // meaningful are both 0 below.
    EXPECT_EQ(Web::capacity_edit(*database, form({{"id", "1"}, {"name", "c"}, {"maxqueue", "3"}}), 0), 1);
    // Replaces the precedences taken from the passed times: capacity 2 gets 0 and capacity 1 gets
    // 1, which also fixes the order of the list below.
    EXPECT_EQ(Web::capacity_order(*database, form({{"ids", "[2, \"1\"]"}})), 0);
    EXPECT_EQ(Web::capacity_schedule_edit(*database, form({{"name", "ramp"}})), 1);
    EXPECT_EQ(Web::capacity_schedule_edit(*database, form({{"id", "1"}, {"name", "steep"}})), 1);
    EXPECT_EQ(Web::pattern_edit(*database, form({{"pattern", "421"}, {"type", "substr"}})), 1);
    EXPECT_EQ(Web::pattern_edit(*database, form({{"id", "1"}, {"pattern", "452"}, {"intro_error", "failure"}})), 1);
    EXPECT_EQ(rows("select id, name, maxqueue, flags, meaningful, precedence from capacity order by id"),
              (std::vector<std::string>{"1|c|3|0|0|1", "2|b|0|0|0|0"}));
    EXPECT_EQ(rows("select name from capacity_schedules"), std::vector<std::string>{"steep"});

    ASSERT_TRUE(Norvander::Sql::Statement(database.get(), "insert into capacity_rules (pool_id, localip, domain, "
                                                          "capacity_id) values (-1, '192.0.2.1', '', 1)")
                    .execute());
    // The list is put together from two queries, one for the capacities and one for the rules of
    // all of them.
    Web::CapacitiesData list(Norvander::Sql::Rows(database.get(), Database::q_select_capacities),
                             Norvander::Sql::Rows(database.get(), Database::q_select_capacity_all_rules));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.get(0).get("name").str(), "b");
    Norvander::Sql::Statement select(database.get(), Database::q_select_capacity);
    select << 1;
    // The temporary Rows ends with this declaration, so the object has to take what it needs from
    // the row while it is constructed.
    Web::CapacityData one(*Norvander::Sql::Rows(select).begin());
    // The single view gets its rules from a query of its own; only with them can it equal the
    // entry in the list.
    one.set("rules", Web::CapacityRules(database.get(), 1));
    EXPECT_EQ(one.str(), list.get(1).str());
    Norvander::Sql::Statement pattern(database.get(), Database::q_select_flood_response);
    pattern << 1;
    Web::CapacityData flood(*Norvander::Sql::Rows(pattern).begin());
    EXPECT_EQ(flood.get("pattern").str(), "452");
    // The update did not name maxqueue, so it shows the flood response's default, as a string.
    EXPECT_EQ(flood.get("maxqueue").str(), "-1");
    EXPECT_EQ(flood.get("intro_error").str(), "failure");
}

const DatabaseTest::Engine engines[] = {DatabaseTest::sqlite, DatabaseTest::postgresql, DatabaseTest::mariadb};

// The engine's name becomes the suffix of each test's name. GoogleTest accepts letters, digits and
// underscores there, and no name twice.
INSTANTIATE_TEST_SUITE_P(Engines, Engines, testing::ValuesIn(engines),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
