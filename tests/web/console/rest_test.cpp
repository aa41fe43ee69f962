// The REST resources /v1/inject, /v1/pools and /v1/poolips over HTTP with a bearer token and with a login session,
// through form and JSON bodies: records on an inbox queue of this binary's own, the fields as the frame reads them,
// the rows written and read back, a pool that the snapshot does not know yet, and the database gone.
#include "console.h"

#include "config/database.h"
#include "config/file.h"
#include "database/loader.h"
#include "database/snapshot.h"
#include "database/updateflag.h"
#include "fixtures/freeports.h"
#include "foundation/json/value.h"
#include "httpd/header.h"
#include "local/pools.h"
#include "rabbitmq/topology/broker.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "web/console/authenticated.h"
#include "web/console/connection.h"
#include "web/console/restframe.h"
#include "web/form/fields.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

using ConsoleTest::Console;
using ConsoleTest::Reply;
using ConsoleTest::Site;

constexpr const char *inbox = "console-rest-inbox";
constexpr const char *form = "application/x-www-form-urlencoded";
constexpr const char *json = "application/json";
const std::vector<std::string> bearer = {"-H", "Authorization: Bearer rest token"};

// records go to a queue that only the test consumes (the default inbox is the outbox, which the application reads)
const bool configured = []
{
    // This runs while the globals are initialised, before any test, because the option has to be
    // set before the first Console::get() builds the shared console.
    Console::options({std::string("--rabbitmq-inbox=") + inbox});
    return true;
}();

/// The fields as the frame reads them, each {"text", "integer"}, and "cluster".
void echo(Web::Context *, Web::Connection &connection, const Web::V1::Fields &fields)
{
    // Both bodies end in this one handler, so a difference between two answers can only come from
    // how Fields read them. A field that was not sent shows up with a null text and the integer 0.
    Norvander::JSON::Value answer(fjson_type_object);
    for (const char *name : {"a", "b"})
    {
        Norvander::JSON::Value field(fjson_type_object);
        field.set("text", Norvander::JSON::Value(fields.text(name)));
        // what is no whole number is refused, and the refusal's text shown in its place
        try
        {
            // The exception is caught for each field on its own. Left to escape, it would refuse
            // the whole request, and the other field and the cluster flag could not be seen.
            field.set("integer", Norvander::JSON::Value(fields.integer(name)));
        }
        catch (const Web::Refused &refused)
        {
            field.set("integer", Norvander::JSON::Value(refused.text.c_str()));
        }
        answer.set(name, field);
    }
    answer.set("cluster", Norvander::JSON::Value(fields.cluster()));
    connection.response(answer);
}

// The form and the JSON route get different arguments. Each wraps its own kind of body in Fields
// and hands it to the same post(), which calls echo with it.
void echoForm(Web::Context *context, Web::Connection &connection, const Norvander::Httpd::Header &,
              const Norvander::Httpd::Variables &variables)
{
    Web::V1::post(context, connection, Web::V1::Fields(variables), echo);
}

void echoJson(Web::Context *context, Web::Connection &connection, const Norvander::Httpd::Header &,
              const Web::Authenticated &, const Norvander::JSON::Value &body)
{
    Web::V1::post(context, connection, Web::V1::Fields(body), echo);
}

// A route table has no length of its own; the entry with null pointers marks its end and has to
// stay last.
const Web::FormRoute echoForms[] = {{"/echo", echoForm, false}, {nullptr, nullptr, false}};
const Web::RestPostRoute echoJsons[] = {{"/echo", echoJson}, {nullptr, nullptr}};

class Rest : public testing::Test
{
protected:
    // All tests share one console, so each starts by emptying both tables. That alone is not
    // enough: the snapshot still has the pools of the test before, so it is reloaded and awaited
    // until it holds none.
    void SetUp() override
    {
        console.tokens();
        console.token("rest", "rest token");
        for (const char *table : {"pools", "pool_ips"})
            console.exec(std::string("delete from ") + table);
        ASSERT_TRUE(reloaded(nullptr, true));
    }

