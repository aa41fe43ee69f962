// The REST pauses, forced errors, external MTAs and suppressions over HTTP with a bearer token, through form and JSON
// bodies: the rows written and read back, the echoes and views as exact JSON (member order, left-out members), rows
// of another instance and of pools the snapshot does not know, and deletes that wait for the snapshot. With
// KESTROM_REST_ENGINE set to "postgresql" or "mysql", the settings are on that server (the SQL client's private
// servers) instead of SQLite.
#include "console.h"

#include "config/database.h"
#include "config/file.h"
#include "database/loader.h"
#include "database/snapshot.h"
#include "database/updateflag.h"
#include "dns/ipaddress.h"
#include "foundation/json/value.h"
#include "local/externalmtas.h"
#include "local/pools.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/servers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using ConsoleTest::Console;
using ConsoleTest::Reply;

// Callers pass these very pointers: encode, posted's callers and the tests tell a form from JSON
// by comparing the address with form, not the text, so an equal string from elsewhere could be
// taken for JSON.
constexpr const char *form = "application/x-www-form-urlencoded";
constexpr const char *json = "application/json";
// The token's text must stay the one that SetUp registers under "more" and the one written out in
// raw.
const std::vector<std::string> bearer = {"-H", "Authorization: Bearer more token"};

/// The settings' server, when not SQLite.
const SqlTest::Server *engine()
{
    // Unset and empty both mean SQLite, returned as null. "mysql" picks MariaDB and any other word
    // PostgreSQL, so a misspelt engine name runs against PostgreSQL and does not fall back to
    // SQLite.
    const char *name = std::getenv("KESTROM_REST_ENGINE");
    if (name == nullptr || *name == '\0') return nullptr;
    return std::string(name) == "mysql" ? &SqlTest::mariadb() : &SqlTest::postgresql();
}

/// A field as a form writes it and as a JSON body does (by default the form's text as a JSON string).
struct Field
{
    const char *name;
    std::string value;
    // Null has encode quote the value; otherwise this text goes into the body unquoted and
    // unchecked. {"code", "550", "550"} becomes "code": 550 and {"code", "550"} becomes "code":
    // "550", while a form sends code=550 for both.
    const char *json = nullptr;
};
using Fields = std::vector<Field>;

// Builds the request body in the order of the fields. No fields give an empty form or "{}", which
// are valid requests with every member left out. Form values have only the space and "@" escaped,
// and JSON values nothing, so a test value must not hold "&", "%", "+", a quote or a backslash;
// other bytes, such as UTF-8, go out as they are.
std::string encode(const char *type, const Fields &fields)
{
    std::string text;
    const bool isform = type == form;
    for (const auto &field : fields)
    {
        // The separator depends on the text so far and not on an index: each field writes at least
        // its name, so the text is empty only before the first one.
        if (!text.empty()) text += isform ? "&" : ", ";
        if (isform)
        {
            text += std::string(field.name) + "=";
            for (char c : field.value)
                text += c == ' ' ? std::string("+") : c == '@' ? std::string("%40") : std::string(1, c);
        }
        else
            text += "\"" + std::string(field.name) + "\": " + (field.json ? field.json : "\"" + field.value + "\"");
    }
    return isform ? text : "{" + text + "}";
}

/// The JSON of a text, for comparing answers as their members and order stand, without regard to spacing.
std::string normal(const std::string &text)
{
    return Norvander::JSON::parse(text.c_str(), text.size()).str();
}

