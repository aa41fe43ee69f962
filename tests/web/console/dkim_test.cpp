// The console's DKIM keys over HTTP with a bearer token, on the application's SQLite settings, with a scripted name
// server on 127.0.130.53 that publishes key records made at test time: what an import stores, answers and logs, what
// a key's view shows of its row, its key and its record, the key pairs made on a worker, and the reloads announced.
#include "console.h"

#include "config/database.h"
#include "config/file.h"
#include "database/rows.h"
#include "foundation/filter/child.h"
#include "foundation/json/value.h"
#include "foundation/toolbox/datetime.h"
#include "openssl/publickey.h"
#include "sql/connection.h"

#include "../../fixtures/pythonserver.h"
#include "../../fixtures/systemfiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{

using ConsoleTest::Console;
using ConsoleTest::Reply;
using Norvander::Logging::info;
using Norvander::Logging::warning;

constexpr const char *address = "127.0.130.53";
constexpr const char *bearer = "Authorization: Bearer dkim token";
constexpr const char *dkim = R"({ "reload": 2 })";

/// A new PKCS #1 PEM key of 1024 bits, made by openssl.
std::string pkcs1()
{
    Child::Output output = Child::run({"/usr/bin/openssl", "genrsa", "-traditional", "1024"});
    if (output.status != 0 || output.text.find("BEGIN RSA PRIVATE KEY") == std::string::npos)
        throw std::runtime_error("openssl genrsa failed");
    return output.text;
}

std::string pkcs8(const std::string &pem)
{
    Child::Output output = Child::run({"/usr/bin/openssl", "pkcs8", "-topk8", "-nocrypt"}, pem);
    if (output.status != 0) throw std::runtime_error("openssl pkcs8 failed");
    return output.text;
}

/// The base64 body of a PEM text, its lines joined with `separator`.
std::string body(const std::string &pem, const std::string &separator = "")
{
    std::string text;
    std::istringstream lines(pem);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("-----", 0) != 0) text += (text.empty() ? "" : separator) + line;
    return text;
}

std::string publicKey(const std::string &pem)
{
    Norvander::OpenSSL::PrivateKey key(pem);
    return Norvander::OpenSSL::PublicKey(key).pem();
}

class Dkim : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        zone({});
        pid = Fixtures::startPython(
            KESTROM_SOURCE_DIR "/tests/fixtures/dkimsettingsdns.py",
            {address, std::to_string(getpid()), directory() + "/zone.json", directory() + "/queries.log"},
            std::string("the scripted DNS server did not start on ") + address);
        // after the console fixture's silent name server: the key checks read it per request
        Fixtures::SystemFiles::install(std::string("nameserver ") + address + "\noptions timeout:1 attempts:1\n",
                                       "127.0.0.1 localhost\n");
    }
    static void TearDownTestSuite() { Fixtures::stopPython(pid); }

    static std::string directory()
    {
        static TempDir dir;
        return dir.path("");
    }
    /// The records the name server publishes: a name with its final dot and its TXT texts.
    static void zone(const std::vector<std::pair<std::string, std::string>> &records)
    {
        auto object = Norvander::JSON::Value(fjson_type_object);
        for (const auto &[name, text] : records)
        {
            auto texts = Norvander::JSON::Value(fjson_type_array);
            texts.append(Norvander::JSON::Value(text));
            // a failing server stands for one that cannot be reached
            object.set(name.c_str(), text == "servfail" ? Norvander::JSON::Value(text) : texts);
        }
        std::ofstream(directory() + "/zone.json") << object.str();
    }

    void SetUp() override
    {
        console.tokens();
        console.token("dkim", "dkim token");
        for (const char *table : {"dkim_keys", "dkim_patterns"})
        {
            console.exec(std::string("delete from ") + table);
            console.exec(std::string("delete from sqlite_sequence where name = '") + table + "'");
        }
        db = std::make_unique<Norvander::Sql::Connection>(console.config().database().dsn());
    }

    Reply get(const std::string &path, const std::vector<std::pair<std::string, std::string>> &query = {})
    {
        std::vector<std::string> arguments = {"-H", bearer, "-G"};
        for (const auto &[name, value] : query)
            arguments.insert(arguments.end(), {"--data-urlencode", name + "=" + value});
        arguments.push_back(console.url(path));
        return console.curl(arguments);
    }
    Reply send(const char *method, const std::string &path,
               const std::vector<std::pair<std::string, std::string>> &form)
    {
        return console.form(bearer, method, path, form);
    }
    Norvander::JSON::Value key(int id)
    {
        auto reply = get("/dkimkey", {{"id", std::to_string(id)}});
        EXPECT_EQ(reply.status, 200);
        return Norvander::JSON::parse(reply.body.c_str(), reply.body.size());
    }
    std::vector<std::string> rows(const std::string &query) { return DatabaseTest::rows(db.get(), query); }

    static pid_t pid;
    Console &console = Console::get();
    std::unique_ptr<Norvander::Sql::Connection> db;
};