    /// Has the pools reloaded, then waits as installed() does.
    bool reloaded(const char *name, bool gone = false)
    {
        // The reload is only requested here and takes effect later, in the main loop that
        // installed() runs. A pool inserted by SQL is unknown to the routes until then.
        console.application().loader()->reload(Database::UpdateFlag(Database::UpdateFlag::pools));
        return installed(name, gone);
    }

    /// The body of a GET answered while the main loop does not run.
    std::string still(const std::string &path)
    {
        // The raw request blocks this thread, which is also the one that would run the main loop
        // through until(). No reload can be installed meanwhile, so the answer is based on the
        // snapshot as it was before the call.
        const std::string answer =
            ConsoleTest::raw(console.port(), "GET " + path +
                                                 " HTTP/1.1\r\nHost: x\r\nAuthorization: "
                                                 "Bearer rest token\r\nConnection: close\r\n\r\n");
        // The body starts 4 characters after the start of the blank line's "\r\n\r\n". An answer
        // without one is returned whole, so that a failed comparison shows what came instead.
        const size_t end = answer.find("\r\n\r\n");
        return end == std::string::npos ? answer : answer.substr(end + 4);
    }

    /// A request with a body of that type; `what` are further arguments (by default the bearer token).
    Reply send(const std::string &method, const std::string &path, const char *type, const std::string &body,
               const std::vector<std::string> &what = bearer, const std::string &url = "")
    {
        // The method is given explicitly because a body alone would make curl send a POST, and
        // DELETE needs one here too. With --data-binary the body goes out byte for byte, whereas
        // -d drops line breaks when it reads from a file.
        std::vector<std::string> arguments = {"-X", method, "-H", std::string("Content-Type: ") + type, "--data-binary",
                                              body};
        arguments.insert(arguments.end(), what.begin(), what.end());
        // Without a url the request goes to the shared console. A session cookie is known only to
        // the site that issued it, so a test that logs in elsewhere has to pass that site's url.
        arguments.push_back(url.empty() ? console.url(path) : url + path);
        return console.curl(arguments);
    }
    Reply get(const std::string &path)
    {
        auto arguments = bearer;
        arguments.push_back(console.url(path));
        return console.curl(arguments);
    }

    /// Runs the main loop until the console's snapshot knows the pool (or, `gone`, none of that name).
    bool installed(const char *name, bool gone = false)
    {
        return console.until(
            [&]
            {
                // The snapshot is fetched anew in every round, since a reload replaces it with
                // another one. There may be none yet, or one without pools, and both count as not
                // installed.
                const auto snapshot = console.application().webserver()->snapshot();
                if (!snapshot || !snapshot->pools()) return false;
                // Without a name the question is whether there are any pools: with gone set it
                // waits for an empty list, otherwise for a list with at least one.
                if (name == nullptr) return snapshot->pools()->pools().empty() == gone;
                // An unknown name has a negative id. A found pool gives true != gone, which ends
                // the wait only if gone is false; a missing one gives false != gone and ends it
                // only if gone is true.
                return (snapshot->pools()->id(name) >= 0) != gone;
            });
    }

    std::vector<std::string> rows(const std::string &query) { return console.rows(query); }

    Console &console = Console::get();
};

/// The JSON of a text, for comparing answers without regard to spacing.
std::string normal(const std::string &text)
{
    return Norvander::JSON::parse(text.c_str(), text.size()).str();
}

