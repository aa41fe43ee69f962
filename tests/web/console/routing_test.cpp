// The console's routing patterns over HTTP with a bearer token, on the application's SQLite settings: the views of
// stored rows, the edits with what they store and answer and the one reload each success announces, and the two
// tools that try a local-delivery rule and an MX pattern.
#include "console.h"

#include "config/database.h"
#include "config/file.h"
#include "database/rows.h"
#include "foundation/json/value.h"
#include "sql/connection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using ConsoleTest::Console;
using ConsoleTest::Reply;
using Norvander::Logging::info;

// The text after "Bearer " has to equal the token that SetUp stores. If only one of the two is
// changed, the routes these tests call answer 401 instead of what is expected.
constexpr const char *bearer = "Authorization: Bearer routing token";
// These names are pasted straight into SQL text and into a quoted literal, so they must stay plain
// table names. A table that a new test writes to belongs here too, or its rows leak into the next
// test.
const char *const tables[] = {"mx_pattern_groups", "mx_patterns", "ip_range_groups", "ip_ranges", "dns", "locals"};

// Each test starts from empty tables and restarted id counters, because the console and its
// database outlive a single test. Edits go in over HTTP, while their effect is read back through a
// separate database connection, so a handler that answers well but stores the wrong thing is still
// caught.
class Routing : public testing::Test
{
protected:
    void SetUp() override
    {
        // Called without arguments this drops the stored tokens, so tokens left by other tests
        // cannot let a request in. It must come before the next line, which stores the one token
        // used here.
        console.tokens();
        console.token("routing", "routing token");
        for (const char *table : tables)
        {
            console.exec(std::string("delete from ") + table);
            // SQLite keeps the highest id handed out for an AUTOINCREMENT table in
            // sqlite_sequence, and deleting the rows does not lower it. Without this step the
            // first insert of a test would carry on from an earlier test's ids, and expectations
            // such as {"id":1} would depend on the order of the tests.
            console.exec(std::string("delete from sqlite_sequence where name = '") + table + "'");
        }
        // Uses the data source name from the console's own configuration, so the checks read the
        // same database the handlers write to.
        db = std::make_unique<Norvander::Sql::Connection>(console.config().database().dsn());
    }

    // The path may carry a query string, as in "/hostname?id=3".
    Reply get(const std::string &path) { return console.curl({"-H", bearer, console.url(path)}); }
    Reply send(const char *method, const std::string &path,
               const std::vector<std::pair<std::string, std::string>> &form)
    {
        return console.form(bearer, method, path, form);
    }
    // Parses both texts and compares them serialised again, so spacing in the expected text does
    // not matter. Types still do: "1" and 1 differ. The raw body is printed when they are unequal.
    void same(const std::string &path, const char *expected)
    {
        SCOPED_TRACE(path);
        auto reply = get(path);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(Norvander::JSON::parse(reply.body.c_str(), reply.body.size()).str(),
                  Norvander::JSON::parse(expected).str())
            << reply.body;
    }
    // Gives one string per row with its columns joined by "|", so id 1 with name big reads
    // "1|big".
    std::vector<std::string> rows(const std::string &query) { return DatabaseTest::rows(db.get(), query); }

    Console &console = Console::get();
    std::unique_ptr<Norvander::Sql::Connection> db;
};

