// The six route tables, row by row against the console's documented tables, and what the running console answers
// on each route without and with a bearer token: only /loggedon, /start and /login are open.
#include "console.h"
#include "tables.h"

#include "web/console/authenticated.h"
#include "web/console/routes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

using ConsoleTest::Console;
using ConsoleTest::Row;

template <typename Route> void matches(const Route *table, const std::vector<Row> &rows, bool flags, bool rest)
{
    size_t count = 0;
    while (table[count].path != nullptr)
        ++count;
    ASSERT_EQ(count, rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(rows[i].path);
        EXPECT_STREQ(table[i].path, rows[i].path) << "row " << i;
        EXPECT_NE(table[i].handler, nullptr);
        if constexpr (requires { table[i].login; })
        {
            if (flags)
            {
                EXPECT_EQ(table[i].login, rows[i].login);
            }
        }
        const std::string path = rows[i].path;
        if (rest)
        {
            EXPECT_EQ(Web::prefix(table, path.data(), path.size()), &table[i]);
            const std::string below = path + "/abc";
            EXPECT_EQ(Web::prefix(table, below.data(), below.size()), &table[i]);
            const std::string longer = path + "x";
            EXPECT_EQ(Web::prefix(table, longer.data(), longer.size()), nullptr);
        }
        else
        {
            EXPECT_EQ(Web::exact(table, path.data(), path.size()), &table[i]);
            const std::string below = path + "/";
            EXPECT_EQ(Web::exact(table, below.data(), below.size()), nullptr);
            EXPECT_NE(Web::exact(table, path.data(), path.size() - 1), &table[i]);
        }
    }
}

TEST(RouteTables, EveryRowInOrderWithItsLoginFlag)
{
    matches(Web::get_methods, ConsoleTest::getRows, true, false);
    matches(Web::post_methods, ConsoleTest::postRows, true, false);
    matches(Web::delete_methods, ConsoleTest::deleteRows, true, false);
    matches(Web::post_rest_methods, ConsoleTest::postRestRows, false, true);
    matches(Web::delete_rest_methods, ConsoleTest::deleteRestRows, false, true);
    matches(Web::connect_methods, ConsoleTest::connectRows, false, false);
    // "/log" after "/logfile": the exact match keeps them apart
    EXPECT_STREQ(Web::exact(Web::connect_methods, "/log", 4)->path, "/log");
}

/// What a handler that is built answers a request with an empty form and no session cookie: nobody is admitted
/// without a password, and a logout needs the cookie. Every other handler answers 503 until it is built.
long handled(const char *path)
{
    if (strcmp(path, "/login") == 0) return 401;
    if (strcmp(path, "/logout") == 0) return 400;
    // nobody is logged in, and the start time and version are public
    if (strcmp(path, "/loggedon") == 0 || strcmp(path, "/start") == 0) return 200;
    // an empty form makes a capacity, schedule, rule, step, state or flood response of defaults
    if (strncmp(path, "/capacit", 8) == 0 || strcmp(path, "/pattern") == 0) return 200;
    // the edits: an empty form names no pool, address, code or token name; a forced error and a pause of everything
    // need no field
    if (strcmp(path, "/pools") == 0) return 500;
    for (const char *refused : {"/poolips", "/suppression", "/resttoken", "/mta", "/externalmta"})
        if (strcmp(path, refused) == 0) return 400;
    if (strcmp(path, "/error") == 0 || strcmp(path, "/paused") == 0) return 200;
    // the rule edits: an empty form names no action and no trigger; the others store their empty rows
    for (const char *refused : {"/responseaction", "/rewritecondition", "/rewriteaction"})
        if (strcmp(path, refused) == 0) return 400;
    for (const char *stored : {"/responsepattern", "/responsepatterns", "/responsecross", "/responsecrosses",
                               "/rewritetrigger", "/rewritetriggers", "/rewriteactions"})
        if (strcmp(path, stored) == 0) return 200;
    // the keys: an empty form names no selector and no key; a pattern of nothing is stored
    if (strcmp(path, "/dkimkey") == 0) return 500;
    if (strcmp(path, "/dkimkeytoggle") == 0) return 400;
    if (strcmp(path, "/dkimpattern") == 0) return 200;
    // the routing edits: an empty form names no range and no MX pattern; groups, host names, rules of no type and
    // the tools take it
    if (strcmp(path, "/ipranges") == 0) return 400;
    if (strcmp(path, "/mxpatterns") == 0) return 500;
    for (const char *stored :
         {"/iprangegroups", "/mxpatterngroups", "/hostname", "/local", "/match", "/mxpatternmatch"})
        if (strcmp(path, stored) == 0) return 200;
    // the push routes: an empty form is no subscription and has no payload; reviving nothing is answered alike
    if (strcmp(path, "/subscription") == 0) return 500;
    if (strcmp(path, "/testnotification") == 0) return 400;
    if (strcmp(path, "/revive") == 0) return 200;
    // no record, no pool name, no code, no address, no value; a pause of everything needs no field
    for (const char *rest :
         {"/v1/inject", "/v1/pools", "/v1/poolips", "/v1/errors", "/v1/externalmtas", "/v1/suppressions"})
        if (strcmp(path, rest) == 0) return 400;
    if (strcmp(path, "/v1/pauses") == 0) return 200;
    return 503;
}

