// The console's rewrite and response rules over HTTP with a bearer token, on the application's SQLite settings: the
// views of stored rows (compared as whole JSON), the reply texts matched against the loaded patterns, the edits with
// what they store, answer and log, one reload announcement per success, and the rules the loaders make of the rows.
#include "console.h"

#include "config/database.h"
#include "config/file.h"
#include "database/loader.h"
#include "database/rows.h"
#include "database/snapshot.h"
#include "database/updateflag.h"
#include "foundation/json/value.h"
#include "responses/action.h"
#include "responses/pattern.h"
#include "responses/settings.h"
#include "rewrites/settings.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "web/console/rules.h"
#include "web/console/server.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

using ConsoleTest::Console;
using ConsoleTest::Reply;
using Norvander::Logging::info;

// Must carry the same text as the token that SetUp stores, or the requests of the tests are not
// let in.
constexpr const char *bearer = "Authorization: Bearer rules token";
// The text of the announcement expected after an accepted rewrite edit, compared as it stands,
// spaces included. The response edits have their own text below, so a mix-up of the two kinds
// shows.
constexpr const char *rewrites = R"({ "reload": 64 })";
constexpr const char *responses = R"({ "reload": 32 })";

// The tables the tests write to. A test that uses another one has to add it here, because the
// console and its database outlive a single test.
const char *const tables[] = {"rewrite_triggers",  "rewrite_conditions", "rewrite_actions",
                              "response_patterns", "response_actions",   "response_patterns_actions"};

// One case of an edit: what it answers and stores, and the log line it leaves ("" for none).
struct Edit
{
    // The path and the form as it is posted, with its escapes already in place; both also name the
    // case in a failure.
    const char *path, *body;
    long status;
    // The whole body of the reply, compared exactly; "" where the reply has none.
    const char *answer;
    /// The row as the check query shows it; null: nothing to look at.
    const char *row;
    // Null asks for exactly one logged line without fixing its words, for messages whose text is
    // not worth pinning down.
    const char *log;
};

// Fixture around the one console shared by the tests. Requests go over HTTP with the bearer
// header, while the stored rows are read on a connection of the test's own, so that an edit is
// checked by what it left in the database and not just by its answer.
class Rules : public testing::Test, protected ConsoleTest::Bearer
{
protected:
    Rules() : Bearer(bearer) {}

    void SetUp() override
    {
        // The token is stored anew for each test, with the text that the bearer header sends.
        console.tokens();
        console.token("rules", "rules token");
        // Rows of an earlier test would shift the ids and orders expected here. Clearing the
        // tables does not touch the rules the server has already loaded; see reloaded() for those.
        for (const char *table : tables)
            console.clear(table);
        db = std::make_unique<Norvander::Sql::Connection>(console.config().database().dsn());
    }

    // Gives one text per row, its columns joined by "|": an empty column shows as nothing between
    // two bars, as in "new||-1|||0|0|0|1".
    std::vector<std::string> rows(const std::string &query) { return DatabaseTest::rows(db.get(), query); }

    /// The stored JSON text of a value column, as the library writes it.
    std::string stored(const char *table, int id)
    {
        // Parsing and writing again evens out the spacing, so the result can be compared with
        // normalized(). The id is expected to name exactly one row; otherwise "no row" comes back,
        // which equals no JSON text and fails the comparison.
        auto values = rows(std::string("select value from ") + table + " where id = " + std::to_string(id));
        if (values.size() != 1) return "no row";
        return Norvander::JSON::parse(values[0].c_str()).str();
    }

    /// Reloads the response rules and waits until the console holds a snapshot with `patterns` of them.
    void reloaded(size_t patterns)
    {
        // Taken before the reload is asked for. Taken after it, this could already be the new
        // snapshot, and the wait for a different one would run out.
        const auto before = console.application().webserver()->snapshot();
        console.application().loader()->reload(Database::UpdateFlag(Database::UpdateFlag::responses));
        EXPECT_TRUE(console.until(
            [&]
            {
                // Both conditions are needed. The count alone may already hold in the old
                // snapshot, as with reloaded(0) on a console without patterns, and a new snapshot
                // alone may not have the awaited rows yet.
                const auto now = console.application().webserver()->snapshot();
                return now != before && now->responses()->patterns().size() == patterns;
            }));
    }

    /// Posts the case's form and checks its answer, then `check` on the reply, the error it logs and the reload
    /// `announced` after a 200 (none otherwise).
    void edit(const Edit &c, ConsoleTest::Announcements &announcements, const char *announced,
              const std::function<void(const Reply &)> &check)
    {
        // Puts the path and form of the case into the failures below, which would otherwise all
        // point at the same lines.
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        // Made before the request, so that what the request logs falls into its lifetime.
        ConsoleTest::Lines lines;
        auto reply = post(c.path, c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.answer);
        check(reply);
        // Counts just the lines with this prefix; whatever else the console logs meanwhile does
        // not disturb the case.
        auto logged = lines.starting("Error while handling request - ", info);
        if (c.log == nullptr)
            EXPECT_EQ(logged.size(), 1u);
        else
            EXPECT_EQ(logged, *c.log ? std::vector<std::string>{c.log} : std::vector<std::string>{});
        // Waits long for the announcement that must come and briefly where none may come. The
        // announcement is taken here, case by case, so none is left over to be counted for the
        // next case.
        EXPECT_EQ(announcements.take(c.status == 200 ? 10 : 0.3, 1),
                  c.status == 200 ? std::vector<std::string>{announced} : std::vector<std::string>{});
    }

    // A reference to the shared console: what a test changes in it stays until someone changes it
    // back, hence the clearing in SetUp.
    Console &console = Console::get();
    std::unique_ptr<Norvander::Sql::Connection> db;
};

/// The JSON text as the library writes it.
std::string normalized(const char *json)
{
    return Norvander::JSON::parse(json).str();
}

