// The dispatch over rows of the test's own: exact and prefix matches, the order of its refusals (401, then 400, then
// 404), the methods it does not serve, upgrades, and the www log lines of all of it.
#include "console.h"

#include "foundation/json/value.h"
#include "httpd/connection.h"
#include "httpd/header.h"
#include "httpd/variables.h"
#include "web/console/admission.h"
#include "web/console/authenticated.h"
#include "web/console/connection.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <string>

namespace
{

using ConsoleTest::Console;
using ConsoleTest::Site;

/// Answers 200 with `text` as its body.
void say(Web::Connection &connection, const std::string &text)
{
    connection.http()->response(connection.features(), 200, "text/plain", text.data(), text.size());
}

// Each handler answers with a text of its own, so that the body of a reply tells which row was
// chosen and not merely that some row was.
void getPools(Web::Context *, Web::Connection &connection, const Norvander::Httpd::Header &)
{
    say(connection, "get pools");
}

void getOpen(Web::Context *, Web::Connection &connection, const Norvander::Httpd::Header &)
{
    say(connection, "get open");
}

// Echoes the method and the field "name", because the same handler stands in the tables for POST
// and for DELETE. A request without that field shows "-", which is how the DELETE cases with an
// empty body are told apart.
void formPools(Web::Context *, Web::Connection &connection, const Norvander::Httpd::Header &header,
               const Norvander::Httpd::Variables &variables)
{
    const char *name = variables.get("name");
    say(connection, std::string(Norvander::Httpd::Method::name(header.method().method)) + " form " +
                        (name != nullptr ? name : "-"));
}

// The user in the answer is the name under which the bearer token was stored, so the body also
// proves that the login reached the handler.
void restPost(Web::Context *, Web::Connection &connection, const Norvander::Httpd::Header &,
              const Web::Authenticated &authenticated, const Norvander::JSON::Value &body)
{
    say(connection, "post json " + authenticated.user() + " " + body.str());
}

void restDelete(Web::Context *, Web::Connection &connection, const Norvander::Httpd::Header &,
                const Norvander::JSON::Value &body)
{
    say(connection, "delete json " + body.str());
}

// A null endpoint means that this row does not take the upgrade. The dispatch then asks the next
// row with the same path, and answers 404 when none is left.
Norvander::Httpd::Endpoint *declining(Web::Context *, Web::Pool &, const Norvander::Httpd::Header &)
{
    return nullptr;
}

// A thrown int is taken as the status of the answer. 418 is used because no other case here
// produces it, so seeing it proves that this row was reached.
Norvander::Httpd::Endpoint *refusing(Web::Context *, Web::Pool &, const Norvander::Httpd::Header &)
{
    throw 418;
}

// An exception that is not a status ends as a 500 answer.
Norvander::Httpd::Endpoint *failing(Web::Context *, Web::Pool &, const Norvander::Httpd::Header &)
{
    throw std::runtime_error("no stream");
}

// The last member says whether the row needs a login, and a row with a null path ends the table.
const Web::GetRoute gets[] = {{"/pools", getPools, true}, {"/open", getOpen, false}, {nullptr, nullptr, false}};
// This table serves POST and DELETE alike. "/v1/pools" stands here and in the REST tables too, so
// the content type of a request decides which of the two handlers answers.
const Web::FormRoute forms[] = {{"/pools", formPools, true},
                                {"/v1/pools", formPools, true},
                                {"/open", formPools, false},
                                {nullptr, nullptr, false}};
// REST rows carry no login flag: a JSON request without a login gets 401 even for a path that has
// no row.
const Web::RestPostRoute posts[] = {{"/v1/pools", restPost}, {nullptr, nullptr}};
const Web::RestDeleteRoute deletes[] = {{"/v1/pools", restDelete}, {nullptr, nullptr}};
// "/events" is listed twice on purpose: the first row declines and the second throws, so a 418
// shows that the search went on after the first.
const Web::ConnectRoute connects[] = {
    {"/events", declining}, {"/events", refusing}, {"/broken", failing}, {"/none", declining}, {nullptr, nullptr}};

// The tables are constants of namespace scope, so they outlive every Site that is built with these
// routes.
Web::Routes rows()
{
    Web::Routes routes;
    routes.get = gets;
    routes.post = forms;
    routes.remove = forms;
    routes.postRest = posts;
    routes.deleteRest = deletes;
    routes.connect = connects;
    return routes;
}

// The curl arguments that turn a GET into a WebSocket handshake. They hold no credentials; a test
// that needs a login adds its header to a copy.
const std::vector<std::string> upgrade = {
    "-H", "Connection: Upgrade",       "-H", "Upgrade: websocket",
    "-H", "Sec-WebSocket-Version: 13", "-H", "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="};

// The token lives in the settings of the one application that all tests of the binary share. It is
// therefore stored once for the suite and removed at its end, so that later suites start without
// it.
class Dispatch : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Tokens left by an earlier suite go first. Both calls return only after the console's
        // snapshot has caught up, so the first request can already log in.
        Console::get().tokens();
        Console::get().token("robot", "t0ken");
    }
    static void TearDownTestSuite() { Console::get().tokens(); }
};

