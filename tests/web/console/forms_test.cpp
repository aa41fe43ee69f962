// The frame of the console's form handlers through test rows of its own: answers of the
// work, rows inserted and updated, deletes by id, what a failed work leaves, and the
// reload announced on the cluster exchange after the answer.
#include "console.h"

#include "config/database.h"
#include "config/file.h"
#include "database/connection.h"
#include "database/queries.h"
#include "database/rows.h"
#include "database/statement.h"
#include "foundation/json/value.h"
#include "httpd/variables.h"
#include "local/source.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "web/console/formframe.h"
#include "web/form/boolean.h"
#include "web/form/fields.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using ConsoleTest::Console;
using ConsoleTest::Site;
using Database::UpdateFlag;
using Norvander::Httpd::Header;
using Norvander::Httpd::Variables;
using Norvander::Logging::info;

// An absent field reads as an empty string, so callers may stream the result or build a string
// from it without a null check.
const char *field(const Variables &variables, const char *name)
{
    const char *text = variables.get(name);
    return text == nullptr ? "" : text;
}

// An id that is absent, empty or 0 inserts, any other number updates that row. The filler streams
// five values for either statement and leaves the id to the frame, so both queries must take these
// values in this order.
int suppression(Database::Connection &database, const Variables &variables)
{
    return Web::insert_or_update(database, UpdateFlag::suppressions, Database::q_insert_suppression,
                                 Database::q_update_suppression, Web::number(variables, "id"),
                                 [&](Database::Statement &statement)
                                 {
                                     // The second argument of Boolean is the value for an absent
                                     // field: a post without "enabled" stores 1. The result is
                                     // streamed as the integer 1 or 0.
                                     statement << field(variables, "value") << Web::number(variables, "code")
                                               << field(variables, "extended") << field(variables, "description")
                                               << (Web::Boolean(variables.get("enabled"), true) ? 1 : 0);
                                 });
}

int pool(Database::Connection &database, const Variables &variables)
{
    return Web::insert_or_update(database, UpdateFlag::pools, Database::q_insert_pool, Database::q_update_pool,
                                 Web::number(variables, "id"),
                                 [&](Database::Statement &statement)
                                 {
                                     // The name is filled for an insert only; the update takes
                                     // just the description. This test must agree with the frame's
                                     // own choice by id, or the values would land in the wrong
                                     // placeholders.
                                     if (Web::number(variables, "id") == 0) statement << field(variables, "name");
                                     statement << field(variables, "description");
                                 });
}

// Returns the posted number as the work's result without touching the database, so a test can
// choose any result and see what the frame makes of it.
void post(Web::Context *context, Web::Connection &connection, const Header &, const Variables &variables)
{
    Web::handle_post_query(context, connection, variables,
                           [](Database::Connection &, const Variables &variables)
                           { return Web::number(variables, "answer"); });
}

void postSuppression(Web::Context *context, Web::Connection &connection, const Header &, const Variables &variables)
{
    Web::handle_post_query(context, connection, variables, suppression);
}

/// A pool and a suppression: the answer is the suppression's id.
void postBoth(Web::Context *context, Web::Connection &connection, const Header &, const Variables &variables)
{
    // Both parts read the same "id" field, so a post with an id would update both tables. The
    // pool's id is dropped.
    Web::handle_post_query(context, connection, variables,
                           [](Database::Connection &database, const Variables &variables)
                           {
                               pool(database, variables);
                               return suppression(database, variables);
                           });
}

/// The pool goes in, then the check of another field fails.
void postThen400(Web::Context *context, Web::Connection &connection, const Header &, const Variables &variables)
{
    // The return type is spelled out because the body only throws; without it the lambda would
    // return void.
    Web::handle_post_query(context, connection, variables,
                           [](Database::Connection &database, const Variables &variables) -> int
                           {
                               pool(database, variables);
                               throw 400;
                           });
}

/// A rule's source from its two fields, which may not parse.
void postSource(Web::Context *context, Web::Connection &connection, const Header &, const Variables &variables)
{
    Web::handle_post_query(context, connection, variables,
                           [](Database::Connection &, const Variables &variables)
                           {
                               // A text that does not parse makes the constructor throw something
                               // other than an int status, which the frame logs and answers with
                               // 500.
                               Local::Source source(field(variables, "pool"), field(variables, "localip"));
                               return static_cast<int>(source.pool);
                           });
}