TEST_F(Rules, RewriteViews)
{
    // An empty table gives an empty array and not an error.
    for (const char *path : {"/rewritetriggers", "/rewriteconditions", "/rewriteactions"})
        same(path, "[]");
    // The precedences run against the ids, so that a list sorted by id would fail. The odd flags
    // try out texts in these columns: '' and '0' as final and '0x' as enabled read as false, 'yes'
    // and 'x' as true.
    console.exec("insert into rewrite_triggers (id, name, tag, pool_id, ip_from, domain, precedence, final, begin, "
                 "until, enabled) values "
                 "(1, 'from ip', 'news', -1, '192.0.2.1', 'example.com', 20, 0, 0, 4102444800, 1), "
                 "(2, 'empty', '', 3, '', '', 10, '', 1700000000, 0, 0), "
                 "(3, 'zero text', '', -1, '', '', 30, '0', 0, 0, ''), "
                 "(4, 'yes', '', -1, '', '', 40, 'yes', 0, 0, '0x'), "
                 "(5, 'one', '', -1, '', '', 4102444800, 1, 0, 0, 'x')");
    // Sorted by precedence: 10, 20, 30, 40 and 4102444800 give the ids 2, 1, 3, 4, 5. The column
    // ip_from comes out as "localip" at the end. A time of 0 means no limit and is null; any other
    // is split into timestamp, date and time in UTC.
    same("/rewritetriggers", R"([
        {"id": 2, "name": "empty", "tag": "", "pool_id": 3, "domain": "", "precedence": 10, "final": false,
         "begin": {"timestamp": 1700000000, "date": "2023-11-14", "time": "22:13:20"}, "until": null,
         "enabled": false, "localip": ""},
        {"id": 1, "name": "from ip", "tag": "news", "pool_id": -1, "domain": "example.com", "precedence": 20,
         "final": false, "begin": null,
         "until": {"timestamp": 4102444800, "date": "2100-01-01", "time": "00:00:00"}, "enabled": true,
         "localip": "192.0.2.1"},
        {"id": 3, "name": "zero text", "tag": "", "pool_id": -1, "domain": "", "precedence": 30, "final": false,
         "begin": null, "until": null, "enabled": false, "localip": ""},
        {"id": 4, "name": "yes", "tag": "", "pool_id": -1, "domain": "", "precedence": 40, "final": true,
         "begin": null, "until": null, "enabled": false, "localip": ""},
        {"id": 5, "name": "one", "tag": "", "pool_id": -1, "domain": "", "precedence": 4102444800, "final": true,
         "begin": null, "until": null, "enabled": true, "localip": ""}])");

    // The members of a stored JSON object are to be lifted into the row. Three values are no
    // objects: a text that is not JSON, an array and an empty text.
    console.exec("insert into rewrite_conditions (trigger_id, type, value) values "
                 "(1, 'envelope-equals', '{\"value\": \"a@example.com\"}'), "
                 "(2, 'json-property-equals', '{\"property\": \"/x\", \"value\": {\"deep\": [1]}}'), "
                 "(1, 'subject-contains', 'not json'), (2, 'subject-equals', '[\"array\"]'), "
                 "(1, 'envelope-contains', '')");
    // The value column itself is gone from the rows: its members stand in its place, and rows 3 to
    // 5, whose values are no objects, show nothing for it.
    const char *conditions = R"([
        {"id": 1, "trigger_id": 1, "type": "envelope-equals", "value": "a@example.com"},
        {"id": 2, "trigger_id": 2, "type": "json-property-equals", "property": "/x", "value": {"deep": [1]}},
        {"id": 3, "trigger_id": 1, "type": "subject-contains"},
        {"id": 4, "trigger_id": 2, "type": "subject-equals"},
        {"id": 5, "trigger_id": 1, "type": "envelope-contains"}])";
    // A trigger_id of 0, an empty one and one that is no number count as not given and list every
    // condition.
    for (const char *all : {"/rewriteconditions", "/rewriteconditions?trigger_id=0", "/rewriteconditions?trigger_id=x",
                            "/rewriteconditions?trigger_id="})
        same(all, conditions);
    same("/rewriteconditions?trigger_id=2", R"([
        {"id": 2, "trigger_id": 2, "type": "json-property-equals", "property": "/x", "value": {"deep": [1]}},
        {"id": 4, "trigger_id": 2, "type": "subject-equals"}])");
    // An id without conditions gives an empty list; it must not fall back to the full one.
    same("/rewriteconditions?trigger_id=7", "[]");

    // The smarthost row stores a password, which the view has to leave out. Row 3 has the number 7
    // as its value, which is valid JSON but no object, while row 4 has an empty object.
    console.exec("insert into rewrite_actions (trigger_id, action, value, precedence, begin, until) values "
                 "(1, 'smarthost', '{\"hostname\": \"relay.test\", \"port\": 2525, \"username\": \"u\", "
                 "\"password\": \"secret\"}', 5, 0, 0), "
                 "(1, 'delay', '{\"delay\": 90}', 3, 4102444800, 0), (2, 'fail', '7', 7, 0, 0), "
                 "(2, 'unsetpool', '{}', 1, 0, 0)");
    // Sorted by precedence 1, 3, 5, 7. Where the value is an object, even an empty one, precedence
    // is a number at the end. Row 3 has no object, so its precedence stays the text "7" ahead of
    // the times.
    const char *actions = R"([
        {"id": 4, "trigger_id": 2, "action": "unsetpool", "begin": null, "until": null, "precedence": 1},
        {"id": 2, "trigger_id": 1, "action": "delay",
         "begin": {"timestamp": 4102444800, "date": "2100-01-01", "time": "00:00:00"}, "until": null, "delay": 90,
         "precedence": 3},
        {"id": 1, "trigger_id": 1, "action": "smarthost", "begin": null, "until": null, "hostname": "relay.test",
         "port": 2525, "username": "u", "precedence": 5},
        {"id": 3, "trigger_id": 2, "action": "fail", "precedence": "7", "begin": null, "until": null}])";
    for (const char *all : {"/rewriteactions", "/rewriteactions?trigger_id=0", "/rewriteactions?trigger_id=x1"})
        same(all, actions);
    same("/rewriteactions?trigger_id=1", R"([
        {"id": 2, "trigger_id": 1, "action": "delay",
         "begin": {"timestamp": 4102444800, "date": "2100-01-01", "time": "00:00:00"}, "until": null, "delay": 90,
         "precedence": 3},
        {"id": 1, "trigger_id": 1, "action": "smarthost", "begin": null, "until": null, "hostname": "relay.test",
         "port": 2525, "username": "u", "precedence": 5}])");
    // Searches the raw body, so the password would be found under any member name.
    EXPECT_EQ(get("/rewriteactions").body.find("secret"), std::string::npos);

    // the schema keeps NULL out of its columns; a row that has one reads it as false and as no value
    Norvander::Sql::Rows nulls(db.get(), "select 1 as id, 2 as trigger_id, NULL as precedence, NULL as final, "
                                         "NULL as enabled, NULL as ip_from, NULL as value, 0 as begin");
    // The trigger view turns the nulls into typed values: 0 for the precedence, false for both
    // flags, and an empty "localip" moved to the end.
    EXPECT_EQ(Web::RewriteTriggerData(*nulls.begin()).str(),
              normalized(R"({"id": 1, "trigger_id": 2, "precedence": 0, "final": false, "enabled": false, "value": "",
                          "begin": null, "localip": ""})"));
    // The same row through the action view, which knows nothing of final, enabled and ip_from and
    // passes them on as empty texts. The null value is dropped and, being no object, leaves the
    // precedence as text too.
    EXPECT_EQ(Web::RewriteActionData(*nulls.begin()).str(),
              normalized(R"({"id": 1, "trigger_id": 2, "precedence": "", "final": "", "enabled": "", "ip_from": "",
                          "begin": null})"));
}