// Each test starts with the six settings tables empty but for one pool, "mail", which the
// console's snapshot already knows. The console itself is shared by the tests. In the rows' server
// column 7 is this instance, 0 the whole cluster and 8 stands for some other instance.
class RestMore : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The options are set before SetUp first asks for the console. A server that failed to
        // start leaves them alone; SetUp then reports its error.
        if (const auto *server = engine(); server != nullptr && server->error.empty())
            Console::options({"--database=" + server->address, "--rabbitmq-inbox="});
    }
    // before the database servers stop
    static void TearDownTestSuite()
    {
        // On SQLite there is no server for the console to outlive, so it is not released here.
        if (engine() != nullptr) Console::release();
    }

    void SetUp() override
    {
        if (const auto *server = engine(); server != nullptr)
        {
            // A failed assertion in SetUp keeps the test's body from running, so without its
            // server each test ends here with the server's own error text.
            ASSERT_EQ(server->error, "");
        }
        console = &Console::get();
        // Before the tokens' reload: an earlier test may leave rows that fail the load of their group (an error
        // rule whose local IP is no address), and the reloads that its announcements ask for may still be running,
        // so that the tokens' reload is merged into the next of them and fails with it.
        for (const char *table : {"pools", "pool_ips", "paused", "errors", "external_mtas", "suppressions"})
            console->exec(std::string("delete from ") + table);
        // The token comes after the tables are emptied and before the first request, since send,
        // get and raw all present it.
        console->tokens();
        console->token("more", "more token");
        console->exec("insert into pools (name, description) values ('mail', '')");
        // The insert names no id, so the database chooses it and it has to be read back. It is
        // kept as text because the tests put it into SQL and compare it with rows; at(0) throws if
        // the insert stored nothing.
        mail = rows("select id from pools where name = 'mail'").at(0);
        // The pool was inserted past the REST interface, so the reload has to be asked for here.
        // Without it a request naming "mail" could be refused as one for an unknown pool.
        console->application().loader()->reload(Database::UpdateFlag(Database::UpdateFlag::pools));
        // this one, not the one of an earlier test
        ASSERT_TRUE(console->until(
            [&]
            {
                // Fetched anew at each turn, and both the snapshot and its pools are tested for
                // null before use. Comparing the id matters because a snapshot from an earlier
                // test also knows a "mail", under the id of a row since deleted.
                const auto snapshot = console->application().webserver()->snapshot();
                return snapshot && snapshot->pools() && std::to_string(snapshot->pools()->id("mail")) == mail;
            }));
    }

    // Sends the body through curl with the token. curl reads data that starts with "@" as a file
    // name; the bodies here start with a field name or "{" or are empty, so they are sent
    // literally.
    Reply send(const std::string &method, const std::string &path, const char *type, const std::string &body)
    {
        std::vector<std::string> arguments = {"-X", method, "-H", std::string("Content-Type: ") + type, "--data-binary",
                                              body};
        arguments.insert(arguments.end(), bearer.begin(), bearer.end());
        arguments.push_back(console->url(path));
        return console->curl(arguments);
    }
    Reply get(const std::string &path)
    {
        auto arguments = bearer;
        arguments.push_back(console->url(path));
        return console->curl(arguments);
    }

    /// The status line of a request answered while the main loop stands still.
    std::string raw(const char *method, const char *path, const std::string &body)
    {
        // The length counts bytes, as HTTP wants, not characters. An answer without a line end is
        // returned whole, because find then gives npos; an empty answer therefore compares as ""
        // and fails the caller's check of the status line.
        const std::string answer = ConsoleTest::raw(
            console->port(), std::string(method) + " " + path +
                                 " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer more token\r\nContent-Type: "
                                 "application/json\r\nConnection: close\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body);
        return answer.substr(0, answer.find("\r\n"));
    }

    /// Runs the main loop until the console's snapshot holds an external MTA for the address.
    bool installed(const char *address)
    {
        const Norvander::Dns::IpAddress ip(address, false);
        return console->until(
            [&]
            {
                // The test looks in the snapshot and not in the table, because the delete of an
                // external MTA depends on what is loaded: a stored row alone does not make it
                // succeed.
                const auto snapshot = console->application().webserver()->snapshot();
                return snapshot && snapshot->externalmtas() && snapshot->externalmtas()->contains(ip);
            });
    }

    /// Each row's columns joined by "|".
    std::vector<std::string> rows(const std::string &query) { return console->rows(query); }

    /// A post's outcome: the status, the echo (for 200) and the rows then in the table, which is emptied first.
    struct Case
    {
        Fields fields;
        long status;
        // Compared only for status 200. In this and in stored, MAIL in capitals stands for the id
        // of the "mail" pool, which is not known when the cases are written; the name "mail" in
        // small letters is left as it is.
        std::string echo;
        std::vector<std::string> stored;
    };
    // Runs each case against a freshly emptied table, so stored is exactly what that one request
    // wrote, and an empty list shows that a refused request left nothing behind. The rows of the
    // last case stay in the table afterwards, which some callers build on.
    void posted(const char *path, const char *table, const char *columns, const std::vector<Case> &cases,
                const char *type)
    {
        for (const auto &c : cases)
        {
            const std::string body = encode(type, c.fields);
            // Adds the body to the failure messages, which otherwise would not tell which case of
            // the table failed.
            SCOPED_TRACE(body);
            console->exec(std::string("delete from ") + table);
            const auto reply = send("POST", path, type, body);
            EXPECT_EQ(reply.status, c.status) << reply.error;
            if (c.status == 200)
            {
                // A copy, since the cases are constant and are used again for the other body type.
                // The loop ends because the id that replaces MAIL is a number and cannot bring the
                // word back.
                std::string echo = c.echo;
                for (size_t at; (at = echo.find("MAIL")) != std::string::npos;)
                    echo.replace(at, 4, mail);
                EXPECT_EQ(normal(reply.body), normal(echo));
            }
            else if (c.status != 400)
            {
                EXPECT_EQ(reply.body, "");
            }
            // One replacement for each row is enough, as the pool's id stands in a single column:
            // with the id 12, "MAIL|example.com|t|7|2147483647" becomes
            // "12|example.com|t|7|2147483647".
            auto expected = c.stored;
            for (auto &row : expected)
                if (row.find("MAIL") != std::string::npos) row.replace(row.find("MAIL"), 4, mail);
            EXPECT_EQ(rows(std::string("select ") + columns + " from " + table + " order by id"), expected);
        }
    }

    // Not owned: it points to the shared console, which outlives the single test.
    Console *console = nullptr;
    // The id of this test's "mail" pool as text, set anew by each SetUp.
    std::string mail;
};

