/*
 * The console's live views of the running program: who is logged on, when it started, its sending MTAs 127.0.0.2-5
 * with their PTR names, one MTA by address, the SMTP connections, the tags and domain groups after a tagged message,
 * and the cluster peers that hello messages published by hand on the cluster exchange announce.
 */
#include "e2e/harness.h"
#include "e2e/programsuite.h"

#include "foundation/json/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{

using E2e::Child;
using E2e::curl;
using E2e::Harness;
using E2e::Program;
using Norvander::JSON::Value;

const char *const token = "e2e live token";
const std::string console = "http://127.0.0.1:8485";
const std::string bearer = "Authorization: Bearer " + std::string(token);

/// "body status" of a GET with the token.
std::string get(const std::string &path)
{
    return curl({"-H", bearer, console + path});
}

/// The body of a GET with the token that answered 200, parsed; null otherwise.
Value json(const std::string &path)
{
    const std::string reply = get(path);
    if (reply.size() < 4 || reply.compare(reply.size() - 4, 4, " 200") != 0) return Value();
    return Norvander::JSON::parse(reply.substr(0, reply.size() - 4).c_str());
}

class ConsoleLive : public E2e::ProgramSuite<ConsoleLive>
{
protected:
    static void SetUpTestSuite()
    {
        // SMTP clients from 127.0.0.1 are let in, for the count of incoming connections
        startProgram({E2e::tokenRow("deploy", token)}, {"--www-password=e2e secret", "--smtp-range=127.0.0.1/32"});
    }
};

TEST_F(ConsoleLive, LoggedOnNamesTheSessionsUserOrTheTokensAndStartIsPublic)
{
    EXPECT_EQ(curl({console + "/loggedon"}), "0 200");
    EXPECT_EQ(curl({"-H", "Authorization: Bearer wrong", console + "/loggedon"}), "0 200");
    EXPECT_EQ(get("/loggedon"), R"({"authenticated":0,"username":"deploy"} 200)");
    const std::string headers =
        Fixtures::run("curl -sS --max-time 10 -D - -o /dev/null -d 'password=e2e+secret' " + console + "/login");
    const size_t at = headers.find("set-cookie: session=");
    ASSERT_NE(at, std::string::npos) << headers;
    const std::string cookie = "Cookie: " + headers.substr(at + 12, headers.find(';', at) - at - 12);
    EXPECT_EQ(curl({"-H", cookie, console + "/loggedon"}), R"({"authenticated":1,"username":"kestrom"} 200)");
    EXPECT_EQ(curl({"-H", cookie, "-H", bearer, console + "/loggedon"}),
              R"({"authenticated":1,"username":"kestrom"} 200)")
        << "the session's user, also beside a token";

    const std::string reply = curl({console + "/start"});
    ASSERT_EQ(reply.substr(reply.size() - 4), " 200") << reply;
    const Value start = Norvander::JSON::parse(reply.substr(0, reply.size() - 4).c_str());
    ASSERT_EQ(start["time"].type(), fjson_type_double) << reply;
    const double time = start["time"].decimal();
    EXPECT_NE(time, static_cast<double>(static_cast<long>(time))) << "a fraction of a second: " << reply;
    EXPECT_LT(std::abs(time - static_cast<double>(::time(nullptr))), 600) << reply;
    EXPECT_NE(reply.find("\"version\":\"" +
                         Fixtures::run(std::string(KESTROM_EXECUTABLE) +
                                       " --ignore-global-config --version | sed -n 's/^Kestrom //p' | tr -d '\\n'") +
                         "\""),
              std::string::npos)
        << reply;
}