TEST_F(Rules, ResponseViews)
{
    for (const char *path : {"/responsepatterns", "/responseactions", "/responsecrosses"})
        same(path, "[]");
    // Unlike the lists, the paths for one row answer 404 when the id is missing, 0 or unknown.
    for (const char *path : {"/responsepattern", "/responsepattern?id=0", "/responsepattern?id=1", "/responseaction",
                             "/responseaction?id=1", "/responsecross", "/responsecross?id=1"})
        empty(path, 404);
    // The finals 1, '' and '00' must read as true, false and false. The priorities 2, 1, 3 put row
    // 2 first.
    console.exec("insert into response_patterns (domain, pool_id, localip, pattern, name, type, priority, final) "
                 "values ('example.com', -1, '192.0.2.1', '5.7.1', 'blocked', 'substr', 2, 1), "
                 "('', 4, '', '^550 .*', 'any', 'regex', 1, ''), ('', -1, '', 'x', 'n', 'exact', 3, '00')");
    // Used twice below, so the list and the path for a single row are held to the same view.
    const char *second = R"({"id": 2, "domain": "", "pool_id": 4, "localip": "", "pattern": "^550 .*", "name": "any",
        "type": "regex", "priority": 1, "final": false})";
    same("/responsepatterns", (std::string("[") + second + R"(,
        {"id": 1, "domain": "example.com", "pool_id": -1, "localip": "192.0.2.1", "pattern": "5.7.1",
         "name": "blocked", "type": "substr", "priority": 2, "final": true},
        {"id": 3, "domain": "", "pool_id": -1, "localip": "", "pattern": "x", "name": "n", "type": "exact",
         "priority": 3, "final": false}])")
                                  .c_str());
    same("/responsepattern?id=2", second);

    // The second value is not JSON and adds no members. In the third the tag is null, which must
    // still show as a member and not vanish.
    console.exec("insert into response_actions (name, action, value) values "
                 "('retry', 'retry', '{\"individual\": true, \"delay\": 300, \"bind_source_ip\": false, "
                 "\"bind_target_ip\": false}'), ('broken', 'fail', 'nonsense'), ('tag', 'addtag', '{\"tag\": null}')");
    same("/responseactions", R"([
        {"id": 1, "name": "retry", "action": "retry", "individual": true, "delay": 300, "bind_source_ip": false,
         "bind_target_ip": false},
        {"id": 2, "name": "broken", "action": "fail"},
        {"id": 3, "name": "tag", "action": "addtag", "tag": null}])");
    same("/responseaction?id=2", R"({"id": 2, "name": "broken", "action": "fail"})");

    // None of these patterns and actions exist. The crosses are listed from their own table, so
    // they show all the same.
    console.exec("insert into response_patterns_actions (pattern_id, action_id, priority) values "
                 "(5, 7, 3), (5, 1, 1), (6, 7, 2), (8, 9, 0)");
    // With both ids given the pattern decides: the cross to action 1 is listed although action 7
    // was asked for.
    same("/responsecrosses?pattern_id=5&action_id=7", R"([
        {"id": 2, "pattern_id": 5, "action_id": 1, "priority": 1},
        {"id": 1, "pattern_id": 5, "action_id": 7, "priority": 3}])");
    same("/responsecrosses?action_id=7", R"([
        {"id": 3, "pattern_id": 6, "action_id": 7, "priority": 2},
        {"id": 1, "pattern_id": 5, "action_id": 7, "priority": 3}])");
    // Ids of 0 and texts that are no numbers count as not given, so the whole list comes back,
    // sorted by priority.
    for (const char *all : {"/responsecrosses", "/responsecrosses?pattern_id=0&action_id=x"})
        same(all, R"([
            {"id": 4, "pattern_id": 8, "action_id": 9, "priority": 0},
            {"id": 2, "pattern_id": 5, "action_id": 1, "priority": 1},
            {"id": 3, "pattern_id": 6, "action_id": 7, "priority": 2},
            {"id": 1, "pattern_id": 5, "action_id": 7, "priority": 3}])");
    same("/responsecross?id=3", R"({"id": 3, "pattern_id": 6, "action_id": 7, "priority": 2})");
}