pid_t Dkim::pid = -1;

TEST_F(Dkim, ImportsStoreOnlyWhatTheLoaderReads)
{
    const std::string pem = pkcs1();
    const std::string wrapped = body(pem, "\n  ");
    struct Case
    {
        const char *name;
        std::vector<std::pair<std::string, std::string>> form;
        long status;
        /// domain|selector|expire|dkim|arc|canonicalization|enabled of the new row; "" for none.
        std::string row;
        /// The start of the logged reason; "" for none.
        const char *log;
    };
    const std::vector<Case> cases = {
        {"PKCS #1 PEM",
         {{"selector", "s1"}, {"privatekey", pem}, {"domain", "example.org"}},
         200,
         "example.org|s1|0|1|0||1",
         ""},
        {"PKCS #8 PEM", {{"selector", "s2"}, {"privatekey", pkcs8(pem)}, {"enabled", "0"}}, 200, "|s2|0|1|0||0", ""},
        {"bare body", {{"selector", "s3"}, {"privatekey", body(pem)}}, 200, "|s3|0|1|0||1", ""},
        {"wrapped body",
         {{"selector", "s4"}, {"privatekey", wrapped}, {"domain", "xn--bcher-kva.example"}},
         200,
         "bücher.example|s4|0|1|0||1",
         ""},
        {"public key", {{"selector", "s"}, {"privatekey", publicKey(pem)}}, 500, "", "Error while handling request - "},
        {"junk", {{"selector", "s"}, {"privatekey", "no key at all"}}, 500, "", "Error while handling request - "},
        {"no selector", {{"privatekey", pem}}, 500, "", ""},
        {"empty selector", {{"selector", ""}, {"privatekey", pem}}, 500, "", ""},
        {"no key", {{"selector", "s"}}, 500, "", ""},
        {"bad domain",
         {{"selector", "s"}, {"privatekey", pem}, {"domain", "a_b.example"}},
         500,
         "",
         "Error while handling request - "},
        {"protocols dkim", {{"selector", "p1"}, {"privatekey", pem}, {"protocols", "DKIM"}}, 200, "|p1|0|1|0||1", ""},
        {"protocols arc", {{"selector", "p2"}, {"privatekey", pem}, {"protocols", "arc"}}, 200, "|p2|0|0|1||1", ""},
        {"protocols other", {{"selector", "p3"}, {"privatekey", pem}, {"protocols", "both"}}, 200, "|p3|0|1|1||1", ""},
        {"Relaxed",
         {{"selector", "c1"}, {"privatekey", pem}, {"canonicalization", "Relaxed"}},
         200,
         "|c1|0|1|0|Relaxed|1",
         ""},
        {"relaxed/simple",
         {{"selector", "c2"}, {"privatekey", pem}, {"canonicalization", "relaxed/simple"}},
         200,
         "|c2|0|1|0|relaxed/simple|1",
         ""},
        {"strict",
         {{"selector", "c"}, {"privatekey", pem}, {"canonicalization", "strict"}},
         500,
         "",
         "Error while handling request - unsupported canonicalization algorithm"},
        {"relaxed/strict",
         {{"selector", "c"}, {"privatekey", pem}, {"canonicalization", "relaxed/strict"}},
         500,
         "",
         "Error while handling request - unsupported canonicalization algorithm"},
        {"a prefix",
         {{"selector", "c"}, {"privatekey", pem}, {"canonicalization", "s/relaxed"}},
         500,
         "",
         "Error while handling request - unsupported canonicalization algorithm"},
        {"expire",
         {{"selector", "e1"}, {"privatekey", pem}, {"expire", "2025-12-31 23:59:59"}},
         200,
         "|e1|1767225599|1|0||1",
         ""},
        {"expire 2100",
         {{"selector", "e2"}, {"privatekey", pem}, {"expire", "2100-01-01 00:00:00"}},
         200,
         "|e2|4102444800|1|0||1",
         ""},
    };
    ConsoleTest::Announcements announcements("console-dkim-announcements");
    int id = 0;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        ConsoleTest::Lines lines;
        auto reply = send("POST", "/dkimkey", c.form);
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 200)
        {
            EXPECT_EQ(reply.body, "{\"id\":" + std::to_string(++id) + "}");
            EXPECT_EQ(rows("select domain, selector, expire, dkim, arc, canonicalization, enabled from dkim_keys "
                           "where id = " +
                           std::to_string(id)),
                      std::vector<std::string>{c.row});
            // stored as sent
            EXPECT_EQ(rows("select privatekey from dkim_keys where id = " + std::to_string(id)),
                      std::vector<std::string>{c.form[1].second});
        }
        EXPECT_EQ(rows("select count(*) from dkim_keys"), std::vector<std::string>{std::to_string(id)});
        auto logged = lines.starting("Error while handling request - ", info);
        if (*c.log == '\0')
            EXPECT_EQ(logged, std::vector<std::string>{});
        else
        {
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_EQ(logged[0].rfind(c.log, 0), 0u) << logged[0];
        }
        // no key text in any line
        for (const auto &line : lines.all())
            EXPECT_EQ(line.find(body(pem).substr(0, 40)), std::string::npos) << line;
        EXPECT_EQ(announcements.take(c.status == 200 ? 10 : 0.3, 1),
                  c.status == 200 ? std::vector<std::string>{dkim} : std::vector<std::string>{});
    }

    // an empty "expire" is the present
    const int64_t before = static_cast<int64_t>(Norvander::Toolbox::DateTime().time());
    ASSERT_EQ(send("POST", "/dkimkey", {{"selector", "now"}, {"privatekey", pem}, {"expire", ""}}).status, 200);
    const auto stored = rows("select expire from dkim_keys where selector = 'now'");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_GE(std::stoll(stored[0]), before);
    EXPECT_LE(std::stoll(stored[0]), before + 60);
    // an update keeps the id
    EXPECT_EQ(send("POST", "/dkimkey", {{"id", "1"}, {"selector", "renamed"}, {"privatekey", pem}}).body, "{\"id\":1}");
    EXPECT_EQ(rows("select selector from dkim_keys where id = 1"), std::vector<std::string>{"renamed"});
}