TEST_F(Routing, ViewsShowTheStoredRows)
{
    // An empty table shows as an empty list with status 200, not as a 404.
    for (const char *path : {"/mxpatterngroups", "/mxpatterns", "/iprangegroups", "/ipranges", "/hostnames", "/locals"})
        same(path, "[]");
    // The six rows have different ids, 1 to 6, so a view that shows the group's id in place of the
    // row's own, or reads another table, fails the comparison.
    console.exec("insert into mx_pattern_groups (id, name) values (1, 'big')");
    console.exec("insert into mx_patterns (id, group_id, pattern) values (4, 1, '*.mx.example.org')");
    console.exec("insert into ip_range_groups (id, name) values (2, 'net')");
    console.exec("insert into ip_ranges (id, group_id, iprange) values (5, 2, '10.0.0.0/8')");
    console.exec("insert into dns (id, hostname, ip) values (3, 'relay.example', '192.0.2.1')");
    console.exec("insert into locals (id, type, incoming, routingkey, queue) values (6, 'exact', 'a@b.example', "
                 "'k', 1)");
    same("/mxpatterngroups", R"([{"id": 1, "name": "big"}])");
    // the group under a name of its own here, under its column's name for ranges
    same("/mxpatterns", R"([{"id": 4, "group": 1, "pattern": "*.mx.example.org"}])");
    same("/iprangegroups", R"([{"id": 2, "name": "net"}])");
    same("/ipranges", R"([{"id": 5, "group_id": 2, "iprange": "10.0.0.0/8"}])");
    same("/hostnames", R"([{"id": 3, "hostname": "relay.example", "ip": "192.0.2.1"}])");
    // The single view answers an object rather than a list, and leaves out the id the caller
    // already gave.
    same("/hostname?id=3", R"({"hostname": "relay.example", "ip": "192.0.2.1"})");
    // The queue column is inserted as the number 1 but shown as the string "1", while the id stays
    // a number.
    same("/locals", R"([{"id": 6, "type": "exact", "incoming": "a@b.example", "routingkey": "k", "queue": "1"}])");
    // No id, an id without a row and an id that is no number are answered alike.
    for (const char *missing : {"/hostname", "/hostname?id=9", "/hostname?id=x"})
    {
        auto reply = get(missing);
        EXPECT_EQ(reply.status, 404) << missing;
        EXPECT_EQ(reply.body, "") << missing;
    }
}