TEST_F(Rules, ResponseMatchesTheLoadedPatternsByTextAlone)
{
    // Matching works on the loaded snapshot and not on the tables, so patterns loaded in an
    // earlier test must be flushed out first.
    reloaded(0);
    same("/responsematches?response=550", "[]");
    // A missing parameter is a wrong request; an empty one, as tried further down, is a text that
    // matches nothing here.
    empty("/responsematches", 400);
    // priorities and ids out of order, scopes of every kind, a final one early, one the loader refuses
    console.exec("insert into response_patterns (id, domain, pool_id, localip, pattern, name, type, priority, final) "
                 "values (4, 'example.com', -1, '', 'MAILBOX UNAVAILABLE', 'substr', 'substr', 5, 1), "
                 "(2, '', 3, '', '550 5.1.1*', 'fnmatch', 'fnmatch', 5, 0), "
                 "(9, '', -1, '192.0.2.1', '550 [0-9.]+ .*', 'regex', 'regex', 1, 0), "
                 "(5, '', -1, '', '550 5.1.1 user unknown, mailbox unavailable', 'exact', 'exact', 9, 0), "
                 "(6, '', -1, '', '550 5.1.1 User unknown, mailbox unavailable', 'case', 'exact', 0, 0), "
                 "(7, '', -1, '', '550', 'part', 'regex', 0, 0), (8, '', -1, '', '550', 'odd', 'prefix', 0, 0), "
                 "(3, '', -1, '', 'user*', 'wild', 'fnmatch', 2, 0)");
    // Eight rows are stored, but the one of type 'prefix' is refused by the loader, which leaves
    // seven.
    reloaded(7);
    // Sorted by priority, then id: 9 has priority 1, 2 and 4 share 5, and 5 has 9. Domains, pools
    // and addresses are ignored, and the final pattern 4 does not end the list. 'substr'
    // disregards case, 'exact' does not, so 6 is out. 'regex' and 'fnmatch' must cover the whole
    // text, which rules out '550' and 'user*'.
    same("/responsematches?response=550%205.1.1%20user%20unknown%2C%20mailbox%20unavailable", "[9, 2, 4, 5]");
    same("/responsematches?response=", "[]");
    // Now the expression '550' of pattern 7 covers the whole text. Pattern 2 asks for more than
    // that and stays out.
    same("/responsematches?response=550", "[7]");

    // a new pattern through the console shows once the snapshot its reload made is installed
    const auto before = console.application().webserver()->snapshot();
    // The id follows the largest one stored, 9. The form calls the type "matchtype". The snapshot
    // to compare with was taken before this request, since the reload it causes may finish at any
    // moment.
    EXPECT_EQ(post("/responsepattern", "pattern=unknown&matchtype=substr&priority=7").body, R"({"id":10})");
    // No reload is asked for here: the edit itself has to cause it. Eight patterns are the seven
    // loaded before and the new one.
    EXPECT_TRUE(console.until(
        [&]
        {
            const auto now = console.application().webserver()->snapshot();
            return now != before && now->responses()->patterns().size() == 8;
        }));
    // Priority 7 places the new pattern between 4 with priority 5 and 5 with priority 9.
    same("/responsematches?response=550%205.1.1%20user%20unknown%2C%20mailbox%20unavailable", "[9, 2, 4, 10, 5]");
}

TEST_F(Rules, RewriteEdits)
{
    // Takes id 1, so the trigger made by the first case gets id 2.
    console.exec("insert into rewrite_triggers (id, name) values (1, 'owner')");
    // Read before the first edit, as the lower bound for the precedence checked at the end.
    const std::string now = std::to_string(std::time(nullptr));
    const char *trigger = "select name, tag, pool_id, ip_from, domain, final, begin, until, enabled from "
                          "rewrite_triggers where id = 2";
    // each case looks at the row with id 2, which the first one makes and the others change
    const Edit cases[] = {
        {"/rewritetrigger", "name=new", 200, R"({"id":2})", "new||-1|||0|0|0|1", ""},
        {"/rewritetrigger", "id=2&name=local&localip=127.0.0.1&pool_id=3&final=yes&enabled=0&tag=t", 200, R"({"id":2})",
         "local|t|-1|127.0.0.1||1|0|0|0", ""},
        {"/rewritetrigger", "id=2&pool_id=3&localip=0.0.0.0", 200, R"({"id":2})", "||3|0.0.0.0||0|0|0|1", ""},
        {"/rewritetrigger", "id=2&pool_id=007", 500, "", "||3|0.0.0.0||0|0|0|1",
         "Error while handling request - source 007 could not be parsed as pool ID"},
        {"/rewritetrigger", "id=2&domain=xn--bcher-kva.example", 200, R"({"id":2})", "||-1||bücher.example|0|0|0|1",
         ""},
        {"/rewritetrigger", "id=2&domain=b%C3%BCcher.example", 200, R"({"id":2})", "||-1||bücher.example|0|0|0|1", ""},
        {"/rewritetrigger", "id=2&domain=a_b.example", 500, "", "||-1||bücher.example|0|0|0|1", nullptr},
        {"/rewritetrigger", "id=2&domain=&begin=1700000000&until_date=2100-01-01&until_time=00:00:00", 200,
         R"({"id":2})", "||-1|||0|1700000000|4102444800|1", ""},
        // conditions and actions are checked below, by their own rows
        {"/rewritecondition", "type=envelope-equals&value=x", 400, "", nullptr, ""},
        {"/rewritecondition", "trigger_id=0&type=nonsense", 400, "", nullptr, ""},
        {"/rewriteaction", "id=1&action=delay&delay=9", 400, "", nullptr, ""},
    };
    // Made before the first request and kept over all cases, so that no announcement falls between
    // two of them.
    ConsoleTest::Announcements announcements("console-rules-announcements");
    for (const auto &c : cases)
        edit(c, announcements, rewrites,
             [&](const Reply &)
             {
                 // After a refused update the row is compared as well and must still be what the
                 // previous case left. The cases on conditions and actions have no row to look at.
                 if (c.row != nullptr)
                 {
                     EXPECT_EQ(rows(trigger), std::vector<std::string>{c.row});
                 }
             });
    // a new trigger comes last, after the ones placed by a reorder, and an update keeps its place
    auto precedence = rows("select precedence from rewrite_triggers where id = 2");
    // The index below needs a row, so the test stops here if there is none.
    ASSERT_EQ(precedence.size(), 1u);
    // A new trigger takes the time of its creation as precedence, far above the small numbers a
    // reorder hands out. The later updates must not have renewed or reset it. The 60 seconds leave
    // room for a slow run.
    EXPECT_GE(std::stoll(precedence[0]), std::stoll(now));
    EXPECT_LE(std::stoll(precedence[0]), std::stoll(now) + 60);
    // the view shows a time past 2038 as it was stored
    auto view = Norvander::JSON::parse(get("/rewritetriggers").body.c_str());
    // Position 1 is the trigger with id 2: the one inserted without a precedence sorts before it.
    // The until date was posted as date and time in an earlier case.
    EXPECT_EQ(view.get(1).get("until").str(), normalized(R"({"timestamp": 4102444800, "date": "2100-01-01",
                                                           "time": "00:00:00"})"));
}