TEST_F(Rest, InjectedRecordsReachTheInboxWithWhoSentThemAndFromWhere)
{
    // The queue may still hold records from an earlier run, and the test takes whatever comes next
    // as the answer to its own request.
    RabbitMQTest::ctl(std::string("purge_queue ") + inbox);
    RabbitMQTest::Client client(RabbitMQTest::node().url(false));
    client.consume(inbox);
    // a port of each request's own: a closed one lingers
    const auto ports = Fixtures::freePorts(2);

    Site site({"--www-auth=hardcoded://ops:pw"});
    auto login = console.curl({"--data", "username=ops&password=pw", site.url("/login")});
    ASSERT_EQ(login.status, 200) << login.error;
    // Only the part before the first semicolon, "session=<id>", goes back to the server; the
    // attributes after it are meant for the browser.
    const std::string line = login.header("set-cookie");
    const std::vector<std::string> session = {"-H", "Cookie: " + line.substr(0, line.find(';'))};

    struct Case
    {
        const char *posted;
        std::vector<std::string> who;
        const char *user;
        const char *expected;
    };
    // The first record brings an "http" member of its own, which must not survive: the server puts
    // its own object in that place and leaves the other members alone, the null included. The
    // second has none and gets one. HTTP marks where the expected object goes in.
    const Case cases[] = {
        {R"({"envelope": {"to": ["a@example.com"]}, "n": 25, "http": {"old": true}, "z": null})", bearer, "rest",
         R"({"envelope": {"to": ["a@example.com"]}, "n": 25, "http": HTTP, "z": null})"},
        {"{}", session, "ops", R"({"http": HTTP})"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.posted);
        // The address of the case minus the start of the array is its index, so the first case
        // uses ports[0] and the second ports[1].
        const int port = ports[&c - cases];
        auto who = c.who;
        // curl is bound to a known local port, because the server reports the client's port in the
        // record and the test has to predict it.
        who.insert(who.end(), {"--local-port", std::to_string(port)});
        // The session of ops exists only at this test's site, while the bearer token is sent to
        // the shared console. Both sites publish to the same inbox.
        auto reply = send("POST", "/v1/inject", json, c.posted, who, c.user == std::string("ops") ? site.url("") : "");
        EXPECT_EQ(reply.status, 200) << reply.error;
        EXPECT_EQ(reply.body, "");
        std::string expected = c.expected;
        // The marker is 4 characters long and replaced by the object for this user and port. It is
        // the first "HTTP" in the text; the member name "http" does not match, as the search is
        // case-sensitive.
        expected.replace(expected.find("HTTP"), 4,
                         std::string(R"({"autentication": ")") + c.user +
                             R"(", "remote-ip": "127.0.0.1", "remote-port": )" + std::to_string(port) + "}");
        const auto body = client.next(10);
        ASSERT_TRUE(body.has_value());
        EXPECT_EQ(normal(*body), normal(expected));
    }

    // a record is an object; a form is never one; nothing else is served
    EXPECT_EQ(send("POST", "/v1/inject", json, "[1]").status, 400);
    EXPECT_EQ(send("POST", "/v1/inject", form, "a=1").status, 400);
    EXPECT_EQ(get("/v1/inject").status, 405);
    EXPECT_EQ(send("DELETE", "/v1/inject", form, "a=1").status, 405);
    EXPECT_EQ(send("DELETE", "/v1/inject", json, "{}").status, 405);
    // None of the five requests above may have published anything. Absence cannot be awaited, so
    // the test listens for a short while and expects nothing.
    EXPECT_EQ(client.next(0.3), std::nullopt);
}