TEST_F(RestMore, PausesStoreTheirCombination)
{
    // The stored columns are localip, target, tag, server and expire. The first holds either a
    // pool's id (0 for "default") or the MTA's address, and target either a domain or an IP, which
    // is why pool with mta and domain with ip are refused. An empty request gives "|||0|0":
    // everything, on the whole cluster, without an end. An expire of 0 is stored but left out of
    // the echo, and the largest one accepted is 2147483647.
    const std::vector<Case> cases = {
        {{}, 200, R"({"cluster": true})", {"|||0|0"}},
        {{{"pool", "default"}}, 200, R"({"pool": "default", "cluster": true})", {"0|||0|0"}},
        {{{"expire", "2147483647", "2147483647"},
          {"cluster", "0", "false"},
          {"tag", "t"},
          {"domain", "example.com"},
          {"pool", "mail"}},
         200,
         R"({"pool": "mail", "domain": "example.com", "tag": "t", "expire": 2147483647, "cluster": false})",
         {"MAIL|example.com|t|7|2147483647"}},
        {{{"mta", "192.0.2.1"}, {"ip", "2001:db8::2"}, {"expire", "0", "0"}},
         200,
         R"({"mta": "192.0.2.1", "ip": "2001:db8::2", "cluster": true})",
         {"192.0.2.1|2001:db8::2||0|0"}},
        {{{"pool", "mail"}, {"mta", "192.0.2.1"}}, 400, "", {}},
        {{{"domain", "example.com"}, {"ip", "192.0.2.9"}}, 400, "", {}},
        {{{"expire", "-1", "-1"}}, 400, "", {}},
        {{{"pool", "none"}}, 400, "", {}},
        {{{"mta", "mail.example.com"}}, 400, "", {}},
        {{{"ip", "198.51.100.256"}}, 400, "", {}},
    };
    // Both body types must give the same rows and echoes from the same fields, so one table of
    // cases serves for both.
    for (const char *type : {form, json})
    {
        SCOPED_TRACE(type);
        posted("/v1/pauses", "paused", "localip, target, tag, server, expire", cases, type);
    }
    // a form's word that is neither yes nor a number is false; a JSON string is true
    console->exec("delete from paused");
    EXPECT_EQ(send("POST", "/v1/pauses", form, "cluster=maybe&tag=x").status, 200);
    EXPECT_EQ(send("POST", "/v1/pauses", json, R"({"cluster": "maybe", "tag": "y"})").status, 200);
    // The tags tell the two rows apart: "maybe" in the form became false and was stored for
    // instance 7, and in JSON it became true and was stored for the cluster, 0.
    EXPECT_EQ(rows("select tag, server from paused order by id"), (std::vector<std::string>{"x|7", "y|0"}));
}

TEST_F(RestMore, PausesAreDeletedOnlyByTheFieldsThatMadeThem)
{
    for (const char *type : {form, json})
    {
        SCOPED_TRACE(type);
        console->exec("delete from paused");
        // The cluster member is part of what identifies a pause: false stores it for instance 7,
        // and a request that leaves the member out means the cluster, 0.
        const Fields made = {{"pool", "mail"}, {"domain", "example.com"}, {"tag", "t"}, {"cluster", "0", "false"}};
        ASSERT_EQ(send("POST", "/v1/pauses", type, encode(type, made)).status, 200);
        // A second pause, with every field empty and for the whole cluster, so that the empty
        // delete below has exactly one row to match and must not act as a wildcard on the first.
        ASSERT_EQ(send("POST", "/v1/pauses", type, encode(type, {})).status, 200);
        // the cluster's empty combination goes; this instance's pause stays without its "cluster"
        for (const auto &fields : std::vector<Fields>{{{"pool", "mail"}, {"domain", "example.com"}, {"tag", "t"}},
                                                      {{"pool", "mail"}, {"domain", "example.com"}},
                                                      {}})
            EXPECT_EQ(send("DELETE", "/v1/pauses", type, encode(type, fields)).status, 200) << encode(type, fields);
        // The first two deletes matched no row, as they looked for cluster rows, and were still
        // answered with 200; the third took the empty combination. Only the pause of instance 7 is
        // left.
        EXPECT_EQ(rows("select tag, server from paused"), std::vector<std::string>{"t|7"});
        // A delete checks its fields as a post does: contradicting fields and an unknown pool are
        // refused with 400, whereas a valid combination that matches nothing gets 200.
        for (const auto &fields : std::vector<Fields>{{{"pool", "mail"}, {"mta", "192.0.2.1"}},
                                                      {{"domain", "example.com"}, {"ip", "192.0.2.1"}},
                                                      {{"pool", "none"}}})
        {
            const auto reply = send("DELETE", "/v1/pauses", type, encode(type, fields));
            EXPECT_EQ(reply.status, 400) << encode(type, fields);
            EXPECT_EQ(reply.body, "");
        }
        EXPECT_EQ(send("DELETE", "/v1/pauses", type, encode(type, made)).status, 200);
        EXPECT_EQ(rows("select tag from paused"), std::vector<std::string>{});
    }
}