TEST_F(Dispatch, TheRefusalsAndTheRowsThatAnswer)
{
    // Each test builds its own Site, which gives it a www log that holds nothing but its own
    // requests. The line counts below rely on that.
    Site site({}, rows());
    Console &console = Console::get();
    // The charset parameter is there to show that only the media type itself is compared.
    const std::string json = "Content-Type: application/json; charset=UTF-8", token = "Authorization: Bearer t0ken";
    struct Case
    {
        // A body of "*" is not compared, and every other body must match exactly, the empty one
        // included.
        std::string name;
        std::vector<std::string> arguments;
        std::string path;
        long status;
        std::string body;
    };
    // The order of the cases matters: the log checks at the end find their lines by position (26
    // is PUT, 27 is OPTIONS, 28 is HEAD), and HEAD must stay the sixth from the end. A new case
    // shifts these numbers unless they are adapted with it.
    const std::vector<Case> cases = {
        {"the query takes no part in routing", {"-H", token}, "/pools?offset=10", 200, "get pools"},
        {"a row needs its login", {}, "/pools", 401, ""},
        {"an open row", {}, "/open", 200, "get open"},
        {"exact: a slash more", {"-H", token}, "/pools/", 404, ""},
        {"exact: case counts", {"-H", token}, "/Pools", 404, ""},
        {"JSON below a REST row",
         {"-H", token, "-H", json, "--data-binary", R"({"a":1})"},
         "/v1/pools/abc",
         200,
         R"(post json robot { "a": 1 })"},
        {"JSON: a prefix is not enough", {"-H", token, "-H", json, "--data-binary", "{}"}, "/v1/poolsx", 404, ""},
        {"JSON: the form rows are not asked", {"-H", token, "-H", json, "--data-binary", "{}"}, "/pools", 404, ""},
        {"JSON without a content type",
         {"-H", token, "-H", "Content-Type:", "--data-binary", "{}"},
         "/v1/pools",
         400,
         ""},
        {"JSON of another type",
         {"-H", token, "-H", "Content-Type: text/json", "--data-binary", "{}"},
         "/v1/pools",
         400,
         ""},
        {"JSON: a content type that does not parse",
         {"-H", token, "-H", "Content-Type: json", "--data-binary", "{}"},
         "/v1/pools",
         400,
         ""},
        {"JSON: the type in capitals",
         {"-H", token, "-H", "Content-Type: Application/JSON", "--data-binary", "[2]"},
         "/v1/pools",
         200,
         "post json robot [ 2 ]"},
        {"JSON: null", {"-H", token, "-H", json, "--data-binary", "null"}, "/v1/pools", 400, ""},
        {"JSON: empty", {"-H", token, "-H", json, "--data-binary", ""}, "/v1/pools", 400, ""},
        {"JSON: broken", {"-H", token, "-H", json, "--data-binary", "{"}, "/v1/pools", 400, ""},
        {"JSON: a bare number", {"-H", token, "-H", json, "--data-binary", "7"}, "/v1/pools", 200, "post json robot 7"},
        {"401 before 400 before 404", {"-H", json, "--data-binary", "{"}, "/nowhere", 401, ""},
        {"400 before 404", {"-H", token, "-H", json, "--data-binary", "{"}, "/nowhere", 400, ""},
        {"a form to a REST row", {"-H", token, "-d", "name=x"}, "/v1/pools", 200, "POST form x"},
        {"a form without a row", {"-H", token, "-d", "name=x"}, "/nowhere", 404, ""},
        {"a form row needs its login", {"-d", "name=x"}, "/pools", 401, ""},
        {"an open form row", {"-d", "name=x"}, "/open", 200, "POST form x"},
        // neither a length nor chunks: a body of length 0, the same as a length of 0
        {"DELETE without length or type is a form", {"-H", token, "-X", "DELETE"}, "/pools", 200, "DELETE form -"},
        {"... and without login", {"-X", "DELETE"}, "/pools", 401, ""},
        {"DELETE of length 0 is a form",
         {"-H", token, "-X", "DELETE", "-H", "Content-Length: 0"},
         "/pools",
         200,
         "DELETE form -"},
        {"DELETE with JSON",
         {"-H", token, "-X", "DELETE", "-H", json, "--data-binary", "[1]"},
         "/v1/pools",
         200,
         "delete json [ 1 ]"},
        {"PUT", {"-H", token, "-X", "PUT", "-d", "name=x"}, "/pools", 501, ""},
        {"OPTIONS", {"-H", token, "-X", "OPTIONS"}, "/pools", 501, ""},
        {"HEAD", {"-H", token, "-I"}, "/pools", 501, "*"},
        {"an upgrade without login", upgrade, "/events", 403, ""},
        {"an upgrade refused by a row that throws a status, after one that declines",
         []
         {
             // The shared argument list is constant, so the login header is added to a copy.
             // Without it the answer would be 403 before any row is asked.
             auto all = upgrade;
             all.insert(all.end(), {"-H", "Authorization: Bearer t0ken"});
             return all;
         }(),
         "/events", 418, ""},
        {"an upgrade whose row fails",
         []
         {
             auto all = upgrade;
             all.insert(all.end(), {"-H", "Authorization: Bearer t0ken"});
             return all;
         }(),
         "/broken", 500, ""},
        {"an upgrade that every row declines",
         []
         {
             auto all = upgrade;
             all.insert(all.end(), {"-H", "Authorization: Bearer t0ken"});
             return all;
         }(),
         "/none", 404, ""},
        {"an upgrade without a row",
         []
         {
             auto all = upgrade;
             all.insert(all.end(), {"-H", "Authorization: Bearer t0ken"});
             return all;
         }(),
         "/nowhere", 404, ""},
    };
    for (const auto &test : cases)
    {
        // The case stays untouched, and the URL goes last, after the options.
        auto arguments = test.arguments;
        arguments.push_back(site.url(test.path));
        const auto reply = console.curl(arguments);
        EXPECT_EQ(reply.status, test.status) << test.name << "\n" << reply.error;
        // With -I curl writes the header block as its output, so only the status of the HEAD case
        // is checked.
        if (test.body != "*")
        {
            EXPECT_EQ(reply.body, test.body) << test.name;
        }
    }

    // every request but HEAD is logged, the upgrades too whatever their answer, with the method as the log knows it
    const size_t head = cases.size() - 6;
    // 34 cases leave 33 lines, because HEAD writes none. The call returns as soon as that many are
    // there, and the exact count is asserted before any line is picked by its index.
    const auto lines = site.www(cases.size() - 1);
    ASSERT_EQ(lines.size(), cases.size() - 1) << testing::PrintToString(lines);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto &arguments = cases[i < head ? i : i + 1].arguments;
        // The log names the user of a request that was refused with 400, 404 or 501 as well, so
        // the name depends on the token alone and not on the answer.
        const bool robot = std::find(arguments.begin(), arguments.end(), token) != arguments.end();
        EXPECT_NE(lines[i].find("] (" + std::string(robot ? "robot" : "none") + ") "), std::string::npos) << lines[i];
    }
    // For this path the query is logged along with it, although routing ignores it.
    EXPECT_NE(lines[0].find(") GET /pools?offset=10"), std::string::npos) << lines[0];
    EXPECT_NE(lines[26].find(") PUT /pools"), std::string::npos) << lines[26];
    // The first line after the gap that HEAD leaves, which confirms the shift used in the loop.
    EXPECT_NE(lines[head].find("(none) GET /events"), std::string::npos) << lines[head];
    EXPECT_NE(lines.back().find("(robot) GET /nowhere"), std::string::npos) << lines.back();
    // OPTIONS is not among the methods the log has a name for, unlike PUT, which is refused with
    // the same 501.
    EXPECT_NE(lines[27].find(") UNKNOWN /pools"), std::string::npos) << lines[27];
    EXPECT_TRUE(lines[0].rfind("127.0.0.1 [", 0) == 0) << lines[0];
}