TEST_F(Rest, FieldsReadAlikeFromFormsAndJson)
{
    // The site serves the two echo tables, one for forms and one for JSON, under the same path
    // "/echo". The content type of a request decides which of the two handlers answers.
    Web::Routes routes;
    routes.post = echoForms;
    routes.postRest = echoJsons;
    Site site({}, routes);
    struct Case
    {
        const char *type;
        const char *body;
        const char *expected;
    };
    // In the first form "%20" decodes to a leading blank, so b is " 25x" and no number. The pairs
    // further down sit on both sides of the limit: 2147483647 is the largest 32-bit value and
    // accepted, one more is out of range. That refusal has a text of its own.
    const Case cases[] = {
        {form, "a=25&b=%2025x",
         R"({"a": {"text": "25", "integer": 25}, "b": {"text": " 25x", "integer": "b must be a whole number"}})"},
        {json, R"({"a": 25, "b": "25"})",
         R"({"a": {"text": "25", "integer": 25}, "b": {"text": "25", "integer": 25}})"},
        {json, R"({"a": true, "b": [7]})",
         R"({"a": {"text": "true", "integer": "a must be a whole number"},
             "b": {"text": "[ 7 ]", "integer": "b must be a whole number"}})"},
        // exactly, or not at all: no exponent's text, no trailing bytes, no fraction and nothing beyond 32 bits
        {json, R"({"a": "1e3", "b": 1e3})",
         R"({"a": {"text": "1e3", "integer": "a must be a whole number"}, "b": {"text": "1000.0", "integer": 1000}})"},
        {json, R"({"a": 2.5, "b": "25abc"})",
         R"({"a": {"text": "2.5", "integer": "a must be a whole number"},
             "b": {"text": "25abc", "integer": "b must be a whole number"}})"},
        {form, "a=2147483647&b=2147483648",
         R"({"a": {"text": "2147483647", "integer": 2147483647},
             "b": {"text": "2147483648", "integer": "b is out of range"}})"},
        {json, R"({"a": -2147483648, "b": 99999999999})",
         R"({"a": {"text": "-2147483648", "integer": -2147483648},
             "b": {"text": "99999999999", "integer": "b is out of range"}})"},
        {json, R"({"a": null})", R"({"a": {"text": null, "integer": 0}, "b": {"text": null, "integer": 0}})"},
        {form, "a=&b=-7", R"({"a": {"text": "", "integer": 0}, "b": {"text": "-7", "integer": -7}})"},
    };
    for (const auto &c : cases)
    {
        auto reply = send("POST", "/echo", c.type, c.body, bearer, site.url(""));
        ASSERT_EQ(reply.status, 200) << c.body;
        auto answer = Norvander::JSON::parse(reply.body.c_str(), reply.body.size());
        // The cluster flag is in every answer but not in the expected texts; the second table
        // below checks it separately.
        answer.remove("cluster");
        EXPECT_EQ(answer.str(), normal(c.expected)) << c.body;
    }
    // an object is its JSON text
    auto reply = send("POST", "/echo", json, R"({"a": {"c": [1, "x"]}})", bearer, site.url(""));
    // The field a holds an object, but its "text" is a string with that object's JSON inside. It
    // is therefore parsed a second time before the comparison, which also removes differences in
    // spacing.
    const auto text = Norvander::JSON::parse(reply.body.c_str(), reply.body.size()).get("a").get("text").str();
    EXPECT_EQ(normal(text), normal(R"({"c": [1, "x"]})")) << reply.body;
    struct Flag
    {
        const char *type;
        const char *body;
        bool cluster;
    };
    // A field that is absent means true, but a JSON null or an empty form value means false. In a
    // form the words "false" and "no" and the digit 0 are read as false; in JSON the strings
    // "false" and "no" are true, and only a real false, 0 or null turns the flag off.
    const Flag flags[] = {
        {form, "a=1", true},
        {json, "{}", true},
        {form, "cluster=false", false},
        {json, R"({"cluster": "false"})", true},
        {json, R"({"cluster": false})", false},
        {json, R"({"cluster": 0})", false},
        {json, R"({"cluster": null})", false},
        {form, "cluster=0", false},
        {form, "cluster=yes", true},
        {form, "cluster=On", true},
        {form, "cluster=no", false},
        {json, R"({"cluster": "no"})", true},
        {form, "cluster=", false},
        {json, R"({"cluster": 2})", true},
    };
    for (const auto &f : flags)
    {
        auto reply = send("POST", "/echo", f.type, f.body, bearer, site.url(""));
        auto answer = Norvander::JSON::parse(reply.body.c_str(), reply.body.size());
        // The type is checked as well as the value, since boolean() may also turn a number or a
        // string into a truth value and so hide a wrong type.
        EXPECT_EQ(answer.get("cluster").type(), fjson_type_boolean) << f.body;
        EXPECT_EQ(answer.get("cluster").boolean(), f.cluster) << f.body;
    }
}