TEST_F(RestMore, PausesListedAsTheSnapshotNamesThem)
{
    // The first four rows are listed, in the order of their insertion, and the last four are left
    // out. The 4102444800 is more than a post accepts (2147483647), so it shows that the view does
    // not narrow what the table holds.
    const std::string values[] = {
        "'', '', '', 0, 0",
        "'0', 'example.com', 'tg', 7, 4102444800",
        "'" + mail + "', '198.51.100.2', '', 0, 0",
        "'192.0.2.1', 'xn--bcher-kva.example', '', 7, 0",
        // another instance's, run out, of a pool unknown to the snapshot, unreadable
        "'', '', '', 8, 0",
        "'', '', '', 0, 1000",
        "'9999', '', '', 0, 0",
        "'not an address', '', '', 0, 0",
    };
    for (const auto &row : values)
        console->exec("insert into paused (localip, target, tag, server, expire) values (" + row + ")");
    const auto reply = get("/v1/pauses");
    EXPECT_EQ(reply.status, 200);
    // The view turns the columns back into names: a localip of 0 is the pool "default", the id of
    // "mail" its name and an address an mta, while target becomes domain or ip. Empty columns are
    // left out, but an expire of 0 is written, unlike in the echo of a post. A domain stored in
    // its ASCII form is shown in Unicode.
    EXPECT_EQ(normal(reply.body), normal(R"([{"cluster": true, "expire": 0},
        {"tag": "tg", "cluster": false, "expire": 4102444800, "pool": "default", "domain": "example.com"},
        {"cluster": true, "expire": 0, "pool": "mail", "ip": "198.51.100.2"},
        {"cluster": false, "expire": 0, "mta": "192.0.2.1", "domain": "b\u00fccher.example"}])"));
}

TEST_F(RestMore, ForcedErrorsStoreTheirCombination)
{
    // Unlike a pause, a forced error has separate columns for pool and MTA: pool_id is -1 without
    // a pool and 0 for "default". Giving both is refused all the same.
    const char *columns = "pool_id, localip, domain, tag, code, extended, description, server, enabled";
    for (const char *type : {form, json})
    {
        SCOPED_TRACE(type);
        // the echo of what a form lacks is null, a JSON body's leaves it out
        const std::string none = type == form ? R"(, "extended": null, "description": null})" : "}";
        // Codes run from 200 to 599: 199 and 600 are refused, as is a request without one. The
        // refused domain has a label of "ü" and 70 letters, beyond the 63 bytes DNS allows. A code
        // sent as the string "550" is echoed as a number.
        const std::vector<Case> cases = {
            {{{"code", "199", "199"}}, 400, "", {}},
            {{{"code", "600", "600"}}, 400, "", {}},
            {{}, 400, "", {}},
            {{{"code", "550", "550"}, {"pool", "mail"}, {"mta", "192.0.2.1"}}, 400, "", {}},
            {{{"code", "550", "550"}, {"pool", "none"}}, 400, "", {}},
            {{{"code", "550", "550"}, {"mta", "nowhere"}}, 400, "", {}},
            // a domain the settings cannot read would be a rule that never applies
            {{{"code", "550", "550"}, {"domain", "\xc3\xbc" + std::string(70, 'a') + ".example"}}, 400, "", {}},
            {{{"code", "200", "200"}}, 200, R"({"cluster": true, "code": 200)" + none, {"-1||||200|||0|1"}},
            {{{"code", "599", "599"}, {"pool", "default"}},
             200,
             R"({"pool": "default", "cluster": true, "code": 599)" + none,
             {"0||||599|||0|1"}},
            {{{"code", "550"},
              {"pool", "mail"},
              {"domain", "example.com"},
              {"tag", "t"},
              {"cluster", "0", "false"},
              {"extended", "5.7.1"},
              {"description", "no"}},
             200,
             R"({"pool": "mail", "domain": "example.com", "tag": "t", "cluster": false, "code": 550,
                 "extended": "5.7.1", "description": "no"})",
             {"MAIL||example.com|t|550|5.7.1|no|7|1"}},
            {{{"mta", "0.0.0.0"}, {"code", "451", "451"}, {"extended", "4.3.2"}},
             200,
             R"({"mta": "0.0.0.0", "cluster": true, "code": 451, "extended": "4.3.2")" +
                 std::string(type == form ? R"(, "description": null})" : "}"),
             {"-1|0.0.0.0|||451|4.3.2||0|1"}},
        };
        posted("/v1/errors", "errors", columns, cases, type);
    }
    // a number and a string of its digits are one code
    console->exec("delete from errors");
    EXPECT_EQ(send("POST", "/v1/errors", json, R"({"code": 550})").status, 200);
    EXPECT_EQ(send("POST", "/v1/errors", json, R"({"code": "550"})").status, 200);
    // Two equal rows are expected, so repeating a combination is no error here: each post adds a
    // row, where a suppression's second post is refused.
    EXPECT_EQ(rows(std::string("select ") + columns + " from errors order by id"),
              std::vector<std::string>(2, "-1||||550|||0|1"));
}