/// What a JSON DELETE handler that is built answers a body that is no object.
long unnamed(const char *path)
{
    if (strcmp(path, "/v1/inject") == 0) return 405;
    for (const char *rest :
         {"/v1/pools", "/v1/poolips", "/v1/pauses", "/v1/errors", "/v1/externalmtas", "/v1/suppressions"})
        if (strcmp(path, rest) == 0) return 400;
    return 503;
}

/// The status of every path of `rows` with the method and arguments given, in one curl run.
std::vector<long> statuses(const std::vector<Row> &rows, const std::vector<std::string> &arguments)
{
    std::vector<std::string> urls;
    for (const Row &row : rows)
        urls.push_back(Console::get().url(row.path));
    return Console::get().statuses(arguments, urls);
}

TEST(RouteTables, WithoutATokenOnlyTheOpenRoutesReachTheirHandlers)
{
    Console &console = Console::get();
    console.tokens();
    const std::vector<std::pair<const std::vector<Row> *, std::vector<std::string>>> methods = {
        {&ConsoleTest::getRows, {}},
        {&ConsoleTest::postRows, {"-d", ""}},
        {&ConsoleTest::deleteRows, {"-X", "DELETE", "-H", "Content-Length: 0"}},
    };
    for (const auto &[rows, arguments] : methods)
    {
        const auto got = statuses(*rows, arguments);
        ASSERT_EQ(got.size(), rows->size());
        for (size_t i = 0; i < rows->size(); ++i)
            EXPECT_EQ(got[i], (*rows)[i].login ? 401 : handled((*rows)[i].path))
                << (*rows)[i].path << " " << testing::PrintToString(arguments);
    }
    // the JSON tables never open without one
    for (const auto &[rows, method] :
         {std::pair{&ConsoleTest::postRestRows, "POST"}, {&ConsoleTest::deleteRestRows, "DELETE"}})
        for (long status :
             statuses(*rows, {"-X", method, "-H", "Content-Type: application/json", "--data-binary", "{}"}))
            EXPECT_EQ(status, 401);
}

TEST(RouteTables, ATokenWhoseHashIsStoredOpensEveryRoute)
{
    Console &console = Console::get();
    console.tokens();
    console.token("ops", "s3cret token");
    const std::vector<std::string> bearer = {"-H", "Authorization: Bearer s3cret token"};
    // built views answer as they do, the others 503
    for (long status : statuses(ConsoleTest::getRows, bearer))
        EXPECT_TRUE(status != 401 && status != 0) << status;
    auto post = bearer;
    post.insert(post.end(), {"-d", ""});
    const auto got = statuses(ConsoleTest::postRows, post);
    ASSERT_EQ(got.size(), ConsoleTest::postRows.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], handled(ConsoleTest::postRows[i].path)) << ConsoleTest::postRows[i].path;
    auto json = bearer;
    json.insert(json.end(), {"-X", "DELETE", "-H", "Content-Type: application/json", "--data-binary", "[1]"});
    const auto removed = statuses(ConsoleTest::deleteRestRows, json);
    ASSERT_EQ(removed.size(), ConsoleTest::deleteRestRows.size());
    for (size_t i = 0; i < removed.size(); ++i)
        EXPECT_EQ(removed[i], unnamed(ConsoleTest::deleteRestRows[i].path)) << ConsoleTest::deleteRestRows[i].path;

    // every stream refuses its upgrade with 403 to nobody (they stream to a token: tests/e2e)
    const std::vector<std::string> upgrade = {
        "-H", "Connection: Upgrade",       "-H", "Upgrade: websocket",
        "-H", "Sec-WebSocket-Version: 13", "-H", "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="};
    for (long status : statuses(ConsoleTest::connectRows, upgrade))
        EXPECT_EQ(status, 403);

    // what names no token: another scheme's case, a second blank, the bare word, the stored hash itself
    for (const std::string &header :
         {std::string("bearer s3cret token"), std::string("Bearer  s3cret token"), std::string("Bearer"),
          "Bearer " + Web::Authenticated::digest("s3cret token"), std::string("Basic s3cret token")})
        EXPECT_EQ(console.curl({"-H", "Authorization: " + header, console.url("/mtas")}).status, 401) << header;
    console.tokens();
    EXPECT_EQ(console.curl({"-H", "Authorization: Bearer s3cret token", console.url("/mtas")}).status, 401)
        << "a token removed from the settings";
}

TEST(RouteTables, TheRootAndUnroutedPathsAnswerAnEmpty404)
{
    Console &console = Console::get();
    for (const char *path : {"/", "/nothing", "/Pools", "/pools/"})
    {
        const auto reply = console.curl({console.url(path)});
        EXPECT_EQ(reply.status, 404) << path;
        EXPECT_EQ(reply.body, "") << path;
    }
}

} // namespace