TEST_F(Rest, PoolsAndTheirIpsThroughBothBodies)
{
    for (const char *type : {form, json})
    {
        SCOPED_TRACE(type);
        const bool isform = type == form;
        // Builds the same fields in either notation: name and ip become "name=7&ip=x" or {"name":
        // 7, "ip": x}. Values go in as they are, so a JSON text must come through quoted(). A bare
        // 7 is therefore a number in JSON and plain text in a form.
        auto body = [&](const std::vector<std::pair<const char *, const char *>> &fields)
        {
            std::string text;
            for (const auto &[name, value] : fields)
                text += isform ? std::string(text.empty() ? "" : "&") + name + "=" + value
                               : std::string(text.empty() ? "" : ", ") + "\"" + name + "\": " + value;
            return isform ? text : "{" + text + "}";
        };
        // A form needs no quotes but a plus sign for each blank; JSON needs the quotes and keeps
        // the blanks. Callers pass on the c_str() of the temporary result, which is valid only
        // until the end of the full expression, so body() has to copy it at once, as it does.
        auto quoted = [&](const char *value)
        {
            std::string text = value;
            for (auto &c : text)
                if (isform && c == ' ') c = '+';
            return isform ? text : "\"" + text + "\"";
        };
        // The first round leaves the pool "mail" behind, in the table and in the snapshot. Without
        // this the second round would fail when it creates that pool again.
        console.exec("delete from pools");
        console.exec("delete from pool_ips");
        ASSERT_TRUE(reloaded(nullptr, true));
        EXPECT_EQ(get("/v1/pools").body, "[]");

        // the name 7 is the digit's text
        auto reply = send("POST", "/v1/pools", type, body({{"name", "7"}}));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(normal(reply.body), normal(R"({"name": "7", "description": ""})"));
        reply = send("POST", "/v1/pools", type,
                     body({{"name", quoted("mail").c_str()}, {"description", quoted("d").c_str()}}));
        EXPECT_EQ(normal(reply.body), normal(R"({"name": "mail", "description": "d"})"));
        // a name the settings would not load (so that no route could find the pool to remove it) is stored by none
        for (const char *name : {"", "a b", "a.b", "a/b", "<b>", "\xc3\xa9t\xc3\xa9", "mail\\u0000x"})
        {
            // The names are inserted without quoted(), so that nothing is changed on the way. In
            // the JSON round the escape in the last name stands for a NUL character, in the form
            // round it is plain text with a backslash; both are refused.
            const std::string named = isform ? body({{"name", name}}) : "{\"name\": \"" + std::string(name) + "\"}";
            reply = send("POST", "/v1/pools", type, named);
            EXPECT_EQ(reply.status, 400) << named;
            EXPECT_EQ(reply.body, "") << named;
        }
        // The first body repeats a name that is taken, the second has no name at all. The list
        // read below shows that neither left a row.
        for (const auto &refused :
             {body({{"name", quoted("mail").c_str()}}), body({{"description", quoted("x").c_str()}})})
        {
            reply = send("POST", "/v1/pools", type, refused);
            EXPECT_EQ(reply.status, 400) << refused;
            EXPECT_EQ(reply.body, "") << refused;
        }
        EXPECT_EQ(normal(get("/v1/pools").body),
                  normal(R"([{"name": "7", "description": ""}, {"name": "mail", "description": "d"}])"));
        // The poolips route looks a pool up in the snapshot, not in the table. Without this wait
        // the requests below could be refused although the pool is stored.
        ASSERT_TRUE(installed("mail"));

        // any text is an address here; an address belongs to one pool
        for (const char *ip : {"192.0.2.1", "not an address", "192.0.2.2"})
            EXPECT_EQ(normal(send("POST", "/v1/poolips", type,
                                  body({{"name", quoted("mail").c_str()}, {"ip", quoted(ip).c_str()}}))
                                 .body),
                      normal(std::string(R"({"name":"mail","ip":")") + ip + "\"}"));
        EXPECT_EQ(send("POST", "/v1/poolips", type, body({{"name", "7"}, {"ip", quoted("192.0.2.7").c_str()}})).status,
                  200);
        // Refused in this order: an address that already belongs to mail, a pool that does not
        // exist, the name "default", no name and no address.
        for (const auto &refused : {body({{"name", "7"}, {"ip", quoted("192.0.2.1").c_str()}}),
                                    body({{"name", quoted("none").c_str()}, {"ip", quoted("192.0.2.9").c_str()}}),
                                    body({{"name", quoted("default").c_str()}, {"ip", quoted("192.0.2.9").c_str()}}),
                                    body({{"ip", quoted("192.0.2.9").c_str()}}), body({{"name", "7"}})})
            EXPECT_EQ(send("POST", "/v1/poolips", type, refused).status, 400) << refused;

        EXPECT_EQ(normal(get("/v1/poolips?name=mail").body),
                  normal(R"([{"localip": "192.0.2.1", "name": "mail"}, {"localip": "not an address", "name": "mail"},
                            {"localip": "192.0.2.2", "name": "mail"}])"));
        for (const char *refused : {"/v1/poolips", "/v1/poolips?name=none", "/v1/poolips?name=default"})
        {
            reply = get(refused);
            EXPECT_EQ(reply.status, 400) << refused;
            EXPECT_EQ(reply.body, "") << refused;
        }
        // the name is the database's: a pool row gone since the last reload leaves its IPs without one (the main
        // loop stands still meanwhile, so that the snapshot stays as it is)
        const auto id = rows("select id from pools where name = '7'");
        ASSERT_EQ(id.size(), 1u);
        console.exec("update pools set name = 'renamed' where name = '7'");
        // The request asks for 7, which the unchanged snapshot still resolves to the id, while the
        // name in the answer is read from the renamed row. After the delete the same request still
        // finds the IP, only without a name.
        EXPECT_EQ(normal(still("/v1/poolips?name=7")), normal(R"([{"localip": "192.0.2.7", "name": "renamed"}])"));
        console.exec("delete from pools where name = 'renamed'");
        EXPECT_EQ(normal(still("/v1/poolips?name=7")), normal(R"([{"localip": "192.0.2.7"}])"));
        console.exec("insert into pools (id, name, description) values (" + id[0] + ", '7', '')");

        // one IP, then every IP of a pool; deleting what is not there succeeds
        for (const auto &deleted : {body({{"name", quoted("mail").c_str()}, {"ip", quoted("not an address").c_str()}}),
                                    body({{"name", quoted("mail").c_str()}, {"ip", quoted("198.51.100.1").c_str()}})})
        {
            reply = send("DELETE", "/v1/poolips", type, deleted);
            EXPECT_EQ(reply.status, 200) << deleted;
            EXPECT_EQ(reply.body, "") << deleted;
        }
        EXPECT_EQ(rows("select localip from pool_ips order by id"),
                  (std::vector<std::string>{"192.0.2.1", "192.0.2.2", "192.0.2.7"}));
        // Without an ip the request covers the whole pool. The address of pool 7 must remain,
        // which shows that the delete is limited to the named pool.
        EXPECT_EQ(send("DELETE", "/v1/poolips", type, body({{"name", quoted("mail").c_str()}})).status, 200);
        EXPECT_EQ(rows("select localip from pool_ips order by id"), std::vector<std::string>{"192.0.2.7"});
        for (const auto &refused :
             {body({{"ip", quoted("192.0.2.7").c_str()}}), body({{"name", quoted("none").c_str()}})})
            EXPECT_EQ(send("DELETE", "/v1/poolips", type, refused).status, 400) << refused;

        // a pool goes with its IPs
        EXPECT_EQ(send("DELETE", "/v1/pools", type, body({{"name", "7"}})).status, 200);
        EXPECT_EQ(rows("select localip from pool_ips"), std::vector<std::string>{});
        EXPECT_EQ(rows("select name from pools order by id"), std::vector<std::string>{"mail"});
        for (const auto &refused :
             {body({{"name", quoted("none").c_str()}}), body({{"description", quoted("").c_str()}})})
            EXPECT_EQ(send("DELETE", "/v1/pools", type, refused).status, 400) << refused;
    }
}