// A number beyond its field's range is refused alike as a JSON number, as a JSON string of its text and in a form: none
// wraps (4294967846 is 550 in 32 bits, -4294966746 too) or saturates into the range.
TEST_F(RestMore, NumbersBeyondTheirRangesAreRefusedHoweverTheyCome)
{
    for (const char *type : {form, json})
    {
        SCOPED_TRACE(type);
        // The largest accepted value comes first, so the refusals after it are due to the size of
        // the number and not to the field.
        std::vector<Case> pauses = {{{{"expire", "2147483647", "2147483647"}},
                                     200,
                                     R"({"expire": 2147483647, "cluster": true})",
                                     {"2147483647"}}};
        // Each number goes once as a JSON number and once, through the null, as a JSON string; in
        // a form both are the same body. 2147483648 is one too many, 4294967296 and -4294967296
        // would wrap to a valid 0 in 32 bits, and the longest does not fit 64 bits either.
        for (const char *expire : {"2147483648", "4294967296", "99999999999999999999", "-1", "-4294967296"})
            for (const char *sent : {expire, static_cast<const char *>(nullptr)})
                pauses.push_back({{{"expire", expire, sent}}, 400, "", {}});
        // The same 4294967296 written with an exponent, which a JSON parser may read as a
        // floating-point number and so along another path than an integer.
        pauses.push_back({{{"expire", "4294967296", "4.294967296e9"}}, 400, "", {}});
        posted("/v1/pauses", "paused", "expire", pauses, type);

        std::vector<Case> errors, suppressions, mtas;
        // Each of these would become the valid code 550 if it were cut: the first two in 32 bits,
        // and 18446744073709552166, which is 2 to the 64th plus 550, in 64 bits.
        for (const char *code : {"4294967846", "-4294966746", "18446744073709552166"})
            for (const char *sent : {code, static_cast<const char *>(nullptr)})
            {
                errors.push_back({{{"code", code, sent}}, 400, "", {}});
                suppressions.push_back(
                    {{{"value", "example.com"}, {"type", "domain"}, {"code", code, sent}}, 400, "", {}});
            }
        errors.push_back({{{"code", "4294967846", "4.294967846e9"}}, 400, "", {}});
        posted("/v1/errors", "errors", "code", errors, type);
        posted("/v1/suppressions", "suppressions", "code", suppressions, type);
        // All three would become port 25 if they were cut: 4294967321 and -4294967271 in 32 bits,
        // and 65561, which is 65536 + 25, in 16 bits.
        for (const char *port : {"4294967321", "-4294967271", "65561"})
            mtas.push_back({{{"local_ip", "10.0.0.1"},
                             {"public_ip", "192.0.2.10"},
                             {"protocol", "nat"},
                             {"connect_port", port, port}},
                            400,
                            "",
                            {}});
        posted("/v1/externalmtas", "external_mtas", "connect_port", mtas, type);
    }
}

TEST_F(RestMore, ForcedErrorsListedAndDeletedByCombination)
{
    // Despite its name this is the start of the insert statement, up to the opening bracket of the
    // values; each row below supplies the rest.
    const std::string columns = "insert into errors (pool_id, localip, domain, tag, code, extended, description, "
                                "server, enabled, occurrences) values (";
    // The explicit std::string around the literals is needed: the list's type is deduced from its
    // elements, which must all be of one type, and the first one, built from mail, is a string.
    for (const std::string &row :
         {mail + ", '', 'example.com', 't', 550, '5.7.1', 'no', 7, 1, 3",
          std::string("-1, '0.0.0.0', '', '', 451, '', '', 0, 1, 0"),
          std::string("0, '', '', '', 421, '', 'later', 0, 1, 0"),
          std::string("-1, '2001:db8::1', '', 'x', 500, '', '', 0, 1, 0"),
          std::string("-1, '', '', '', 503, '', '', 0, 1, 0"),
          // disabled, another instance's, of a pool unknown to the snapshot, unreadable
          std::string("-1, '', '', '', 554, '', '', 0, 0, 0"), std::string("-1, '', '', '', 554, '', '', 8, 1, 0"),
          std::string("9999, '', '', '', 554, '', '', 0, 1, 0"),
          std::string("-1, 'not an address', '', '', 554, '', '', 0, 1, 0")})
        console->exec(columns + row + ")");
    const auto reply = get("/v1/errors");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(normal(reply.body), normal(R"([
        {"cluster": false, "domain": "example.com", "tag": "t", "code": 550, "extended": "5.7.1", "description": "no",
         "pool": "mail"},
        {"cluster": true, "code": 451},
        {"cluster": true, "code": 421, "description": "later", "pool": "default"},
        {"cluster": true, "tag": "x", "code": 500, "mta": "2001:db8::1"},
        {"cluster": true, "code": 503}])"));

    // The first combination leaves out cluster and so asks for a cluster row, while the stored one
    // is instance 7's; the second lacks the tag "x". Neither matches, and both are answered with
    // 200.
    for (const char *type : {form, json})
    {
        SCOPED_TRACE(type);
        // not quite the combination: kept; a refused one: 400
        for (const auto &fields :
             std::vector<Fields>{{{"pool", "mail"}, {"domain", "example.com"}, {"tag", "t"}}, {{"mta", "2001:db8::1"}}})
            EXPECT_EQ(send("DELETE", "/v1/errors", type, encode(type, fields)).status, 200);
        EXPECT_EQ(send("DELETE", "/v1/errors", type, encode(type, {{"pool", "mail"}, {"mta", "192.0.2.1"}})).status,
                  400);
    }
    // All nine rows must still be there, listed or not, before the exact deletes begin.
    EXPECT_EQ(rows("select count(*) from errors"), std::vector<std::string>{"9"});
    EXPECT_EQ(send("DELETE", "/v1/errors", form, "pool=mail&domain=example.com&tag=t&cluster=0").status, 200);
    EXPECT_EQ(send("DELETE", "/v1/errors", json, R"({"mta": "2001:db8::1", "tag": "x"})").status, 200);
    EXPECT_EQ(send("DELETE", "/v1/errors", json, R"({"mta": "0.0.0.0"})").status, 200);
    // only enabled rows go: the empty combination leaves the disabled one
    EXPECT_EQ(send("DELETE", "/v1/errors", form, "").status, 200);
    // The empty combination removed the enabled 503 alone. Of the cluster's rows without a pool
    // the disabled 554 stays, and so does the enabled one whose localip is no address, as that
    // column is not empty.
    EXPECT_EQ(rows("select code, enabled from errors where server = 0 and pool_id = -1 order by id"),
              (std::vector<std::string>{"554|0", "554|1"}));
    // Nine rows less the four deleted ones: 550, 500, 451 and 503. The 421 of the default pool is
    // among the five left, since no delete named its pool.
    EXPECT_EQ(rows("select count(*) from errors"), std::vector<std::string>{"5"});
}