TEST_F(Rules, RewriteConditionAndActionForms)
{
    // The posts of the table go to the first trigger; the second is there for the attempts to move
    // a condition and an action.
    console.exec("insert into rewrite_triggers (id, name) values (1, 'owner'), (2, 'other')");
    // The value of a json-property-equals condition is read as JSON: the unquoted text bare is not
    // valid and is stored as null, the quoted one as a string. An envelope-equals value is taken
    // as plain text. An empty password is not stored at all. A missing trigger_id is answered with
    // 400, a form the rule itself refuses with 500.
    struct Case
    {
        const char *path, *body;
        long status;
        /// The stored type or keyword and value; null for a refusal.
        const char *kind, *value;
        // Here "" means that no line may be logged. A refusal can be silent: the condition without
        // a property gives 500 and leaves no line.
        const char *log;
    } cases[] = {
        {"/rewritecondition", "trigger_id=1&type=json-property-equals&property=/a&value=bare", 200,
         "json-property-equals", R"({"property": "/a", "value": null})", ""},
        {"/rewritecondition", "trigger_id=1&type=json-property-equals&property=/a&value=%22quoted%22", 200,
         "json-property-equals", R"({"property": "/a", "value": "quoted"})", ""},
        {"/rewritecondition", "trigger_id=1&type=envelope-equals&value=a%40example.com", 200, "envelope-equals",
         R"({"value": "a@example.com"})", ""},
        {"/rewritecondition", "trigger_id=1&type=json-property-equals&property=a&value=1", 500, nullptr, nullptr,
         "Error while handling request - Invalid JSON pointer"},
        {"/rewritecondition", "trigger_id=1&type=json-property-equals&property=&value=1", 500, nullptr, nullptr,
         "Error while handling request - No fields to access."},
        {"/rewritecondition", "trigger_id=1&type=json-property-equals&value=1", 500, nullptr, nullptr, ""},
        {"/rewritecondition", "trigger_id=1&type=unknown", 500, nullptr, nullptr,
         "Error while handling request - invalid parameters"},
        {"/rewritecondition", "trigger_id=1", 500, nullptr, nullptr, "Error while handling request - type not set"},
        {"/rewriteaction", "trigger_id=1&action=delay&delay=0", 500, nullptr, nullptr,
         "Error while handling request - invalid parameters"},
        {"/rewriteaction", "trigger_id=1&action=delay&delay=90&begin=4102444800", 200, "delay", R"({"delay": 90})", ""},
        {"/rewriteaction", "trigger_id=1&action=smarthost&hostname=relay.test&port=2525&username=u&password=", 200,
         "smarthost", R"({"hostname": "relay.test", "port": 2525, "username": "u"})", ""},
        {"/rewriteaction", "trigger_id=1&action=setjsonproperty&value=1", 500, nullptr, nullptr,
         "Error while handling request - invalid parameters"},
        {"/rewriteaction", "trigger_id=1", 500, nullptr, nullptr, "Error while handling request - action not set"},
        {"/rewriteaction", "action=fail", 400, nullptr, nullptr, ""},
    };
    ConsoleTest::Announcements announcements("console-rules-announcements");
    // Count just the accepted cases, as the expected ids: a refused form must not use up an id.
    // Conditions and actions are numbered apart because they have their own tables.
    int conditions = 0, actions = 0;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        // A fresh capture for each case, so a line of an earlier one is not counted again.
        ConsoleTest::Lines lines;
        const bool condition = std::string(c.path) == "/rewritecondition";
        auto reply = post(c.path, c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(lines.starting("Error while handling request - ", info),
                  *c.log ? std::vector<std::string>{c.log} : std::vector<std::string>{});
        EXPECT_EQ(announcements.take(c.status == 200 ? 10 : 0.3, 1),
                  c.status == 200 ? std::vector<std::string>{rewrites} : std::vector<std::string>{});
        // A refused form has nothing stored to look at; its reply must be empty.
        if (c.kind == nullptr)
        {
            EXPECT_EQ(reply.body, "");
            continue;
        }
        const int id = condition ? ++conditions : ++actions;
        EXPECT_EQ(reply.body, "{\"id\":" + std::to_string(id) + "}");
        const char *table = condition ? "rewrite_conditions" : "rewrite_actions";
        // The kind sits in a column named type for conditions and action for actions. The leading
        // 1 is the trigger the form named.
        EXPECT_EQ(rows(std::string("select trigger_id, ") + (condition ? "type" : "action") + " from " + table +
                       " where id = " + std::to_string(id)),
                  std::vector<std::string>{std::string("1|") + c.kind});
        EXPECT_EQ(stored(table, id), normalized(c.value));
    }
    // Three conditions and two actions were accepted above, so the refused forms left no rows
    // behind.
    EXPECT_EQ(rows("select count(*) from rewrite_conditions"), std::vector<std::string>{"3"});
    EXPECT_EQ(rows("select count(*) from rewrite_actions"), std::vector<std::string>{"2"});

    // an update moves a condition to the given trigger; an action stays with its trigger and in its place
    const auto place = rows("select precedence from rewrite_actions where id = 1");
    // Condition 3 was made for trigger 1 and goes over to trigger 2 together with its new type and
    // value.
    EXPECT_EQ(post("/rewritecondition", "id=3&trigger_id=2&type=subject-equals&value=Hi").body, R"({"id":3})");
    EXPECT_EQ(post("/rewriteaction", "id=1&trigger_id=2&action=addtag&tag=t&until=1700000000").body, R"({"id":1})");
    EXPECT_EQ(rows("select trigger_id, type from rewrite_conditions where id = 3"),
              std::vector<std::string>{"2|subject-equals"});
    EXPECT_EQ(stored("rewrite_conditions", 3), normalized(R"({"value": "Hi"})"));
    // The posted trigger 2 is ignored. The begin of 4102444800 from the earlier form is back to 0,
    // because this form did not send one.
    EXPECT_EQ(rows("select trigger_id, action, begin, until from rewrite_actions where id = 1"),
              std::vector<std::string>{"1|addtag|0|1700000000"});
    EXPECT_EQ(rows("select precedence from rewrite_actions where id = 1"), place);
    // Nothing was taken between the two updates, so both announcements are waiting here.
    EXPECT_EQ(announcements.take(10, 2), std::vector<std::string>(2, rewrites));
}