TEST_F(Rest, APoolIsFoundOnlyOnceItsReloadIsInstalled)
{
    ConsoleTest::Announcements announcements("console-rest-announcements");
    // This is a format for snprintf: the path, the length of the body and the body itself. The
    // length is taken from the string, so it always fits the body that is sent.
    const std::string request = "POST %s HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer rest token\r\n"
                                "Content-Type: application/json\r\nConnection: close\r\nContent-Length: %zu\r\n\r\n%s";
    auto raw = [&](const char *path, const std::string &body)
    {
        char head[512];
        // A request longer than 511 characters would be cut, and the server would then wait for
        // the rest of the announced body. The paths and bodies used here have to stay short.
        std::snprintf(head, sizeof head, request.c_str(), path, body.size(), body.c_str());
        const std::string answer = ConsoleTest::raw(console.port(), head);
        return answer.substr(0, answer.find("\r\n"));
    };
    // the main loop does not run meanwhile, so the reload cannot have been installed
    EXPECT_EQ(raw("/v1/pools", R"({"name": "fresh"})"), "HTTP/1.1 200 OK");
    // The pool was stored a moment ago and its creation answered with 200, yet its name is
    // refused. Once installed() has run the main loop, the very same request succeeds.
    EXPECT_EQ(raw("/v1/poolips", R"({"name": "fresh", "ip": "192.0.2.30"})"), "HTTP/1.1 400 Bad Request");
    ASSERT_TRUE(installed("fresh"));
    EXPECT_EQ(raw("/v1/poolips", R"({"name": "fresh", "ip": "192.0.2.30"})"), "HTTP/1.1 200 OK");
    // Two changes were made, the pool and its address, and each is announced once. The refused
    // request in between adds no announcement. The texts are compared as sent, spacing included.
    const auto announced = announcements.take(10, 2);
    EXPECT_EQ(announced, std::vector<std::string>(2, R"({ "reload": 16 })"));
}