TEST_F(RestMore, ExternalMtasStoreWhatTheyAreGiven)
{
    const char *columns = "ip, bind_ip, connect_ip, connect_port, protocol, server, enabled";
    // Makes the fields of a request with one part varied. A null connect leaves connect_ip out,
    // while "" sends it empty; the port is always a JSON number.
    auto mta = [](const char *protocol, const char *port, const char *connect = nullptr, const char *ip = "192.0.2.10")
    {
        Fields fields = {
            {"local_ip", "10.0.0.1"}, {"public_ip", ip}, {"protocol", protocol}, {"connect_port", port, port}};
        if (connect != nullptr) fields.push_back({"connect_ip", connect});
        return fields;
    };
    const std::vector<Case> cases = {
        {mta("NAT", "25"),
         200,
         R"({"public_ip": "192.0.2.10", "local_ip": "10.0.0.1", "connect_port": 25, "protocol": "NAT"})",
         {"192.0.2.10|10.0.0.1||25|NAT|7|1"}},
        {mta("Socks", "65535", "proxy.example", "192.0.2.30"),
         200,
         R"({"public_ip": "192.0.2.30", "local_ip": "10.0.0.1", "connect_port": 65535, "protocol": "Socks",
             "connect_ip": "proxy.example"})",
         {"192.0.2.30|10.0.0.1|proxy.example|65535|Socks|7|1"}},
        // what the settings would not load, the delete (which looks among the loaded ones) could not remove
        {mta("Socks", "65535", "192.0.2.99", ""), 400, "", {}},
        {mta("nat", "25", nullptr, "0.0.0.0"), 400, "", {}},
        {mta("nat", "25", nullptr, "::"), 400, "", {}},
        {mta("socks", "1080", "proxy_1.example"), 400, "", {}},
        {mta("socks", "1080", "proxy example"), 400, "", {}},
        {mta("http", "8080"), 400, "", {}},
        {mta("socks", "1080", ""), 400, "", {}},
        {mta("haproxy", "25", "192.0.2.99"), 400, "", {}},
        {mta("nat", "0"), 400, "", {}},
        {mta("nat", "65536"), 400, "", {}},
        {mta("nat", "-1"), 400, "", {}},
        {mta("nat", "25", nullptr, "mail.example.com"), 400, "", {}},
        {{{"public_ip", "192.0.2.10"}, {"protocol", "nat"}, {"connect_port", "25", "25"}}, 400, "", {}},
        {{{"local_ip", ""}, {"public_ip", "192.0.2.10"}, {"protocol", "nat"}}, 400, "", {}},
    };
    for (const char *type : {form, json})
    {
        SCOPED_TRACE(type);
        posted("/v1/externalmtas", "external_mtas", columns, cases, type);
    }
    // every row of this instance and of the cluster, enabled or not; the port as its text
    ASSERT_EQ(
        send("POST", "/v1/externalmtas", json, encode(json, mta("Socks", "65535", "192.0.2.99", "192.0.2.30"))).status,
        200);
    // The last case above was refused, so the table holds only the row just posted. Of these two
    // the disabled one of the cluster must be listed and the enabled one of instance 8 must not.
    console->exec("insert into external_mtas (ip, bind_ip, connect_ip, connect_port, protocol, server, enabled) values "
                  "('192.0.2.11', '', '', 25, 'nat', 0, 0), ('192.0.2.12', '', '', 25, 'nat', 8, 1)");
    const auto reply = get("/v1/externalmtas");
    EXPECT_EQ(reply.status, 200);
    // An empty connect_ip or local_ip is written as "" and not left out, and the port is a string
    // here where the echo of a post has a number.
    EXPECT_EQ(normal(reply.body),
              normal(R"([{"connect_ip": "192.0.2.99", "connect_port": "65535", "protocol": "Socks", "cluster": false,
                          "public_ip": "192.0.2.30", "local_ip": "10.0.0.1"},
                         {"connect_ip": "", "connect_port": "25", "protocol": "nat", "cluster": true,
                          "public_ip": "192.0.2.11", "local_ip": ""}])"));
}