// The cases run in order on one database, and each expects the rows left by those before it.
// Inserting, removing or moving a case changes the ids and rows that later ones expect.
TEST_F(Routing, EditsCheckStoreAndReloadTheirGroup)
{
    struct Case
    {
        const char *path;
        std::vector<std::pair<std::string, std::string>> form;
        long status;
        // Compared character by character, unlike the views, so {"id":1} must have no spaces.
        const char *answer;
        /// The check query's rows after it, joined by ";".
        const char *query, *rows;
        // Null when no announcement may follow.
        const char *reload;
        bool logged;
    };
    // The case of a pattern is kept as typed. The group number is not checked against the groups:
    // group 2 is accepted while only group 1 exists, though 0 is refused.
    const char *patterns = "select id, group_id, pattern from mx_patterns order by id";
    // A range is stored as typed, so 2001:DB8::1 keeps its capitals, and a single address is
    // accepted as well as a network.
    const char *ranges = "select id, group_id, iprange from ip_ranges order by id";
    // Host names are stored in Unicode form: xn--bcher-kva.example becomes bücher.example. The ip
    // field is stored unchecked, as "anything" shows.
    const char *hosts = "select id, hostname, ip from dns order by id";
    // The queue field "yes" is stored as 1 and a missing one as 0. The same rule sent twice makes
    // two rows, since nothing here demands that rules differ.
    const char *locals = "select id, type, incoming, routingkey, queue from locals order by id";
    const char *mx = R"({ "reload": 512 })", *ip = R"({ "reload": 1024 })", *dns = R"({ "reload": 4 })",
               *addresses = R"({ "reload": 1 })";
    // an accepted edit answers its row's id and announces its reload; a refused one answers nothing, announces nothing
    using Form = std::vector<std::pair<std::string, std::string>>;
    const auto stored =
        [](const char *path, Form form, const char *answer, const char *query, const char *rows, const char *reload)
    { return Case{path, std::move(form), 200, answer, query, rows, reload, false}; };
    // The rows passed here are those already present, which proves that the refusal changed
    // nothing. In the cases below, the 500 answers are the ones that also leave a log line; 400
    // and 409 do not.
    const auto refused =
        [](const char *path, Form form, long status, const char *query, const char *rows, bool logged = false)
    { return Case{path, std::move(form), status, "", query, rows, nullptr, logged}; };
    // A form without an id inserts, and one with the id of a row changes that row: the first case
    // stores "1|big", and the second, with id 1 and an empty name, turns it into "1|" rather than
    // adding row 2. An id of -1 is answered with 409.
    const std::vector<Case> cases = {
        stored("/mxpatterngroups", {{"name", "big"}}, R"({"id":1})", "select id, name from mx_pattern_groups", "1|big",
               mx),
        stored("/mxpatterngroups", {{"id", "1"}, {"name", ""}}, R"({"id":1})", "select id, name from mx_pattern_groups",
               "1|", mx),
        stored("/mxpatterns", {{"pattern", "*.mx.example.org"}, {"group", "1"}}, R"({"id":1})", patterns,
               "1|1|*.mx.example.org", mx),
        // "group_id" is the ranges' field, not this one's
        refused("/mxpatterns", {{"pattern", "mx.example.org"}, {"group_id", "1"}}, 400, patterns,
                "1|1|*.mx.example.org"),
        refused("/mxpatterns", {{"pattern", "mx.example.org"}, {"group", "0"}}, 400, patterns, "1|1|*.mx.example.org"),
        refused("/mxpatterns", {{"pattern", "*.co.uk"}, {"group", "1"}}, 500, patterns, "1|1|*.mx.example.org", true),
        refused("/mxpatterns", {{"pattern", "co.uk"}, {"group", "1"}}, 500, patterns, "1|1|*.mx.example.org", true),
        refused("/mxpatterns", {{"id", "-1"}, {"pattern", "mx.example.org"}, {"group", "1"}}, 409, patterns,
                "1|1|*.mx.example.org"),
        stored("/mxpatterns", {{"id", "1"}, {"pattern", "MX*.Example.org"}, {"group", "2"}}, R"({"id":1})", patterns,
               "1|2|MX*.Example.org", mx),
        stored("/iprangegroups", {{"name", "net"}}, R"({"id":1})", "select id, name from ip_range_groups", "1|net", ip),
        stored("/ipranges", {{"iprange", "10.0.0.0/8"}, {"group_id", "1"}}, R"({"id":1})", ranges, "1|1|10.0.0.0/8",
               ip),
        stored("/ipranges", {{"iprange", "2001:DB8::1"}, {"group_id", "1"}}, R"({"id":2})", ranges,
               "1|1|10.0.0.0/8;2|1|2001:DB8::1", ip),
        refused("/ipranges", {{"iprange", "mx.example.org"}, {"group_id", "1"}}, 400, ranges,
                "1|1|10.0.0.0/8;2|1|2001:DB8::1"),
        refused("/ipranges", {{"iprange", "10.0.0.0/8"}, {"group", "1"}}, 400, ranges,
                "1|1|10.0.0.0/8;2|1|2001:DB8::1"),
        refused("/ipranges", {{"id", "-1"}, {"iprange", "10.0.0.0/8"}, {"group_id", "1"}}, 409, ranges,
                "1|1|10.0.0.0/8;2|1|2001:DB8::1"),
        stored("/hostname", {{"hostname", "xn--bcher-kva.example"}, {"ip", "anything"}}, R"({"id":1})", hosts,
               "1|bücher.example|anything", dns),
        refused("/hostname", {{"hostname", "a_b.example"}, {"ip", "192.0.2.1"}}, 500, hosts,
                "1|bücher.example|anything", true),
        stored("/hostname", {{"id", "1"}, {"hostname", "relay.example"}, {"ip", "192.0.2.1"}}, R"({"id":1})", hosts,
               "1|relay.example|192.0.2.1", dns),
        refused("/local", {{"type", "exact"}, {"incoming", "a@b.example trailing"}, {"routingkey", "k"}}, 400, locals,
                ""),
        refused("/local", {{"type", "regex"}, {"incoming", "(broken"}, {"routingkey", "k"}}, 400, locals, ""),
        stored("/local", {{"type", "exact"}, {"incoming", "a@b.example"}, {"routingkey", "k"}, {"queue", "yes"}},
               R"({"id":1})", locals, "1|exact|a@b.example|k|1", addresses),
        stored("/local", {{"type", "exact"}, {"incoming", "a@b.example"}, {"routingkey", "k"}, {"queue", "yes"}},
               R"({"id":2})", locals, "1|exact|a@b.example|k|1;2|exact|a@b.example|k|1", addresses),
        stored("/local", {{"type", "fnmatch"}, {"incoming", "[not checked"}}, R"({"id":3})", locals,
               "1|exact|a@b.example|k|1;2|exact|a@b.example|k|1;3|fnmatch|[not checked||0", addresses),
    };
    // One listener serves all the cases, so each case has to take its own announcement, or the
    // next one would find it.
    ConsoleTest::Announcements announcements("console-routing-announcements");
    for (const auto &c : cases)
    {
        std::string trace = c.path;
        for (const auto &[name, value] : c.form)
            trace += " " + name + "=" + value;
        SCOPED_TRACE(trace);
        // Created anew before each request, so that the count below covers this case alone.
        ConsoleTest::Lines lines;
        auto reply = send("POST", c.path, c.form);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.answer);
        // An empty table leaves this empty, which is what the refused rules expect before the
        // first one is stored.
        std::string joined;
        for (const auto &row : rows(c.query))
            joined += (joined.empty() ? "" : ";") + row;
        EXPECT_EQ(joined, c.rows);
        EXPECT_EQ(lines.starting("Error while handling request - ", info).size(), c.logged ? 1u : 0u);
        // An expected announcement gets the generous limit of 10. Where none is expected the limit
        // has to run out, so it is kept to 0.3.
        EXPECT_EQ(announcements.take(c.reload ? 10 : 0.3, 1),
                  c.reload ? std::vector<std::string>{c.reload} : std::vector<std::string>{});
    }
}