TEST_F(Rest, WithTheDatabaseGone)
{
    // The pool must be in the snapshot before the database goes. Otherwise the poolips requests
    // would be refused for an unknown name and show nothing about the missing database.
    console.exec("insert into pools (name, description) values ('kept', '')");
    ASSERT_TRUE(reloaded("kept"));
    ConsoleTest::DatabaseGone gone(console.config());
    ConsoleTest::Lines lines;
    for (const char *path : {"/v1/pools", "/v1/poolips?name=kept"})
    {
        auto reply = get(path);
        EXPECT_EQ(reply.status, 500) << path;
        EXPECT_EQ(reply.body, "") << path;
    }
    using Case = ConsoleTest::Request;
    // The three requests that name the known pool fail at the write and get 400, whereas creating
    // a pool gets 500. In each case the body stays empty.
    for (const Case &c : {Case{"POST", "/v1/poolips", R"({"name": "kept", "ip": "192.0.2.1"})", 400},
                          Case{"DELETE", "/v1/poolips", R"({"name": "kept"})", 400},
                          Case{"DELETE", "/v1/pools", R"({"name": "kept"})", 400},
                          Case{"POST", "/v1/pools", R"({"name": "new"})", 500}})
    {
        auto reply = send(c.method, c.path, json, c.body);
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(reply.body, "") << c.method << " " << c.path;
    }
    // The log is read before the database returns, so only lines from the outage count. Six
    // requests failed, but just one line with this prefix is expected at this level.
    const auto logged = lines.starting("Error while handling request - ", Norvander::Logging::info);
    // The database is brought back before the count is asserted, and the last check needs it too:
    // it reads the table to show that "kept" is still there and "new" was never stored.
    ASSERT_TRUE(gone.restore());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("unable to open database"), std::string::npos) << logged[0];
    EXPECT_EQ(rows("select name from pools"), std::vector<std::string>{"kept"});
}

} // namespace
