// Work placed off the web thread: database functions and workers and how their results and errors are answered,
// the settings groups a request changed announced on the cluster exchange, the login, logout and redirect answers,
// and the main-loop queue: order, dropped and throwing posters, and a shutdown while a worker waits.
#include "console.h"

#include "database/connection.h"
#include "database/statement.h"
#include "database/updateflag.h"
#include "fixtures/command.h"
#include "foundation/json/value.h"
#include "httpd/connection.h"
#include "rabbitmq/topology/broker.h"
#include "web/console/connection.h"
#include "web/console/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{

using ConsoleTest::Console;
using ConsoleTest::Site;
using Norvander::Httpd::Header;
using Norvander::Logging::info;

// The function handed to query runs later on another thread, when this one has returned, so id is
// captured by value.
void answer(Web::Context *context, Web::Connection &connection, int id)
{
    connection.query(context, [id](Database::Connection &) { return id; });
}

// A result other than 0 is answered as JSON, here {"id":42}.
void q42(Web::Context *context, Web::Connection &connection, const Header &)
{
    answer(context, connection, 42);
}

// A result of 0 also gives a 200, but with no body and no content type.
void q0(Web::Context *context, Web::Connection &connection, const Header &)
{
    answer(context, connection, 0);
}

void q404(Web::Context *context, Web::Connection &connection, const Header &)
{
    // A thrown int becomes the status of the answer. The return type has to be written out,
    // because a body that only throws would be deduced as void.
    connection.query(context, [](Database::Connection &) -> int { throw 404; });
}

// An exception that is not a status gives a 500 with an empty body; its message goes to the log.
void qError(Web::Context *context, Web::Connection &connection, const Header &)
{
    connection.query(context, [](Database::Connection &) -> int { throw std::runtime_error("the row broke"); });
}

// A worker started with thread gets the connection and no database. A thrown int is its status
// too.
void worker400(Web::Context *, Web::Connection &connection, const Header &)
{
    connection.thread([](Web::Connection &) { throw 400; });
}

/// A statement that changes nothing but names the tokens' group.
void touch(Database::Connection &database)
{
    // No row has the id 0, so nothing changes, yet the statement still carries the flag that leads
    // to an announcement.
    Database::Statement statement(&database, "update rest_tokens set enabled = enabled where id = 0",
                                  Database::UpdateFlag(Database::UpdateFlag::tokens));
    // Throwing turns a failed statement into a 500; otherwise the request would look successful.
    if (!statement.execute()) throw std::runtime_error("the statement failed");
}

void change(Web::Context *context, Web::Connection &connection, const Header &)
{
    connection.query(context,
                     [](Database::Connection &database)
                     {
                         touch(database);
                         return 7;
                     });
}

// The same change as in the handler above, but the function ends with a throw, so the flag has
// been raised by the time the request fails.
void changeThenThrow(Web::Context *context, Web::Connection &connection, const Header &)
{
    connection.query(context,
                     [](Database::Connection &database) -> int
                     {
                         touch(database);
                         throw 409;
                     });
}

// The value holds the three base64 characters that need escaping in a cookie. The last argument is
// a point in time and not a duration: 86400 comes out as 2 January 1970.
void login(Web::Context *, Web::Connection &connection, const Header &)
{
    connection.login("a+b/c=", "Lax", 86400);
}

// The argument does not reach the cookie, which is always written as "session=0".
void logout(Web::Context *, Web::Connection &connection, const Header &)
{
    connection.logout("whatever");
}

void redirect(Web::Context *, Web::Connection &connection, const Header &)
{
    connection.redirect("/elsewhere");
}

// The handlers are plain functions and cannot capture anything, so the worker and the test share
// this flag. It is atomic because two threads use it.
std::atomic<bool> waiting{false};