TEST_F(RestMore, AnExternalMtaIsDeletedOnceItsReloadIsInstalled)
{
    // Created before the post, so that it is already listening when the reload is announced.
    ConsoleTest::Announcements announcements("console-restmore-announcements");
    // the main loop does not run meanwhile, so the reload cannot have been installed
    EXPECT_EQ(raw("POST", "/v1/externalmtas",
                  R"({"local_ip": "", "public_ip": "192.0.2.20", "protocol": "nat", "connect_port": 25})"),
              "HTTP/1.1 200 OK");
    // The row is in the table, but the delete looks among the loaded external MTAs, where it
    // cannot be yet, and refuses.
    EXPECT_EQ(raw("DELETE", "/v1/externalmtas", R"({"public_ip": "192.0.2.20"})"), "HTTP/1.1 400 Bad Request");
    ASSERT_TRUE(installed("192.0.2.20"));
    EXPECT_EQ(announcements.take(10, 1), std::vector<std::string>{R"({ "reload": 256 })"});
    for (const char *refused : {"0.0.0.0", "::", "192.0.2.21", "no address"})
        EXPECT_EQ(send("DELETE", "/v1/externalmtas", form, std::string("public_ip=") + refused).status, 400) << refused;
    EXPECT_EQ(send("DELETE", "/v1/externalmtas", form, "").status, 400);
    EXPECT_EQ(send("DELETE", "/v1/externalmtas", form, "public_ip=192.0.2.20").status, 200);
    EXPECT_EQ(rows("select ip from external_mtas"), std::vector<std::string>{});

    // a disabled one is never loaded, so never found
    console->exec("insert into external_mtas (ip, bind_ip, connect_ip, connect_port, protocol, server, enabled) values "
                  "('192.0.2.22', '', '', 25, 'nat', 0, 0), ('192.0.2.23', '', '', 25, 'nat', 7, 1)");
    // Rows inserted directly in the table are announced by nobody, so the reload is asked for
    // here.
    console->application().loader()->reload(Database::UpdateFlag(Database::UpdateFlag::externalmtas));
    ASSERT_TRUE(installed("192.0.2.23"));
    EXPECT_EQ(send("DELETE", "/v1/externalmtas", json, R"({"public_ip": "192.0.2.22"})").status, 400);
    EXPECT_EQ(send("DELETE", "/v1/externalmtas", json, R"({"public_ip": "192.0.2.23"})").status, 200);
    EXPECT_EQ(rows("select ip from external_mtas"), std::vector<std::string>{"192.0.2.22"});
}