// Handlers, login engines and the database read fields as C strings: a decoded NUL would cut a field to another value
// than the one sent, so no row sees a request that holds one, wherever it is; the text "%00" itself is no NUL.
TEST_F(Dispatch, ARequestWithANulInAFieldReachesNoRow)
{
    Site site({}, rows());
    Console &console = Console::get();
    const std::string json = "Content-Type: application/json", token = "Authorization: Bearer t0ken";
    // Takes the arguments by value and puts the login in front. Cases on rows that need a login
    // must use it, since a 401 would otherwise come before the 400 they look for.
    auto with = [&](std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"-H", token});
        return arguments;
    };
    struct Case
    {
        const char *name;
        std::vector<std::string> arguments;
        std::string path;
        long status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"a query's value", with({}), "/pools?name=a%00b", 400, ""},
        {"a query's name", with({}), "/pools?a%00=b", 400, ""},
        {"a query's percent sign", with({}), "/pools?name=a%2500b", 200, "get pools"},
        {"a form's value", {"-d", "name=a%00b"}, "/open", 400, ""},
        {"a form's value at its end", {"-d", "name=ab%00"}, "/open", 400, ""},
        {"a form's name", {"-d", "name%00x=ab"}, "/open", 400, ""},
        // the decoder's reading of a byte that is no hexadecimal digit
        {"a form's value made NUL by a non-digit", {"-d", "name=a%g0b"}, "/open", 400, ""},
        {"a form's query", {"-d", "name=ab"}, "/open?x=%00", 400, ""},
        {"a form of a DELETE", with({"-X", "DELETE", "-d", "name=a%00"}), "/pools", 400, ""},
        {"a form's percent sign", {"-d", "name=a%2500b"}, "/open", 200, "POST form a%00b"},
        {"a JSON string", with({"-H", json, "--data-binary", R"({"a": "b\u0000c"})"}), "/v1/pools", 400, ""},
        {"a JSON name", with({"-H", json, "--data-binary", R"({"a\u0000x": 1})"}), "/v1/pools", 400, ""},
        {"a JSON DELETE", with({"-X", "DELETE", "-H", json, "--data-binary", R"(["\u0000"])"}), "/v1/pools", 400, ""},
        {"a JSON backslash before u0000", with({"-H", json, "--data-binary", R"({"a": "b\\u0000c"})"}), "/v1/pools",
         200, R"(post json robot { "a": "b\\u0000c" })"},
        {"an upgrade's query", with(upgrade), "/none?file=a%00b", 400, ""},
    };
    for (const auto &test : cases)
    {
        auto arguments = test.arguments;
        arguments.push_back(site.url(test.path));
        const auto reply = console.curl(arguments);
        EXPECT_EQ(reply.status, test.status) << test.name << "\n" << reply.error;
        // The body is compared for refusals too: any handler's text in it would mean that a row
        // had seen the request.
        EXPECT_EQ(reply.body, test.body) << test.name;
    }
}