/// A worker that needs the main loop before it can answer.
void needsMainLoop(Web::Context *context, Web::Connection &connection, const Header &)
{
    connection.thread(
        [context](Web::Connection &connection)
        {
            // The task does nothing; what matters is that it can finish only on the main loop.
            auto instruction = context->application([](Application *) {});
            // Set after the task is posted, so a test that sees the flag knows that the task is in
            // the queue.
            waiting = true;
            // wait returns false when the task was dropped without running, and the worker then
            // answers 503.
            if (!instruction->wait()) throw 503;
            connection.response(200);
        });
}

// The row of null pointers ends the table. No route asks for a login, so the tests can call them
// without a token.
const Web::GetRoute gets[] = {{"/q42", q42, false},
                              {"/q0", q0, false},
                              {"/q404", q404, false},
                              {"/qerror", qError, false},
                              {"/worker400", worker400, false},
                              {"/change", change, false},
                              {"/changethrow", changeThenThrow, false},
                              {"/login", login, false},
                              {"/logout", logout, false},
                              {"/redirect", redirect, false},
                              {"/mainloop", needsMainLoop, false},
                              {nullptr, nullptr, false}};

// Routes keeps a pointer to the table, which is static and so outlives every site built from it.
Web::Routes rows()
{
    Web::Routes routes;
    routes.get = gets;
    return routes;
}

TEST(Work, DatabaseFunctionsAndWorkersAnswerWithTheirResults)
{
    Site site({}, rows());
    Console &console = Console::get();
    ConsoleTest::Lines lines;
    struct Case
    {
        const char *path;
        long status;
        std::string body;
        std::string type;
    };
    for (const Case &test : {Case{"/q42", 200, R"({"id":42})", "application/json"}, Case{"/q0", 200, "", ""},
                             Case{"/q404", 404, "", ""}, Case{"/qerror", 500, "", ""}, Case{"/worker400", 400, "", ""}})
    {
        const auto reply = console.curl({site.url(test.path)});
        EXPECT_EQ(reply.status, test.status) << test.path;
        EXPECT_EQ(reply.body, test.body) << test.path;
        EXPECT_EQ(reply.header("content-type"), test.type) << test.path;
    }
    // Only the runtime error is logged. The thrown statuses 404 and 400 are ordinary answers and
    // leave no such line.
    EXPECT_EQ(lines.starting("Error while handling request - ", info),
              std::vector<std::string>{"Error while handling request - the row broke"});
}

TEST(Work, AChangeIsAnnouncedToTheClusterOnlyWhenItsFunctionReturned)
{
    Site site({}, rows());
    Console &console = Console::get();
    // Listening starts before the first request, so no announcement can be missed.
    ConsoleTest::Announcements announcements("console-test-announcements");
    auto reply = console.curl({site.url("/changethrow")});
    EXPECT_EQ(reply.status, 409);
    // The failing request comes first and must stay silent for half a second. A late announcement
    // would still show up in the exact comparisons below.
    EXPECT_EQ(announcements.take(0.5), std::vector<std::string>{}) << "nothing of a function that threw";
    reply = console.curl({site.url("/change")});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"id":7})");
    EXPECT_EQ(announcements.take(10, 1), std::vector<std::string>{R"({ "reload": 8192 })"});
    EXPECT_EQ(announcements.take(0.2), std::vector<std::string>{}) << "once";
}