TEST_F(Routing, GroupDeletesTakeTheirMembers)
{
    console.exec("insert into mx_pattern_groups (id, name) values (1, 'a'), (2, 'b')");
    // The ids are left to the database, which starts at 1 after SetUp: group 1 gets rows 1 and 3,
    // group 2 gets row 2. The deletes by id 2 further down rely on this.
    console.exec("insert into mx_patterns (group_id, pattern) values (1, 'x.example.org'), (2, 'y.example.org'), "
                 "(1, 'z.example.org')");
    console.exec("insert into ip_range_groups (id, name) values (1, 'a'), (2, 'b')");
    console.exec("insert into ip_ranges (group_id, iprange) values (1, '10.0.0.0/8'), (2, '192.0.2.0/24')");
    ConsoleTest::Announcements announcements("console-routing-announcements");
    for (const auto &[path, reload] :
         {std::pair{"/mxpatterngroups", R"({ "reload": 512 })"}, std::pair{"/iprangegroups", R"({ "reload": 1024 })"}})
    {
        // A delete takes its id from the form too, but answers an empty body where a stored edit
        // answers the id.
        auto reply = send("DELETE", path, {{"id", "1"}});
        EXPECT_EQ(reply.status, 200) << path;
        EXPECT_EQ(reply.body, "") << path;
        EXPECT_EQ(announcements.take(10, 1), std::vector<std::string>{reload}) << path;
        // no such group: answered alike
        EXPECT_EQ(send("DELETE", path, {{"id", "9"}}).status, 200) << path;
        // Takes whatever the delete of the missing group announced, without checking it, so that
        // it cannot be mistaken for the announcement of the next path.
        announcements.take(10, 1);
    }
    EXPECT_EQ(rows("select id from mx_pattern_groups"), std::vector<std::string>{"2"});
    EXPECT_EQ(rows("select pattern from mx_patterns"), std::vector<std::string>{"y.example.org"});
    EXPECT_EQ(rows("select id from ip_range_groups"), std::vector<std::string>{"2"});
    EXPECT_EQ(rows("select iprange from ip_ranges"), std::vector<std::string>{"192.0.2.0/24"});
    // Row 2 is the one pattern and the one range that survived. The tables of host names and local
    // rules are empty in this test, so those two deletes find nothing and still answer 200.
    for (const char *path : {"/mxpatterns", "/ipranges", "/hostname", "/local"})
        EXPECT_EQ(send("DELETE", path, {{"id", "2"}}).status, 200) << path;
    EXPECT_EQ(rows("select count(*) from mx_patterns"), std::vector<std::string>{"0"});
    EXPECT_EQ(rows("select count(*) from ip_ranges"), std::vector<std::string>{"0"});
}