// Who may change anything with the session's cookie: a page of the console's own origin (the scheme of the
// connection, the host and port the request went to), and no page of another, also not one of the same host.
TEST(Origin, OnlyTheRequestsOwnOriginIsTheSame)
{
    // The comparison is called directly, without a server, so that schemes and hosts can be tried
    // that curl could not reach here.
    struct Case
    {
        const char *origin;
        const char *host;
        bool secure;
        bool same;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8485", "127.0.0.1:8485", false, true},
        {"HTTP://Console.Example:8485", "console.example:8485", false, true},
        {"http://console.example", "console.example:80", false, true},
        {"http://console.example:80", "console.example", false, true},
        {"https://console.example", "console.example:443", true, true},
        {"http://[::1]:8485", "[::1]:8485", false, true},
        {"http://127.0.0.1:8486", "127.0.0.1:8485", false, false},
        {"http://localhost:8485", "127.0.0.1:8485", false, false},
        {"https://127.0.0.1:8485", "127.0.0.1:8485", false, false},
        {"http://127.0.0.1:8485", "127.0.0.1:8485", true, false},
        {"http://console.example:443", "console.example", true, false},
        {"http://console.example.evil:8485", "console.example:8485", false, false},
        {"http://127.0.0.1:8485/", "127.0.0.1:8485", false, false},
        {"http://user@127.0.0.1:8485", "127.0.0.1:8485", false, false},
        {"http://127.0.0.1:08485x", "127.0.0.1:8485", false, false},
        {"http://[::1]", "[::1]:8485", false, false},
        {"http://127.0.0.1:", "127.0.0.1", false, false},
        {"null", "127.0.0.1:8485", false, false},
        {"", "127.0.0.1:8485", false, false},
        {"http://127.0.0.1:8485", nullptr, false, false},
    };
    for (const Case &test : cases)
        EXPECT_EQ(Web::same(test.origin, test.host, test.secure), test.same)
            << test.origin << " to " << (test.host ? test.host : "(none)") << (test.secure ? " over TLS" : "");
}