TEST(Work, TheLoginLogoutAndRedirectAnswers)
{
    Console &console = Console::get();
    const ConsoleTest::Pair pair("console.test");
    Site plain({}, rows());
    Site secure({"--www-certificate=" + pair.certificate, "--www-privatekey=" + pair.key}, rows(), true);
    for (const bool tls : {false, true})
    {
        SCOPED_TRACE(tls ? "HTTPS" : "HTTP");
        // Picks the site by scheme, so the same checks run over both. The certificate is made for
        // the test, hence curl's -k.
        auto url = [&](const char *path) { return tls ? secure.secureUrl(path) : plain.url(path); };
        const std::string flags = tls ? "; HttpOnly; Secure" : "; HttpOnly";
        auto reply = console.curl({"-k", url("/login")});
        EXPECT_EQ(reply.status, 200);
        // "a+b/c=" is written with escapes, and Secure is added only over HTTPS.
        EXPECT_EQ(reply.all("set-cookie"),
                  std::vector<std::string>{"session=a%2bb%2fc%3d; Expires=Fri, 02 Jan 1970 00:00:00 GMT; SameSite=Lax" +
                                           flags});
        EXPECT_EQ(reply.header("content-length"), "0");
        reply = console.curl({"-k", url("/logout")});
        EXPECT_EQ(reply.status, 303);
        EXPECT_EQ(reply.header("location"), "/");
        // An expiry at the start of 1970 makes the browser drop the cookie. No SameSite is written
        // here, unlike at the login.
        EXPECT_EQ(reply.all("set-cookie"),
                  std::vector<std::string>{"session=0; Expires=Thu, 01 Jan 1970 00:00:00 GMT" + flags});
        reply = console.curl({"-k", url("/redirect")});
        EXPECT_EQ(reply.status, 303);
        EXPECT_EQ(reply.header("location"), "/elsewhere");
        EXPECT_EQ(reply.header("content-length"), "0");
    }
}

TEST(Work, PostedTasksRunInOrderAndEveryOneIsMarkedDone)
{
    Console &console = Console::get();
    Web::Context &context = console.application().webserver()->context();
    ConsoleTest::Lines lines;
    std::vector<int> order;
    std::shared_ptr<Web::Instruction> first, second;
    // The two threads post one after the other, each joined before the next starts, so the
    // expected order is fixed. Nothing runs yet: the tasks wait until this thread runs the main
    // loop.
    std::thread one([&] { first = context.application([&](Application *) { order.push_back(1); }); });
    one.join();
    std::thread two([&] { second = context.application([&](Application *) { order.push_back(2); }); });
    two.join();
    int dropped = 0;
    // The returned instruction is thrown away at once; the task must still run.
    context.application([&](Application *) { ++dropped; });
    auto throwing = context.application([](Application *) { throw std::runtime_error("a task broke"); });
    auto after = context.application([&](Application *) { order.push_back(3); });
    std::atomic<int> woken{0};
    // The result is 2 if both first tasks had run when the waiter woke, -1 if it woke too early,
    // and 0 if its task was dropped.
    std::thread waiter(
        [&]
        {
            if (second->wait()) woken = order.size() >= 2 ? 2 : -1;
        });
    // This runs the main loop, and the last task being done means that the earlier ones are too.
    // It must come before the join, because the waiter is released only by a task run here.
    EXPECT_TRUE(console.until([&] { return after->done(); }));
    waiter.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(woken, 2) << "woken after its own task";
    EXPECT_TRUE(first->wait());
    EXPECT_TRUE(throwing->wait()) << "a task that throws is done";
    // The loop runs a little longer, so that a task run a second time would show in the count.
    console.until([] { return false; }, 0.05);
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(lines.starting("Error while handling request - ", info),
              std::vector<std::string>{"Error while handling request - a task broke"});
}

TEST(Work, AStopReleasesAWorkerThatWaitsForTheMainLoop)
{
    Site site({}, rows());
    // The flag is shared by the whole file, so a value left by an earlier run has to be cleared
    // before the request is sent.
    waiting = false;
    std::string answer;
    std::thread client(
        [&]
        { answer = ConsoleTest::raw(site.port(), "GET /mainloop HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"); });
    // the main loop does not run here: the task waits until the stop drops it
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The limit of ten seconds keeps the test from hanging if the worker never gets that far.
    while (!waiting && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(waiting);
    // Stopping drops the queued task, so the worker's wait returns false and its 503 still reaches
    // the client.
    site.server().stop();
    // The client thread writes the answer, so it may be read only after the join.
    client.join();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 503") << answer;
    EXPECT_FALSE(site.server().running());
}

} // namespace