// The id is read while the arguments are evaluated, before the frame is entered, so a value that
// is no number stops the request before any delete runs.
void deleteSuppression(Web::Context *context, Web::Connection &connection, const Header &, const Variables &variables)
{
    Web::handle_delete_query(context, connection, UpdateFlag::suppressions, Database::q_delete_suppression,
                             Web::number(variables, "id"));
}

// The table does not exist, so the statement fails on any id.
void deleteRefused(Web::Context *context, Web::Connection &connection, const Header &, const Variables &variables)
{
    Web::handle_delete_query(context, connection, UpdateFlag::errors, "delete from no_such_table where id = ?",
                             Web::number(variables, "id"));
}

// The null entry marks the end of the table. "/suppression" stands in this table and in the next
// one; the request's method decides which handler runs.
const Web::FormRoute posts[] = {{"/post", post, false},         {"/suppression", postSuppression, false},
                                {"/both", postBoth, false},     {"/then400", postThen400, false},
                                {"/source", postSource, false}, {nullptr, nullptr, false}};
const Web::FormRoute deletes[] = {
    {"/suppression", deleteSuppression, false}, {"/refused", deleteRefused, false}, {nullptr, nullptr, false}};

// The tables are constants with static storage, so they outlive each site that is built from these
// routes.
Web::Routes routes()
{
    Web::Routes routes;
    routes.post = posts;
    routes.remove = deletes;
    return routes;
}

// Sends real requests to a site with the routes above, then checks the reply, the stored rows and
// what was announced.
class Forms : public testing::Test
{
protected:
    // The console is fetched, not created, for each test, so rows of an earlier test could still
    // be there. Clearing both tables also lets the tests count on ids from 1. The rows are read
    // back through a connection of the fixture's own.
    void SetUp() override
    {
        for (const char *table : {"pools", "suppressions"})
            console.clear(table);
        db = std::make_unique<Norvander::Sql::Connection>(console.config().database().dsn());
    }

    // The fields travel in the request body for DELETE as well as POST; curl sends --data as a
    // URL-encoded form unless told otherwise.
    ConsoleTest::Reply send(const char *method, const std::string &path, const std::string &body)
    {
        return console.curl({"-X", method, "--data", body, site.url(path)});
    }

    // Gives one string per row with the columns joined by "|"; an empty column leaves nothing
    // between two bars.
    std::vector<std::string> rows(const std::string &query) { return DatabaseTest::rows(db.get(), query); }

    Console &console = Console::get();
    Site site{{}, routes()};
    std::unique_ptr<Norvander::Sql::Connection> db;
};

// Only 0 means "no id": -3 is still answered as an id, and a missing field reads as 0 and gets the
// empty success.
TEST_F(Forms, TheWorkAnswersItsIdOrAnEmptySuccess)
{
    struct Case
    {
        const char *body;
        long status;
        const char *answer, *type;
    } cases[] = {{"answer=42", 200, R"({"id":42})", "application/json"},
                 {"answer=0", 200, "", ""},
                 {"", 200, "", ""},
                 {"answer=-3", 200, R"({"id":-3})", "application/json"}};
    for (const auto &c : cases)
    {
        auto reply = send("POST", "/post", c.body);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_EQ(reply.body, c.answer) << c.body;
        EXPECT_EQ(reply.header("content-type"), c.type) << c.body;
    }
}