TEST_F(ConsoleLive, TheSendingMtasInAddressOrderAndOneByItsAddress)
{
    // the program sends from every loopback address; the harness's four have their PTR names
    std::string expected;
    for (int n = 2; n <= 5; ++n)
        expected += std::string(n == 2 ? "" : ",") + R"({"ip":"127.0.0.)" + std::to_string(n) + R"(","name":"mta)" +
                    std::to_string(n) + R"(.e2e.test","pool_id":0,"state":"ok"})";
    // the reverse lookups answer soon after the start
    EXPECT_TRUE(E2e::waitFor([&] { return get("/mtas").find(expected) != std::string::npos; }, 30)) << get("/mtas");
    const Value mtas = json("/mtas");
    std::vector<std::string> addresses;
    for (size_t i = 0; i < mtas.size(); ++i)
        addresses.push_back(mtas.get(static_cast<int>(i))["ip"].str());
    ASSERT_FALSE(addresses.empty());
    EXPECT_EQ(addresses.front(), "127.0.0.1");
    EXPECT_EQ(addresses.back(), "::1") << "IPv4 first, each family by its bytes (127.0.0.11 after 127.0.0.5)";

    const struct
    {
        const char *query;
        std::string answer;
    } rows[] = {
        {"", " 400"},
        {"?ip=", " 400"},
        {"?ip=abc", " 400"},
        {"?ip=127.0.0.9", " 404"},
        {"?ip=10.0.0.1", " 404"},
        {"?ip=127.0.0.3", R"({"ip":"127.0.0.3","name":"mta3.e2e.test","pool_id":0,"state":"ok"} 200)"},
        {"?ip=::ffff:127.0.0.2", R"({"ip":"127.0.0.2","name":"mta2.e2e.test","pool_id":0,"state":"ok"} 200)"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(get(std::string("/mta") + row.query), row.answer) << row.query;
    EXPECT_EQ(curl({console + "/mta?ip=127.0.0.2"}), " 401");
}

TEST_F(ConsoleLive, ConnectionsCountAnIncomingSession)
{
    Harness &harness = Harness::instance();
    const std::string none = R"({"incoming":0,"connecting":0,"connected":0} 200)";
    EXPECT_TRUE(E2e::waitFor([&] { return get("/connections") == none; }, 10)) << get("/connections");
    // a client that stays connected without a word
    Child client;
    client.start(
        {"/usr/bin/python3", "-c",
         "import socket, time\ns = socket.create_connection(('127.0.0.1', 2525))\ns.recv(512)\ntime.sleep(60)"},
        harness.dir + "/client.log");
    EXPECT_TRUE(
        E2e::waitFor([&] { return get("/connections") == R"({"incoming":1,"connecting":0,"connected":0} 200)"; }, 20))
        << get("/connections");
    client.stop(9);
    EXPECT_TRUE(E2e::waitFor([&] { return get("/connections") == none; }, 20)) << get("/connections");
}

TEST_F(ConsoleLive, TagsAndDomainGroupsAfterATaggedMessage)
{
    Harness &harness = Harness::instance();
    EXPECT_EQ(get("/tags"), "[] 200");
    EXPECT_EQ(get("/domains"), "[] 200");
    const std::string mime = "From: s@d1.test\r\nTo: live@d1.test\r\nSubject: live\r\n\r\nbody\r\n";
    harness.publish("outbox", {R"({"envelope":"s@d1.test","recipient":"live@d1.test","tags":["campaign-7"],"mime":")" +
                               E2e::escaped(mime) + "\"}"});
    EXPECT_TRUE(E2e::waitFor([&] { return harness.count("success") == 1; }, 60)) << Program::output();
    EXPECT_EQ(get("/tags"), R"(["campaign-7"] 200)") << "kept for at least a minute after it was passed on";
    EXPECT_EQ(get("/domains"), R"(["d1.test"] 200)");
    const Value connections = json("/connections");
    for (const char *member : {"incoming", "connecting", "connected"})
        EXPECT_EQ(connections[member].type(), fjson_type_int) << member;
    harness.drain("success");
}

TEST_F(ConsoleLive, ClusterPeersFromTheirHelloMessages)
{
    Harness &harness = Harness::instance();
    EXPECT_EQ(get("/cluster"), "[] 200") << "the program's own hello names no peer";
    // in id order; "url" wins when it is not null, else the address is built from "secure", "host" and "port"
    const std::vector<std::pair<std::string, std::string>> peers = {
        {R"({"id":"a-empty","url":"","secure":true,"host":"a.test","port":8443})", ""},
        {R"({"id":"b-secure","secure":true,"host":"b.test","port":8443})", "https://b.test:8443"},
        {R"({"id":"c-nohost","secure":true})", "https://"},
        {R"({"id":"d-http","host":"d.test","port":80})", "http://d.test"},
        {R"({"id":"e-default","secure":"yes","host":"e.test","port":443})", "https://e.test"},
        {R"({"id":"f-null","url":null,"host":"f.test","port":8080})", "http://f.test:8080"},
        {R"({"id":"g-given","url":"https://console.g.test/"})", "https://console.g.test/"},
    };
    std::string lines;
    for (auto peer = peers.rbegin(); peer != peers.rend(); ++peer)
        lines += peer->first + "\n";
    Fixtures::writeFile(harness.dir + "/hellos.json", lines);
    Fixtures::run("/usr/bin/python3 -c \"import pika, sys\n"
                  "c = pika.BlockingConnection(pika.URLParameters(sys.argv[1]))\n"
                  "ch = c.channel()\n"
                  "for line in open(sys.argv[2]):\n"
                  "    ch.basic_publish(exchange='cluster', routing_key='', body=line.strip().encode())\n"
                  "c.close()\" '" +
                  harness.url() + "' '" + harness.dir + "/hellos.json'");
    std::vector<std::string> urls;
    EXPECT_TRUE(E2e::waitFor(
        [&]
        {
            urls.clear();
            const Value answer = json("/cluster");
            for (size_t i = 0; i < answer.size(); ++i)
                urls.push_back(answer.get(static_cast<int>(i))["url"].str());
            return urls.size() == peers.size();
        },
        20))
        << get("/cluster");
    for (size_t i = 0; i < peers.size() && i < urls.size(); ++i)
        EXPECT_EQ(urls[i], peers[i].second) << peers[i].first;
}

} // namespace