TEST_F(Dkim, AKeyShowsItsRowItsPublicKeyAndWhatStopsIt)
{
    const std::string pem = pkcs1();
    const std::string published = publicKey(pem);
    const std::string other = publicKey(pkcs1());
    zone({{"match._domainkey.example.org.", "v=DKIM1; k=rsa; p=" + body(published)},
          {"other._domainkey.example.org.", "v=DKIM1; k=rsa; p=" + body(other)},
          {"failing._domainkey.example.org.", "servfail"}});
    auto insert = [&](int id, const std::string &selector, const std::string &key, long expire)
    {
        console.exec("insert into dkim_keys (id, domain, selector, privatekey, expire, priority, enabled) values (" +
                     std::to_string(id) + ", 'example.org', '" + selector + "', '" + key + "', " +
                     std::to_string(expire) + ", 7, 1)");
    };
    insert(1, "match", pem, 0);
    insert(2, "match", body(pem), 1767225599);
    insert(3, "missing", pem, 0);
    insert(4, "other", pem, 0);
    insert(5, "match", "not a key", 0);
    insert(6, "failing", pem, 0);
    console.exec("insert into dkim_patterns (key_id, sign, type) values (5, '*@example.org', 'fnmatch'), "
                 "(1, 'a@example.org', '')");

    auto list = get("/dkimkeys");
    EXPECT_EQ(list.status, 200);
    auto keys = Norvander::JSON::parse(list.body.c_str(), list.body.size());
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys.get(0).str(),
              Norvander::JSON::parse(
                  R"({"id": 1, "domain": "example.org", "selector": "match", "priority": 7, "enabled": true})")
                  .str());
    EXPECT_EQ(list.body.find("privatekey"), std::string::npos);

    ConsoleTest::Lines lines;
    auto first = key(1);
    EXPECT_FALSE(first.contains("expire"));
    EXPECT_FALSE(first.contains("error")) << first.str();
    EXPECT_EQ(first.get("publickey").str(), Norvander::JSON::Value(published).str());
    // the flags stay texts
    EXPECT_EQ(first.get("dkim").type(), fjson_type_string);
    EXPECT_STREQ(first.get("dkim").c_str(), "1");
    EXPECT_EQ(first.get("priority").str(), "7");
    EXPECT_EQ(first.get("patterns").str(),
              Norvander::JSON::parse(R"([{"id": 2, "sign": "a@example.org", "type": ""}])").str());

    auto bare = key(2);
    EXPECT_STREQ(bare.get("expire").c_str(), "2025-12-31 23:59:59");
    EXPECT_EQ(bare.get("publickey").str(), first.get("publickey").str());
    EXPECT_FALSE(bare.contains("error")) << bare.str();

    auto missing = key(3);
    EXPECT_FALSE(missing.contains("error")) << missing.str();
    EXPECT_FALSE(lines.starting("Error for DKIM key for example.org", warning).empty());

    lines.clear();
    auto failing = key(6);
    EXPECT_FALSE(failing.contains("error")) << failing.str();
    EXPECT_FALSE(lines.starting("Error for DKIM key for example.org", warning).empty());

    auto mismatched = key(4);
    EXPECT_TRUE(mismatched.contains("error")) << mismatched.str();

    auto broken = key(5);
    EXPECT_TRUE(broken.contains("error"));
    EXPECT_FALSE(broken.contains("publickey"));
    EXPECT_EQ(broken.get("patterns").size(), 1u);

    for (const char *id : {"9", "0", ""})
        EXPECT_EQ(get("/dkimkey", {{"id", id}}).status, 404) << id;
}