// The cases run in order on one table and build on each other. The two refused posts use up no id,
// so d.example.com gets 3 right after 2.
TEST_F(Forms, IdZeroInsertsAndAnyOtherUpdates)
{
    struct Case
    {
        const char *body;
        const char *answer;
    } cases[] = {
        {"value=a%40example.com&code=550&extended=5.1.1&description=gone", R"({"id":1})"},
        {"id=0&value=b%40example.com&code=550&enabled=", R"({"id":2})"},
        // a number that is none is refused, not read as 0
        {"id=abc&value=c%40example.com&enabled=no", "id must be a whole number"},
        {"id=&value=d.example.com&code=x", "code must be a whole number"},
        {"id=&value=d.example.com&code=550", R"({"id":3})"},
        {"id=2&value=b%40example.com&code=551&enabled=yes", R"({"id":2})"},
        // no row 12: the update changes nothing and still answers its id
        {"id=12&value=e%40example.com", R"({"id":12})"},
    };
    for (const auto &c : cases)
    {
        auto reply = send("POST", "/suppression", c.body);
        // The expected status follows from the expected body: a JSON object starts with '{' and
        // goes with 200, a plain message goes with 400.
        EXPECT_EQ(reply.status, c.answer[0] == '{' ? 200 : 400) << c.body;
        EXPECT_EQ(reply.body, c.answer) << c.body;
    }
    // Row 2 shows the update from code 550 to 551, and no row 12 has appeared. Columns that were
    // not posted are stored empty.
    EXPECT_EQ(rows("select id, value, code, extended, description, enabled from suppressions order by id"),
              (std::vector<std::string>{"1|a@example.com|550|5.1.1|gone|1", "2|b@example.com|551|||1",
                                        "3|d.example.com|550|||1"}));
    // the value is unique: a second row of it is refused
    auto reply = send("POST", "/suppression", "value=a%40example.com");
    // A statement refused by the database gives 400 with an empty body, unlike a malformed number,
    // whose 400 carries a message.
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, "");
}

TEST_F(Forms, AFailedWorkKeepsItsEarlierChangesAndAnnouncesNothing)
{
    // Listening starts before the first request, so an announcement from one of the failed
    // requests would be the first one taken below.
    ConsoleTest::Announcements announcements("console-form-announcements");
    ConsoleTest::Lines lines;
    auto reply = send("POST", "/then400", "name=kept&description=d");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, "");
    // The throw after the insert does not undo it: the pool row stays.
    EXPECT_EQ(rows("select name, description from pools"), std::vector<std::string>{"kept|d"});

    // "07" is refused while "7" is accepted further down. The missing "localip" reaches the
    // constructor as an empty string.
    reply = send("POST", "/source", "pool=07");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(lines.starting("Error while handling request - ", info),
              std::vector<std::string>{"Error while handling request - source 07 could not be parsed as pool ID"});
    EXPECT_EQ(send("POST", "/source", "pool=7").body, R"({"id":7})");

    // what arrives now is only the one after this request
    reply = send("POST", "/both", "name=more&value=x%40example.com");
    // The table of pools already holds "kept", so 1 is the id of the first suppression and not
    // that of the new pool.
    EXPECT_EQ(reply.body, R"({"id":1})");
    // 16400 is 16384 + 16. The delete test shows 16384 for suppressions alone, which leaves 16 for
    // pools: the two changes of one request are joined into one message.
    EXPECT_EQ(announcements.take(10, 1), std::vector<std::string>{R"({ "reload": 16400 })"}) << "pools, suppressions";
    // A second message, such as one for each table, would turn up here.
    EXPECT_EQ(announcements.take(0.3), std::vector<std::string>{});
}

TEST_F(Forms, DeletesAnswerAnEmptySuccessWhateverTheyFind)
{
    // The table was just cleared, so these rows get the ids 1 and 2.
    console.exec("insert into suppressions (value) values ('a@example.com'), ('b@example.com')");
    ConsoleTest::Announcements announcements("console-form-announcements");
    // The first request removes row 1, the second finds it gone, and 99 never existed; the replies
    // must not differ.
    for (const char *body : {"id=1", "id=1", "id=99"})
    {
        auto reply = send("DELETE", "/suppression", body);
        EXPECT_EQ(reply.status, 200) << body;
        EXPECT_EQ(reply.body, "") << body;
        EXPECT_EQ(reply.header("content-type"), "") << body;
    }
    // an id that is no number names no row: refused, and nothing runs
    EXPECT_EQ(send("DELETE", "/suppression", "id=x").status, 400);
    // Only b is left, so the repeated and the unknown id removed nothing else.
    EXPECT_EQ(rows("select value from suppressions"), std::vector<std::string>{"b@example.com"});
    // each delete ran, also those that found no row
    EXPECT_EQ(announcements.take(10, 3), std::vector<std::string>(3, R"({ "reload": 16384 })"));

    auto reply = send("DELETE", "/refused", "id=1");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "");
    // The three messages of the earlier deletes are already taken, so one caused by the refused
    // "id=x" would show up here too.
    EXPECT_EQ(announcements.take(0.3), std::vector<std::string>{}) << "a refused statement changed nothing";
}

} // namespace