TEST_F(Dispatch, AStateChangeWithTheSessionCookieFromAnotherOriginIsRefused)
{
    Site site({}, rows());
    Console &console = Console::get();
    // The Site listens on whatever port was free, so its own origin has to be put together at run
    // time.
    const std::string own = "Origin: http://127.0.0.1:" + std::to_string(site.port());
    // Nothing needs to listen on the neighbouring port, as it only appears in the header.
    const std::string other = "Origin: http://127.0.0.1:" + std::to_string(site.port() + 1);
    // "%3D%3D" is the URL-encoded "==", which gives the value the form of a session id: 22
    // characters and the padding.
    const std::string cookie = "Cookie: session=AAAAAAAAAAAAAAAAAAAAAA%3D%3D", token = "Authorization: Bearer t0ken";
    const std::string json = "Content-Type: application/json";
    struct Case
    {
        const char *name;
        std::vector<std::string> arguments;
        std::string path;
        long status;
    };
    // The refusal needs both a non-empty session cookie and an Origin header that differs; the
    // cases that answer 200 each lack one of these or only read. A bearer token next to the cookie
    // does not lift it. Forms go to the open row so that no login is involved. A Host header
    // without a port means port 80, so an origin that names port 80 matches it, whatever port the
    // connection uses.
    const std::vector<Case> cases = {
        {"a form from another port of the host", {"-H", cookie, "-H", other, "-d", "name=x"}, "/open", 403},
        {"... from another host name of it",
         {"-H", cookie, "-H", "Origin: http://localhost:" + std::to_string(site.port()), "-d", "name=x"},
         "/open",
         403},
        {"... from an opaque origin", {"-H", cookie, "-H", "Origin: null", "-d", "name=x"}, "/open", 403},
        {"... over the other scheme",
         {"-H", cookie, "-H", "Origin: https://127.0.0.1:" + std::to_string(site.port()), "-d", "name=x"},
         "/open",
         403},
        {"a DELETE, also with a token",
         {"-H", cookie, "-H", token, "-H", other, "-X", "DELETE", "-d", "n=1"},
         "/pools",
         403},
        {"JSON with a token",
         {"-H", cookie, "-H", token, "-H", other, "-H", json, "--data-binary", "{}"},
         "/v1/pools",
         403},
        {"from the console's own origin", {"-H", cookie, "-H", own, "-d", "name=x"}, "/open", 200},
        {"... as the Host header names it",
         {"-H", cookie, "-H", "Host: console.example", "-H", "Origin: http://Console.Example:80", "-d", "name=x"},
         "/open",
         200},
        {"without an origin (scripts, older browsers)", {"-H", cookie, "-d", "name=x"}, "/open", 200},
        {"a token without the cookie", {"-H", token, "-H", other, "-H", json, "--data-binary", "{}"}, "/v1/pools", 200},
        {"no cookie at all", {"-H", other, "-d", "name=x"}, "/open", 200},
        {"an empty cookie", {"-H", "Cookie: session=", "-H", other, "-d", "name=x"}, "/open", 200},
        {"a GET changes nothing", {"-H", cookie, "-H", token, "-H", other}, "/pools", 200},
        // a stream reads what the console shows: the row below throws 418 once the upgrade reaches it
        {"a stream opened with the cookie from another origin",
         [&]
         {
             // The token is sent along because an upgrade without a login is answered with 403 as
             // well. With it, the 403 can only come from the origin.
             auto all = upgrade;
             all.insert(all.end(), {"-H", cookie, "-H", token, "-H", other});
             return all;
         }(),
         "/events", 403},
        {"... from the console's own origin",
         [&]
         {
             // Differs from the case before in the origin alone, so the 418 shows that the request
             // passed the check and reached the rows.
             auto all = upgrade;
             all.insert(all.end(), {"-H", cookie, "-H", token, "-H", own});
             return all;
         }(),
         "/events", 418},
    };
    for (const auto &test : cases)
    {
        auto arguments = test.arguments;
        arguments.push_back(site.url(test.path));
        const auto reply = console.curl(arguments);
        EXPECT_EQ(reply.status, test.status) << test.name << "\n" << reply.error;
        if (test.status == 403)
        {
            EXPECT_EQ(reply.body, "") << test.name;
        }
    }
}