TEST_F(Rules, RewriteReordersAndDeletes)
{
    // The precedences are unlike the positions 0, 1, 2 that a reorder writes, so a row that was
    // left alone can be told from one that was moved.
    console.exec("insert into rewrite_triggers (id, name, precedence) values (7, 'a', 70), (9, 'b', 90), "
                 "(12, 'c', 120), (13, 'd', 130)");
    // Triggers 7 and 9 have two conditions each, mixed in order, so that deleting by trigger can
    // be seen to hit the right ones.
    console.exec("insert into rewrite_conditions (trigger_id, type, value) values (7, 'subject-equals', '{}'), "
                 "(9, 'subject-equals', '{}'), (9, 'subject-contains', '{}'), (7, 'envelope-equals', '{}')");
    console.exec("insert into rewrite_actions (id, trigger_id, action, value, precedence) values "
                 "(1, 7, 'fail', '{}', 5), (2, 9, 'fail', '{}', 6), (3, 9, 'unsetpool', '{}', 7)");
    ConsoleTest::Announcements announcements("console-rules-announcements");
    // A missing, an empty and an unreadable list are accepted as requests to change nothing.
    for (const char *unchanged : {"", "ids=", "ids=nonsense"})
    {
        auto reply = post("/rewritetriggers", unchanged);
        EXPECT_EQ(reply.status, 200) << unchanged;
        EXPECT_EQ(reply.body, "") << unchanged;
    }
    EXPECT_EQ(announcements.take(0.3), std::vector<std::string>{}) << "no row was asked to change";
    // Each id gets its position in the list as precedence: 12 gets 0, 7 gets 1 and 9 gets 2.
    // Trigger 13 is not named and keeps 130.
    EXPECT_EQ(post("/rewritetriggers", "ids=[12,7,9]").status, 200);
    EXPECT_EQ(rows("select id, precedence from rewrite_triggers order by id"),
              (std::vector<std::string>{"7|1", "9|2", "12|0", "13|130"}));
    // The entries are read as integers: "2" counts as 2 and 1.9 as 1. Id 99 has no row, which is
    // no error. So 3 gets 0, 2 gets 1 and 1 gets 2.
    EXPECT_EQ(post("/rewriteactions", R"(ids=[3, "2", 1.9, 99])").status, 200);
    EXPECT_EQ(rows("select id, precedence from rewrite_actions order by id"),
              (std::vector<std::string>{"1|2", "2|1", "3|0"}));
    // A reorder is announced once, however many rows it moves.
    EXPECT_EQ(announcements.take(10, 2), std::vector<std::string>(2, rewrites));

    // a trigger goes with its actions and conditions; the conditions of a trigger go alone
    EXPECT_EQ(send("DELETE", "/rewritetrigger", "id=7").status, 200);
    // Deleting trigger 7 takes its two conditions and action 1 along; the rows of trigger 9 are
    // untouched.
    EXPECT_EQ(rows("select id from rewrite_triggers order by id"), (std::vector<std::string>{"9", "12", "13"}));
    EXPECT_EQ(rows("select trigger_id from rewrite_conditions order by id"), (std::vector<std::string>{"9", "9"}));
    EXPECT_EQ(rows("select id from rewrite_actions order by id"), (std::vector<std::string>{"2", "3"}));
    // The path in the plural deletes by trigger, not by the id of a condition; trigger 9 itself
    // and its actions stay.
    EXPECT_EQ(send("DELETE", "/rewriteconditions", "trigger_id=9").status, 200);
    EXPECT_EQ(rows("select count(*) from rewrite_conditions"), std::vector<std::string>{"0"});
    EXPECT_EQ(rows("select count(*) from rewrite_triggers where id = 9"), std::vector<std::string>{"1"});
    // The same delete twice: the second finds no row, yet answers 200 just like the first.
    for (const char *body : {"id=2", "id=2"})
    {
        auto reply = send("DELETE", "/rewriteaction", body);
        EXPECT_EQ(reply.status, 200) << body;
        EXPECT_EQ(reply.body, "") << body;
    }
    // An id that is no number is refused and adds nothing to the announcements counted below.
    EXPECT_EQ(send("DELETE", "/rewriteaction", "id=x").status, 400);
    EXPECT_EQ(rows("select id from rewrite_actions"), std::vector<std::string>{"3"});
    EXPECT_EQ(send("DELETE", "/rewritecondition", "id=1").status, 200);
    // Five deletes were accepted: the trigger, its neighbour's conditions, the action twice and
    // condition 1, which was already gone. A delete is announced even if no row matched.
    EXPECT_EQ(announcements.take(10, 5), std::vector<std::string>(5, rewrites));
}