TEST_F(RestMore, SuppressionsOfAddressesAndDomains)
{
    const char *columns = "value, code, extended, description, enabled";
    // An address needs an "@" and a domain must have none. The type is compared exactly, so
    // "Domain" is refused, though an external MTA's protocol may be written "Socks". A code of 499
    // is refused here, while a forced error accepts codes from 200. Value, type and code are all
    // required.
    const std::vector<Case> refused = {
        {{{"value", "example.com"}, {"type", "address"}, {"code", "550", "550"}}, 400, "", {}},
        {{{"value", "a@example.com"}, {"type", "domain"}, {"code", "550", "550"}}, 400, "", {}},
        {{{"value", "example.com"}, {"type", "Domain"}, {"code", "550", "550"}}, 400, "", {}},
        {{{"value", "a@exa_mple.com"}, {"type", "address"}, {"code", "550", "550"}}, 400, "", {}},
        {{{"value", "example.com"}, {"type", "domain"}, {"code", "499", "499"}}, 400, "", {}},
        {{{"value", "example.com"}, {"type", "domain"}, {"code", "600", "600"}}, 400, "", {}},
        {{{"value", "example.com"}, {"type", "domain"}}, 400, "", {}},
        {{{"type", "domain"}, {"code", "550", "550"}}, 400, "", {}},
        {{{"value", "example.com"}, {"code", "550", "550"}}, 400, "", {}},
    };
    for (const char *type : {form, json})
    {
        SCOPED_TRACE(type);
        posted("/v1/suppressions", "suppressions", columns, refused, type);
        // Two "@" signs are accepted in an address; the form sends both as %40, and the stored
        // value has them back.
        const Fields address = {{"value", "a@b@example.com"}, {"type", "address"}, {"code", "550", "550"}};
        const Fields domain = {{"value", "example.org"},
                               {"type", "domain"},
                               {"code", "554", "554"},
                               {"extended", "5.7.1"},
                               {"description", "gone"}};
        const bool isform = type == form;
        // The echo is given twice because the members' order differs: a form has the code before
        // the type, JSON after it. Extended and description are echoed as "" when not sent, where
        // a forced error has null or leaves them out. The stored address stays in the table for
        // the steps below.
        posted("/v1/suppressions", "suppressions", columns,
               {{address,
                 200,
                 isform ? R"({"value": "a@b@example.com", "code": 550, "type": "address", "extended": "",
                             "description": ""})"
                        : R"({"value": "a@b@example.com", "type": "address", "code": 550, "extended": "",
                             "description": ""})",
                 {"a@b@example.com|550|||1"}}},
               type);
        // a value is stored once
        EXPECT_EQ(send("POST", "/v1/suppressions", type, encode(type, domain)).status, 200);
        // The same value a second time is refused with an empty body, and the rows checked next
        // show that the first one was neither doubled nor changed.
        const auto again = send("POST", "/v1/suppressions", type, encode(type, domain));
        EXPECT_EQ(again.status, 400);
        EXPECT_EQ(again.body, "");
        EXPECT_EQ(rows(std::string("select ") + columns + " from suppressions order by id"),
                  (std::vector<std::string>{"a@b@example.com|550|||1", "example.org|554|5.7.1|gone|1"}));
    }
    console->exec("insert into suppressions (value, code, extended, description, enabled) values "
                  "('off@example.com', 550, '', '', 0)");
    const auto reply = get("/v1/suppressions");
    EXPECT_EQ(reply.status, 200);
    // The disabled row is not listed, and an empty extended or description is left out, though the
    // echo of the post had them as "".
    EXPECT_EQ(normal(reply.body), normal(R"([{"value": "a@b@example.com", "code": 550, "type": "address"},
                         {"value": "example.org", "code": 554, "extended": "5.7.1", "description": "gone",
                          "type": "domain"}])"));
    // a disabled one goes by its value, a missing one is no failure
    EXPECT_EQ(send("DELETE", "/v1/suppressions", form, "value=off%40example.com").status, 200);
    EXPECT_EQ(send("DELETE", "/v1/suppressions", json, R"({"value": "nothing.example"})").status, 200);
    EXPECT_EQ(send("DELETE", "/v1/suppressions", json, R"({"value": "example.org"})").status, 200);
    // A delete without a value is refused, whereas one whose value is not stored, as above, gets
    // 200.
    EXPECT_EQ(send("DELETE", "/v1/suppressions", json, "{}").status, 400);
    EXPECT_EQ(rows("select value from suppressions"), std::vector<std::string>{"a@b@example.com"});
}

TEST_F(RestMore, WithTheDatabaseGone)
{
    // The test takes away the database's file, so it has nothing to act on when the settings are
    // on a server.
    if (engine() != nullptr) GTEST_SKIP() << "a file of SQLite's";
    ConsoleTest::DatabaseGone gone(console->config());
    for (const char *path : {"/v1/pauses", "/v1/errors", "/v1/externalmtas", "/v1/suppressions"})
    {
        const auto reply = get(path);
        EXPECT_EQ(reply.status, 500) << path;
        EXPECT_EQ(reply.body, "") << path;
    }
    // a write that cannot be made is the server's failure, a delete that cannot be made a refusal
    using Request = ConsoleTest::Request;
    // The bodies are all valid, so the status comes from the database and not from a refused
    // field. The delete of an external MTA is not among them: it looks among the loaded ones first
    // and would answer 400 for an unknown address even with the database there.
    for (const Request &r : {
             Request{"POST", "/v1/pauses", "{}", 500},
             Request{"POST", "/v1/errors", R"({"code": 550})", 500},
             Request{"POST", "/v1/externalmtas",
                     R"({"local_ip": "", "public_ip": "192.0.2.10", "protocol": "nat", "connect_port": 25})", 500},
             Request{"POST", "/v1/suppressions", R"({"value": "example.com", "type": "domain", "code": 550})", 500},
             Request{"DELETE", "/v1/pauses", "{}", 400},
             Request{"DELETE", "/v1/errors", "{}", 400},
             Request{"DELETE", "/v1/suppressions", R"({"value": "example.com"})", 400},
         })
    {
        const auto reply = send(r.method, r.path, json, r.body);
        EXPECT_EQ(reply.status, r.status) << r.method << " " << r.path;
        EXPECT_EQ(reply.body, "") << r.method << " " << r.path;
    }
    // The database must be back before the rows can be read. The count of 0 then shows that the
    // post answered with 500 did not store its pause later on.
    ASSERT_TRUE(gone.restore());
    EXPECT_EQ(rows("select count(*) from paused"), std::vector<std::string>{"0"});
}

} // namespace