TEST_F(Dkim, NewPairsAreMadeOnAWorker)
{
    auto reply = get("/newkey");
    ASSERT_EQ(reply.status, 200);
    auto pair = Norvander::JSON::parse(reply.body.c_str(), reply.body.size());
    const std::string privatekey = pair.get("privatekey").c_str();
    EXPECT_EQ(privatekey.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
    EXPECT_EQ(std::string(pair.get("publickey").c_str()).rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
    // 162 bytes of SubjectPublicKeyInfo hold a 1024-bit modulus
    EXPECT_EQ(body(pair.get("publickey").c_str()).size(), 216u);

    auto published = get("/publickey", {{"privatekey", privatekey}});
    EXPECT_EQ(published.status, 200);
    EXPECT_EQ(Norvander::JSON::parse(published.body.c_str(), published.body.size()).get("publickey").str(),
              pair.get("publickey").str());
    EXPECT_EQ(get("/publickey").status, 404);
    EXPECT_EQ(get("/publickey", {{"privatekey", "junk"}}).status, 404);

    for (const char *bits : {"512", "8192", "-1"})
        EXPECT_EQ(get("/newkey", {{"bits", bits}}).status, 404) << bits;

    // while a big key is made the web thread answers others: the second request, answered there, ends first.
    // The order shows it, not the time: a 4096-bit key may take a minute on a busy machine under the sanitizers.
    const auto order =
        console.curl({"-H", bearer, "-o", "/dev/null", "-w", "%{stderr}<%{url_effective} %{http_code}>", "--parallel",
                      "--parallel-immediate", console.url("/newkey?bits=4096"), console.url("/publickey")},
                     180);
    const auto big = order.error.find("<" + console.url("/newkey?bits=4096") + " 200>");
    const auto other = order.error.find("<" + console.url("/publickey") + " 404>");
    ASSERT_NE(big, std::string::npos) << order.error;
    ASSERT_NE(other, std::string::npos) << order.error;
    EXPECT_LT(other, big);
}

TEST_F(Dkim, TogglesPatternsAndDeletes)
{
    console.exec("insert into dkim_keys (id, domain, selector, privatekey) values (1, 'a.example', 's', 'k'), "
                 "(2, 'b.example', 's', 'k')");
    ConsoleTest::Announcements announcements("console-dkim-announcements");

    ConsoleTest::Lines lines;
    EXPECT_EQ(send("POST", "/dkimkeytoggle", {{"enabled", "0"}}).status, 400);
    EXPECT_EQ(announcements.take(0.3, 1), std::vector<std::string>{});
    auto toggled = send("POST", "/dkimkeytoggle", {{"id", "2"}, {"enabled", "0"}});
    EXPECT_EQ(toggled.body, "{\"id\":2}");
    EXPECT_EQ(rows("select enabled from dkim_keys order by id"), (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(announcements.take(10, 1), std::vector<std::string>{dkim});

    // a pattern of a key that is not there is stored: the loader leaves it out
    const std::vector<std::pair<std::string, std::string>> patterns = {{"1", "x@a.example"}, {"2", "y"}, {"9", "z"}};
    for (size_t i = 0; i < patterns.size(); ++i)
    {
        EXPECT_EQ(send("POST", "/dkimpattern", {{"id", patterns[i].first}, {"sign", patterns[i].second}}).body,
                  "{\"id\":" + std::to_string(i + 1) + "}");
        EXPECT_EQ(announcements.take(10, 1), std::vector<std::string>{dkim});
    }
    EXPECT_EQ(rows("select key_id, sign, type from dkim_patterns order by id"),
              (std::vector<std::string>{"1|x@a.example|", "2|y|", "9|z|"}));

    auto removed = send("DELETE", "/dkimkey", {{"id", "1"}});
    EXPECT_EQ(removed.status, 200);
    EXPECT_EQ(removed.body, "");
    EXPECT_EQ(announcements.take(10, 1), std::vector<std::string>{dkim});
    EXPECT_EQ(rows("select id from dkim_keys"), std::vector<std::string>{"2"});
    EXPECT_EQ(rows("select id from dkim_patterns order by id"), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(send("DELETE", "/dkimpattern", {{"id", "3"}}).status, 200);
    EXPECT_EQ(rows("select id from dkim_patterns order by id"), std::vector<std::string>{"2"});
    EXPECT_EQ(announcements.take(10, 1), std::vector<std::string>{dkim});
}

} // namespace