TEST_F(Rules, ResponseEdits)
{
    // The pattern made by the first case; the later ones update it, and a refused one must leave
    // it as it was.
    const char *pattern = "select domain, pool_id, localip, pattern, name, type, priority, final from "
                          "response_patterns where id = 1";
    // For a pattern the row is the joined columns, for an action the stored JSON, null where it is
    // refused. A wrong field of a pattern comes back as text with 400. The flags of a retry are
    // read as JSON: true and the quoted "x" give true, the bare word yes gives false. A composite
    // takes integer ids alone, and a pause needs a source or target and no negative expiry.
    const Edit cases[] = {
        {"/responsepattern", "pattern=5.1.1&name=unknown&matchtype=weird&priority=3", 200, R"({"id":1})",
         "|-1||5.1.1|unknown|weird|3|0", ""},
        {"/responsepattern", "id=1&localip=127.0.0.1&pool_id=2&final=1&matchtype=substr&domain=b%C3%BCcher.example",
         200, R"({"id":1})", "bücher.example|-1|127.0.0.1|||substr|0|1", ""},
        {"/responsepattern", "id=1&pool_id=2&final=no&matchtype=exact", 200, R"({"id":1})", "|2||||exact|0|0", ""},
        // a field the form got wrong: refused with its reason
        {"/responsepattern", "id=1&domain=*.example", 400, "domain: Non-digit/letter/hyphen in input",
         "|2||||exact|0|0", ""},
        {"/responsepattern", "id=1&localip=nonsense", 400, "pool_id or localip: Name or service not known",
         "|2||||exact|0|0", ""},
        {"/responsepattern", "id=1&localip=192.0.2.9%20", 400, "pool_id or localip: Name or service not known",
         "|2||||exact|0|0", ""},
        {"/responseaction", "action=retry&delay=300&individual=true", 200, R"({"id":1})",
         R"({"individual": true, "delay": 300, "bind_source_ip": false, "bind_target_ip": false})", ""},
        {"/responseaction", "action=retry&delay=300&individual=yes&bind_target_ip=%22x%22", 200, R"({"id":2})",
         R"({"individual": false, "delay": 300, "bind_source_ip": false, "bind_target_ip": true})", ""},
        {"/responseaction", "action=retry&delay=0", 400, "", nullptr, ""},
        {"/responseaction", "action=composite&ids=[3,4]", 200, R"({"id":3})", R"({"ids": [3, 4]})", ""},
        {"/responseaction", R"(action=composite&ids=[3,"4"])", 400, "", nullptr, ""},
        {"/responseaction", "action=pause&source=off&target=0", 400, "", nullptr, ""},
        {"/responseaction", "action=pause&source=on&expire=-1", 400, "", nullptr, ""},
        {"/responseaction", "action=addtag&name=tagged", 200, R"({"id":4})", R"({"tag": null})", ""},
        {"/responseaction", "name=none", 400, "", nullptr, ""},
        {"/responseaction", "action=unknown", 400, "", nullptr, ""},
        // the page always sends "property": without it the request itself is wrong
        {"/responseaction", "action=setproperty&value=1", 500, "", nullptr, ""},
    };
    ConsoleTest::Announcements announcements("console-rules-announcements");
    for (const auto &c : cases)
        edit(c, announcements, responses,
             [&](const Reply &reply)
             {
                 if (std::string(c.path) == "/responsepattern")
                 {
                     // Checked after refused cases too, where the row must be the one of the case
                     // before.
                     EXPECT_EQ(rows(pattern), std::vector<std::string>{c.row});
                 }
                 else if (c.row != nullptr)
                 {
                     // The six characters skipped are {"id": and the number after them ends at the
                     // closing brace. This works because an accepted action always answers with
                     // its id.
                     EXPECT_EQ(stored("response_actions", std::stoi(reply.body.substr(6))), normalized(c.row));
                 }
             });
    // The four accepted actions have the ids 1 to 4 without a gap, so the refused forms in between
    // stored nothing. A form without a name stores an empty one.
    EXPECT_EQ(rows("select id, name, action from response_actions order by id"),
              (std::vector<std::string>{"1||retry", "2||retry", "3||composite", "4|tagged|addtag"}));

    // the type is stored as sent, and the loader leaves a pattern of an unknown one out
    EXPECT_EQ(post("/responsepattern", "pattern=x&matchtype=weird").body, R"({"id":2})");
    // Loads the rules straight from the tables, so there is no need to wait for the console's own
    // reload.
    auto settings = Responses::Settings(db.get());
    // Pattern 1 ended up with the type exact and is loaded; pattern 2 with the type weird is left
    // out.
    ASSERT_EQ(settings.patterns().size(), 1u);
    EXPECT_EQ(settings.patterns()[0]->id(), 1u);
}

TEST_F(Rules, ResponseCrossesReordersAndDeletes)
{
    // Priorities far from the positions a reorder writes, so that untouched rows are recognised.
    console.exec("insert into response_patterns (id, pattern, type, priority) values (2, 'a', 'substr', 20), "
                 "(5, 'b', 'substr', 50), (6, 'c', 'substr', 60)");
    // Action 8 names action 7 in its stored ids; deleting 7 further down tests what becomes of
    // that.
    console.exec("insert into response_actions (id, name, action, value) values (7, 'seven', 'fail', '{}'), "
                 "(8, 'composite', 'composite', '{\"ids\": [7]}')");
    ConsoleTest::Announcements announcements("console-rules-announcements");
    // the texts go to the engine as they are: no pattern 9 exists, and SQLite keeps a text it cannot read
    const char *crosses = "select id, pattern_id, action_id, priority from response_patterns_actions order by id";
    EXPECT_EQ(post("/responsecross", "pattern=5&action=7&priority=2").body, R"({"id":1})");
    EXPECT_EQ(post("/responsecross", "pattern=9&action=8&priority=1").body, R"({"id":2})");
    // The first form has no priority; the second replaces the whole cross, moving it from pattern
    // 2 to 6.
    EXPECT_EQ(post("/responsecross", "pattern=2&action=7").body, R"({"id":3})");
    EXPECT_EQ(post("/responsecross", "id=3&pattern=6&action=7&priority=x").body, R"({"id":3})");
    EXPECT_EQ(rows(crosses), (std::vector<std::string>{"1|5|7|2", "2|9|8|1", "3|6|7|x"}));
    // The stored text 'x' reads as 0 where the view wants a number.
    same("/responsecross?id=3", R"({"id": 3, "pattern_id": 6, "action_id": 7, "priority": 0})");
    // Empties the queue, so that the counts below start from zero.
    EXPECT_EQ(announcements.take(10, 4), std::vector<std::string>(4, responses));

    // Pattern 5 gets 0 and 2 gets 1. Pattern 6 is not named and keeps 60.
    EXPECT_EQ(post("/responsepatterns", "ids=[5, 2]").status, 200);
    EXPECT_EQ(rows("select id, priority from response_patterns order by id"),
              (std::vector<std::string>{"2|1", "5|0", "6|60"}));
    // The new positions also replace the unreadable priority of cross 3, which becomes 0.
    EXPECT_EQ(post("/responsecrosses", "ids=[3,1,2]").status, 200);
    EXPECT_EQ(rows("select id, priority from response_patterns_actions order by id"),
              (std::vector<std::string>{"1|1", "2|2", "3|0"}));
    EXPECT_EQ(post("/responsecrosses", R"(ids={"a": 1})").status, 200);
    // Two for the two lists. The next line makes sure that the request with an object, although
    // answered with 200, brings no third one.
    EXPECT_EQ(announcements.take(10, 2), std::vector<std::string>(2, responses));
    EXPECT_EQ(announcements.take(0.3), std::vector<std::string>{}) << "an object names no rows";

    // an action goes with its crosses, though a composite still lists it; a pattern with its own, not its actions
    EXPECT_EQ(send("DELETE", "/responseaction", "id=7").status, 200);
    // Crosses 1 and 3 led to action 7 and went with it. Cross 2 keeps the priority 2 from the
    // reorder.
    EXPECT_EQ(rows(crosses), std::vector<std::string>{"2|9|8|2"});
    EXPECT_EQ(stored("response_actions", 8), normalized(R"({"ids": [7]})"));
    // There is no pattern 9, but the delete still removes the cross that names it.
    EXPECT_EQ(send("DELETE", "/responsepattern", "id=9").status, 200);
    EXPECT_EQ(rows(crosses), std::vector<std::string>{});
    EXPECT_EQ(rows("select id from response_actions"), std::vector<std::string>{"8"});
    EXPECT_EQ(send("DELETE", "/responsepattern", "id=5").status, 200);
    EXPECT_EQ(rows("select id from response_patterns order by id"), (std::vector<std::string>{"2", "6"}));
    EXPECT_EQ(send("DELETE", "/responsecross", "id=99").status, 200);
    // Four deletes, four announcements, among them those for pattern 9 and cross 99, which had no
    // rows.
    EXPECT_EQ(announcements.take(10, 4), std::vector<std::string>(4, responses));
}