TEST_F(Routing, MatchToolsTryARuleBeforeItIsStored)
{
    struct Case
    {
        const char *path;
        // A field left out differs from one sent empty: an empty pattern is a valid substring of
        // anything, while a missing type or pattern is invalid. A missing input counts as empty
        // text, so the expression a+ does not match it.
        std::vector<std::pair<std::string, std::string>> form;
        const char *answer;
    };
    // A rule that cannot be tried reports match as false too, so a caller has to look at valid
    // first to tell it from a plain mismatch.
    const char *yes = R"({"valid":true,"match":true})", *no = R"({"valid":true,"match":false})",
               *invalid = R"({"valid":false,"match":false})";
    // An unknown type is tried as a regular expression: "a.*" matches "abc", which neither an
    // equal text nor a file name pattern would do. In (a*)*b the nested repetition can split forty
    // letters a in a huge number of ways before finding that no b follows, and giving up is
    // reported as invalid, not as a mismatch. An MX pattern has to cover the whole host name, so a
    // leading "a." defeats "mx*".
    const std::vector<Case> cases = {
        {"/match", {{"type", "EXACT"}, {"pattern", "Info@Example.org"}, {"input", "info@example.ORG"}}, yes},
        {"/match", {{"type", "exact"}, {"pattern", "a@example.org"}}, no},
        {"/match", {{"type", "substr"}, {"pattern", "EXAMPLE"}, {"input", "a@example.org"}}, yes},
        {"/match", {{"type", "substr"}, {"pattern", ""}, {"input", "anything"}}, yes},
        {"/match", {{"type", "fnmatch"}, {"pattern", "*@EXAMPLE.org"}, {"input", "a@example.org"}}, yes},
        {"/match", {{"type", "fnmatch"}, {"pattern", "*@example.net"}, {"input", "a@example.org"}}, no},
        {"/match", {{"type", "regex"}, {"pattern", "[a-z]+@example\\.org"}, {"input", "A@Example.org"}}, yes},
        // the whole input, not a part of it
        {"/match", {{"type", "regex"}, {"pattern", "example"}, {"input", "a@example.org"}}, no},
        {"/match", {{"type", "regex"}, {"pattern", "(broken"}, {"input", "a@example.org"}}, invalid},
        {"/match", {{"type", "regex"}, {"pattern", "a+"}}, no},
        {"/match", {{"type", "unknown"}, {"pattern", "a.*"}, {"input", "abc"}}, yes},
        {"/match", {{"pattern", "a"}, {"input", "a"}}, invalid},
        {"/match", {{"type", "exact"}, {"input", "a"}}, invalid},
        // a backtracking expression the library gives up on
        {"/match", {{"type", "regex"}, {"pattern", "(a*)*b"}, {"input", std::string(40, 'a')}}, invalid},
        {"/mxpatternmatch", {{"hostname", "mx1.mail.example.org"}, {"pattern", "mx*.MAIL.example.org"}}, yes},
        {"/mxpatternmatch", {{"hostname", "a.mx1.mail.example.org"}, {"pattern", "mx*.mail.example.org"}}, no},
        {"/mxpatternmatch", {{"hostname", "mail.example.org"}, {"pattern", "mx*.mail.example.org"}}, no},
        {"/mxpatternmatch", {{"hostname", "mx1.mail.example.net"}, {"pattern", "mx*.mail.example.org"}}, no},
        {"/mxpatternmatch", {{"hostname", "mx.example.org"}, {"pattern", "co.uk"}}, invalid},
    };
    for (const auto &c : cases)
    {
        std::string trace = c.path;
        for (const auto &[name, value] : c.form)
            trace += " " + name + "=" + value;
        SCOPED_TRACE(trace);
        auto reply = send("POST", c.path, c.form);
        // Invalid rules get 200 as well, because the verdict is in the body.
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, c.answer);
    }
    // A host name with an underscore is refused outright with 400, whereas an unusable pattern
    // such as co.uk gets a normal answer that says invalid.
    auto refused = send("POST", "/mxpatternmatch", {{"hostname", "a_b.example.org"}, {"pattern", "*.example.org"}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body, "");
}

} // namespace