TEST_F(Dispatch, ALongRequestLineIsLoggedWholeAndAnOversizedBodyIsRefusedUnlogged)
{
    Site site({}, rows());
    // "GET " and "/open?" take 10 characters and the filler 4990, which makes a logged request of
    // exactly 5000.
    const std::string path = "/open?" + std::string(4990, 'q');
    // The exchange reads until the server closes, so the request asks for that; on a connection
    // kept open it would wait for its ten-second limit.
    const std::string answer =
        ConsoleTest::raw(site.port(), "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK") << answer.substr(0, 200);
    // The announced length is 10 MiB plus one byte, but only six bytes follow: the refusal rests
    // on the header and does not wait for the body.
    const std::string oversized =
        ConsoleTest::raw(site.port(), "POST /open HTTP/1.1\r\nHost: x\r\nContent-Length: 10485761\r\n"
                                      "Content-Type: application/x-www-form-urlencoded\r\n\r\nname=x");
    // the HTTP library refuses it before any handler, as too large
    EXPECT_EQ(oversized.substr(0, 12), "HTTP/1.1 413") << oversized;
    // Exactly 10 MiB, sent in full. The path has no row, so the 404 comes from the dispatch and
    // proves that the body was let through.
    const std::string limit =
        ConsoleTest::raw(site.port(), "POST /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: 10485760\r\n"
                                      "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n\r\n" +
                                          std::string(10485760, 'a'));
    EXPECT_EQ(limit.substr(0, 12), "HTTP/1.1 404") << limit.substr(0, 200);
    // Three requests were made, but two lines are expected. As the second line is the POST to
    // /nowhere, the 413 in between left none.
    const auto lines = site.www(2);
    ASSERT_EQ(lines.size(), 2u);
    // Cuts off everything up to the user in parentheses and compares the rest as a whole, so a
    // shortened path would show.
    EXPECT_EQ(lines[0].substr(lines[0].find(") ") + 2), "GET " + path) << "5,000 characters, whole";
    EXPECT_NE(lines[1].find(") POST /nowhere"), std::string::npos) << "10 MiB is still served";
}

TEST_F(Dispatch, UpgradesAreRefusedWhenTheConsoleIsForManagementOnly)
{
    // The option belongs to this Site alone; the shared application and the other tests keep their
    // own settings.
    Site site({"--www-management-only=true"}, rows());
    auto arguments = upgrade;
    arguments.insert(arguments.end(), {"-H", "Authorization: Bearer t0ken", site.url("/events")});
    // The same request gets 418 where upgrades are served, so 404 means that the row was not asked
    // at all.
    EXPECT_EQ(Console::get().curl(arguments).status, 404);
}

TEST_F(Dispatch, TheRealTablesLogTheTokensNameAndCutThePublicKeysQuery)
{
    // Without routes of the test's own the Site runs on the default ones.
    Site site;
    Console &console = Console::get();
    // The token gets this request past the login to a 404, while the next one, without it, stops
    // at 401. Both must leave the query out of the log, so the cut does not depend on the outcome.
    EXPECT_EQ(console.curl({"-H", "Authorization: Bearer t0ken", site.url("/publickey?key=SECRET")}).status, 404);
    EXPECT_EQ(console.curl({site.url("/publickey?key=SECRET")}).status, 401);
    EXPECT_EQ(console.curl({"-H", "Authorization: Bearer t0ken", site.url("/newkey?bits=2048")}).status, 200);
    const auto lines = site.www(3);
    ASSERT_EQ(lines.size(), 3u);
    // The address and the time in front vary and are skipped. The remainder is compared to its
    // end, so anything left of the query would fail.
    EXPECT_EQ(lines[0].substr(lines[0].find("] (")), "] (robot) GET /publickey");
    EXPECT_EQ(lines[1].substr(lines[1].find("] (")), "] (none) GET /publickey");
    // The query of another path stays in the log, which shows that the cut is particular to
    // /publickey.
    EXPECT_EQ(lines[2].substr(lines[2].find("] (")), "] (robot) GET /newkey?bits=2048");
}

} // namespace