TEST_F(Rules, AcceptedFormsComeBackInTheViewsAndTheLoadedRules)
{
    // From here the rows are made by the forms alone and then read back twice, through the views
    // and through the loaders, so that the three agree on names and formats.
    EXPECT_EQ(post("/rewritetrigger", "name=bounce&domain=example.com&final=on&until=4102444800").body, R"({"id":1})");
    EXPECT_EQ(
        post("/rewritecondition", "trigger_id=1&type=json-property-equals&property=/tags/0&value=%22news%22").body,
        R"({"id":1})");
    EXPECT_EQ(post("/rewriteaction", "trigger_id=1&action=smarthost&hostname=relay.test&port=2525&username=u&"
                                     "password=secret")
                  .body,
              R"({"id":1})");
    EXPECT_EQ(post("/rewriteaction", "trigger_id=1&action=addtag&tag=rewritten").body, R"({"id":2})");
    // Puts the addtag action ahead of the smarthost one, which was made first; the view below
    // shows them with precedence 0 and 1.
    EXPECT_EQ(post("/rewriteactions", "ids=[2,1]").status, 200);
    auto triggers = Norvander::JSON::parse(get("/rewritetriggers").body.c_str());
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(triggers.get(0).get("domain").str(), "example.com");
    EXPECT_TRUE(triggers.get(0).get("final").boolean());
    same("/rewriteconditions?trigger_id=1",
         R"([{"id": 1, "trigger_id": 1, "type": "json-property-equals", "property": "/tags/0", "value": "news"}])");
    // The username comes back but the password does not, though it is stored.
    same("/rewriteactions?trigger_id=1", R"([
        {"id": 2, "trigger_id": 1, "action": "addtag", "begin": null, "until": null, "tag": "rewritten",
         "precedence": 0},
        {"id": 1, "trigger_id": 1, "action": "smarthost", "begin": null, "until": null, "hostname": "relay.test",
         "port": 2525, "username": "u", "precedence": 1}])");
    // the password is stored for the relay
    EXPECT_NE(rows("select value from rewrite_actions where id = 1")[0].find("secret"), std::string::npos);
    // Held in a variable because the settings are built from its pools by reference; declared
    // first, it outlives them.
    const auto snapshot = console.application().webserver()->snapshot();
    Rewrites::Settings rules(db.get(), *snapshot->pools());
    // Stops here without a trigger, since the next line takes a reference to the first one.
    ASSERT_EQ(rules.triggers().size(), 1u);
    const auto &loaded = *rules.triggers()[0];
    EXPECT_TRUE(loaded.final());
    EXPECT_STREQ(loaded.domain().utf8(), "example.com");
    // The condition and both actions must have been attached to their trigger by the loader, not
    // just read.
    EXPECT_EQ(std::distance(loaded.conditions().begin(), loaded.conditions().end()), 1);
    EXPECT_EQ(loaded.actions().size(), 2u);

    EXPECT_EQ(post("/responsepattern", "pattern=550%20.*&matchtype=regex&priority=4&final=true&name=hard").body,
              R"({"id":1})");
    // The individual and bind_target_ip flags are not sent and come back as false; the 1 sent for
    // bind_source_ip comes back as true.
    EXPECT_EQ(post("/responseaction", "name=later&action=retry&delay=600&bind_source_ip=1").body, R"({"id":1})");
    EXPECT_EQ(post("/responsecross", "pattern=1&action=1&priority=0").body, R"({"id":1})");
    same("/responsepattern?id=1", R"({"id": 1, "domain": "", "pool_id": -1, "localip": "", "pattern": "550 .*",
        "name": "hard", "type": "regex", "priority": 4, "final": true})");
    same("/responseaction?id=1", R"({"id": 1, "name": "later", "action": "retry", "individual": false, "delay": 600,
        "bind_source_ip": true, "bind_target_ip": false})");
    same("/responsecrosses?pattern_id=1", R"([{"id": 1, "pattern_id": 1, "action_id": 1, "priority": 0}])");
    // Built directly from the tables, like the rewrite rules above, and so independent of when the
    // console reloads.
    Responses::Settings responses(db.get());
    ASSERT_EQ(responses.patterns().size(), 1u);
    const auto &hard = *responses.patterns()[0];
    EXPECT_EQ(hard.type(), Responses::Pattern::regex);
    EXPECT_TRUE(hard.final());
    EXPECT_EQ(hard.priority(), 4);
    // The cross made above is what ties the action to this pattern; without it the list would be
    // empty.
    ASSERT_EQ(hard.actions().size(), 1u);
    EXPECT_EQ(hard.actions()[0]->action(), "retry");
    // The escaped space of the form has to arrive as a space for "550 .*" to match this text.
    EXPECT_TRUE(hard.match("550 no"));
}

} // namespace
