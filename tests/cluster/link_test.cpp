// The cluster link over private brokers: what it reads, its peers and their addresses, expiry, reconnection,
// leaving, and forwarding into a peer's own broker.
#include "amqp/openssl.h"
#include "cluster/world.h"
#include "database/lines.h"
#include "database/updateflag.h"
#include "fixtures/command.h"
#include "openssl/openssl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

namespace
{

using ClusterTest::Client;
using ClusterTest::Instance;
using ClusterTest::Value;
using Fixtures::runUntil;
using Norvander::Dns::IpAddress;
using Norvander::Logging::info;
using Norvander::Logging::warning;

class ClusterLink : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(ClusterTest::broker().error, "");
        exchange = std::string("cluster-") + testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    std::vector<std::string> arguments(const std::string &url, std::vector<std::string> extra = {}) const
    {
        extra.push_back("--cluster-address=" + url);
        extra.push_back("--cluster-exchange=" + exchange);
        return extra;
    }
    std::vector<std::string> arguments(std::vector<std::string> extra = {}) const
    {
        return arguments(ClusterTest::broker().url(false), std::move(extra));
    }

    /// Until the link knows exactly these peers.
    bool knows(const Instance &instance, std::vector<std::string> ids)
    {
        std::sort(ids.begin(), ids.end());
        bool known = runUntil(
            loop.loop(), [&] { return ClusterTest::peers(*instance.link) == ids; }, 10);
        if (!known)
        {
            for (const auto &id : ClusterTest::peers(*instance.link))
                ADD_FAILURE() << "knows " << id;
            for (const auto &error : instance.application.errors)
                ADD_FAILURE() << "gave up: " << error;
        }
        return known;
    }

    std::string owner(const Instance &instance, const char *address) const
    {
        const auto *node = instance.link->owner(IpAddress(address));
        return node == nullptr ? "" : node->id();
    }

    Tests::Clock loop{double(Tests::Settings::now)};
    std::string exchange;
};

/// A node message of a made-up peer.
std::string announce(const std::string &id, const std::string &ips, const std::string &more = "")
{
    return "{\"id\": \"" + id + "\", \"ips\": " + ips + more + "}";
}

TEST_F(ClusterLink, WhatAReceivedMessageDoes)
{
    auto periods = ClusterTest::quick();
    periods.announce = 3600;
    Client client(&loop, ClusterTest::broker().url(false));
    client.watch(exchange);
    Instance a(&loop, arguments(), periods);
    const std::string &id = a.link->id();

    // its own hello comes back and is answered once, with "hello" false
    auto hello = client.from(id);
    ASSERT_TRUE(hello);
    EXPECT_TRUE((*hello)["hello"].boolean());
    auto answer = client.from(id);
    ASSERT_TRUE(answer);
    EXPECT_FALSE((*answer)["hello"].boolean());
    EXPECT_FALSE((*answer)["close"].boolean());
    EXPECT_TRUE(client.drain(0.3).empty());

    // reloads, a reload with hello among them: handed on as the mask, never answered
    for (const char *body : {R"({"reload": "12abc"})", R"({"reload": true})", R"({"reload": {}})", R"({"reload": 0})",
                             R"({"reload": 4294967301})", R"({"reload": 5, "hello": true})"})
        client.publish(exchange, body);
    ASSERT_TRUE(runUntil(loop.loop(), [&] { return a.application.reloads.size() == 6; }));
    EXPECT_EQ(a.application.reloads, (std::vector<uint32_t>{12, 1, 0, 0, 5, 5}));
    // the client's copies of the reloads need not have come yet: each is waited for, then nothing else may follow
    for (int reload = 0; reload < 6; ++reload)
        EXPECT_TRUE(client.next()) << "reload " << reload;
    EXPECT_TRUE(client.drain(0.3).empty()) << "only the reloads themselves";

    // "false" is a string, so true; a ping is answered and makes no peer; a close from nobody changes nothing
    for (const char *body : {R"({"hello": "false"})", R"({"hello": true})"})
    {
        client.publish(exchange, body);
        EXPECT_TRUE(client.from(id, 5)) << body << " is not answered";
    }
    client.publish(exchange, R"({"id": "ghost", "close": true})");
    EXPECT_FALSE(client.from(id, 0.3));
    EXPECT_TRUE(ClusterTest::peers(*a.link).empty());

    // an empty body and a broken one are dropped silently and the next one parses; only addresses count
    client.publish(exchange, "");
    client.publish(exchange, R"({"id": "broken", )");
    client.publish(exchange, announce("p1", R"({"mail.test": "x", "192.0.2.50": "p1.test", "192.0.2.50 ": 3})"));
    ASSERT_TRUE(knows(a, {"p1"}));
    const auto *p1 = ClusterTest::peer(*a.link, "p1");
    ASSERT_EQ(p1->addresses().size(), 1u);
    EXPECT_EQ(p1->addresses().begin()->second, "p1.test");
    EXPECT_EQ(owner(a, "192.0.2.50"), "p1");
}

TEST_F(ClusterLink, AReloadPublishedBeforeTheQueueIsBoundReachesThisInstanceToo)
{
    Instance a(&loop, arguments());
    // published at once: the link's own queue is not bound yet, so the exchange would route it to every other
    // instance only
    EXPECT_TRUE(a.link->publish(Database::UpdateFlag(16)));
    ASSERT_TRUE(runUntil(
        loop.loop(), [&] { return !a.application.reloads.empty(); }, 10));
    EXPECT_EQ(a.application.reloads, (std::vector<uint32_t>{16}));
}

TEST_F(ClusterLink, TwoLinksAndTheOwnersOfAddresses)
{
    Client client(&loop, ClusterTest::broker().url(false));
    client.watch(exchange);
    Instance a(&loop, arguments());
    a.mtas.set({"192.0.2.1"});
    Instance b(&loop, arguments());
    ASSERT_TRUE(knows(a, {b.link->id()}));
    ASSERT_TRUE(knows(b, {a.link->id()}));
    EXPECT_EQ(owner(b, "192.0.2.1"), a.link->id());

    // a reload reaches both, the sender included
    EXPECT_TRUE(a.link->publish(Database::UpdateFlag(Database::UpdateFlag::pauses)));
    ASSERT_TRUE(
        runUntil(loop.loop(), [&] { return !a.application.reloads.empty() && !b.application.reloads.empty(); }));
    EXPECT_EQ(a.application.reloads, std::vector<uint32_t>{Database::UpdateFlag::pauses});
    EXPECT_EQ(b.application.reloads, std::vector<uint32_t>{Database::UpdateFlag::pauses});

    // the last announcer of an address owns it; after a removal the greatest id does
    const auto with = [&](std::vector<std::string> ids)
    {
        ids.push_back(b.link->id());
        return ids;
    };
    client.publish(exchange, announce("p1", R"({"192.0.2.50": null})"));
    client.publish(exchange, announce("p2", R"({"192.0.2.50": null})"));
    client.publish(exchange, announce("p3", R"({"192.0.2.51": null})"));
    ASSERT_TRUE(knows(a, with({"p1", "p2", "p3"})));
    EXPECT_EQ(owner(a, "192.0.2.50"), "p2");
    EXPECT_EQ(ClusterTest::peer(*a.link, "p1")->addresses().begin()->second, "null");
    client.publish(exchange, announce("p1", R"({"192.0.2.50": null})"));
    ASSERT_TRUE(runUntil(loop.loop(), [&] { return owner(a, "192.0.2.50") == "p1"; }));
    client.publish(exchange, R"({"id": "p3", "close": true})");
    ASSERT_TRUE(knows(a, with({"p1", "p2"})));
    EXPECT_EQ(owner(a, "192.0.2.50"), "p2");
    EXPECT_EQ(owner(a, "192.0.2.51"), "");
    client.publish(exchange, R"({"id": "p2", "close": 1})");
    ASSERT_TRUE(knows(a, with({"p1"})));
    EXPECT_EQ(owner(a, "192.0.2.50"), "p1");
    EXPECT_FALSE(a.link->publish(IpAddress("192.0.2.51"), Value(fjson_type_object)));

    // leaving: once, with a node message that says so, and the peers are gone
    EXPECT_TRUE(a.link->close());
    EXPECT_FALSE(a.link->close());
    ASSERT_TRUE(runUntil(loop.loop(), [&] { return a.application.closed == 1; }));
    EXPECT_TRUE(ClusterTest::peers(*a.link).empty());
    auto last = client.from(a.link->id());
    while (last && !(*last)["close"].boolean())
        last = client.from(a.link->id(), 2);
    ASSERT_TRUE(last) << "no node message with close";
    EXPECT_TRUE(knows(b, {"p1"})) << "a left";
}

TEST_F(ClusterLink, ASilentPeerGoesAtTheFirstCheckPastItsSilence)
{
    Client client(&loop, ClusterTest::broker().url(false));
    client.watch(exchange);
    Instance a(&loop, arguments());
    // its hello says that it is bound: node messages before that go out, but nothing comes in yet
    auto hello = client.from(a.link->id());
    while (hello && !(*hello)["hello"].boolean())
        hello = client.from(a.link->id());
    ASSERT_TRUE(hello) << "not bound";
    client.publish(exchange, announce("quiet", "{}"));
    ASSERT_TRUE(knows(a, {"quiet"}));
    const double seen = ClusterTest::peer(*a.link, "quiet")->seen();
    loop.at(seen + 300);
    client.drain(0.3);
    EXPECT_EQ(ClusterTest::peers(*a.link), std::vector<std::string>{"quiet"});
    loop.at(seen + 300.5);
    EXPECT_TRUE(knows(a, {}));
}

TEST_F(ClusterLink, ReconnectsSendsWhatWaitedAndGivesUp)
{
    Fixtures::RabbitMQ own(ClusterTest::patient());
    ASSERT_EQ(own.error, "");
    {
        // a node that has just opened its port may still be booting
        Client probe(&loop, own.url(false));
        probe.watch(exchange);
    }
    DatabaseTest::Lines lines;
    auto slow = ClusterTest::quick();
    slow.retry = 2;
    // a link announces itself from its connect on, also before its queue is bound: on a busy machine binding
    // takes longer than a quick period, and such a node message would come before the hello looked for below
    slow.announce = 3600;
    Instance a(&loop, arguments(own.url(false)), slow);
    Instance b(&loop, arguments(own.url(false)));
    ASSERT_TRUE(knows(a, {b.link->id()})) << testing::PrintToString(lines.all());
    EXPECT_TRUE(
        runUntil(loop.loop(), [&] { return lines.starting("[Cluster] Connection re-established", info).size() == 2; }));

    ASSERT_EQ(own.ctl("close_all_connections test"), 0);
    const std::string retrying = "[Cluster] Connection error: ";
    ASSERT_TRUE(runUntil(loop.loop(), [&] { return lines.starting(retrying, warning).size() >= 2; }));
    for (const auto &line : lines.starting(retrying, warning))
        EXPECT_NE(line.find(", attempting to reconnect in "), std::string::npos) << line;
    // broken: node messages are not kept, other texts wait
    EXPECT_FALSE(a.link->publish(*a.mtas));
    EXPECT_TRUE(a.link->publish(Database::UpdateFlag(Database::UpdateFlag::errors)));
    Client client(&loop, own.url(false));
    client.watch(exchange);
    ASSERT_TRUE(
        runUntil(loop.loop(), [&] { return lines.starting("[Cluster] Connection re-established", info).size() == 4; }));
    auto hello = client.from(a.link->id());
    ASSERT_TRUE(hello);
    EXPECT_TRUE((*hello)["hello"].boolean());
    // b announces itself all the while, so one of its node messages may come between a's hello and its reload
    auto reload = client.next();
    while (reload && Norvander::JSON::parse(reload->body.c_str())["id"].str() == b.link->id())
        reload = client.next();
    ASSERT_TRUE(reload);
    EXPECT_EQ(Norvander::JSON::parse(reload->body.c_str())["reload"].numeric(), Database::UpdateFlag::errors);
    ASSERT_TRUE(runUntil(loop.loop(), [&] { return !a.application.reloads.empty(); }));
    EXPECT_EQ(a.application.reloads, std::vector<uint32_t>{Database::UpdateFlag::errors});
    EXPECT_TRUE(a.application.errors.empty());

    // the broker goes: six retries, then the handler hears of it and the link does nothing more
    lines.clear();
    ASSERT_EQ(std::system((Fixtures::RabbitMQ::script() + " stop " + own.dir).c_str()), 0);
    ASSERT_TRUE(runUntil(loop.loop(), [&] { return !b.application.errors.empty(); }));
    size_t retries = 0;
    for (const auto &line : lines.starting(retrying, warning))
        retries += line.find("in 0.05 seconds") != std::string::npos;
    EXPECT_EQ(retries, 6u);
    EXPECT_EQ(b.application.errors.size(), 1u);
    EXPECT_FALSE(b.link->close());
}

TEST_F(ClusterLink, ALeaveWhoseBrokerGoesEndsWithoutReconnecting)
{
    Fixtures::RabbitMQ own;
    ASSERT_EQ(own.error, "");
    DatabaseTest::Lines lines;
    Instance a(&loop, arguments(own.url(false)), ClusterTest::quick());
    ASSERT_TRUE(
        runUntil(loop.loop(), [&] { return !lines.starting("[Cluster] Connection re-established", info).empty(); }));

    // the broker stops answering, so the close never completes: the heartbeats find the connection lost
    pid_t beam = std::stoi(Fixtures::readFile(own.dir + "/beam.pid"));
    ASSERT_EQ(kill(beam, SIGSTOP), 0);
    EXPECT_TRUE(a.link->close());
    const bool closed = runUntil(loop.loop(), [&] { return a.application.closed == 1; });
    kill(beam, SIGCONT);
    ASSERT_TRUE(closed) << testing::PrintToString(lines.all());
    ClusterTest::Client(&loop, ClusterTest::broker().url(false)).drain(0.2);
    EXPECT_EQ(a.application.closed, 1);
    EXPECT_TRUE(a.application.errors.empty());
    EXPECT_TRUE(lines.starting("[Cluster] Connection error: ", warning).empty()) << testing::PrintToString(lines.all());
    EXPECT_FALSE(a.link->close());
}

TEST_F(ClusterLink, AFirstConnectionThatFailsIsNotRetried)
{
    DatabaseTest::Lines lines;
    Instance a(&loop, arguments("amqp://127.0.0.1:" + std::to_string(Fixtures::freePorts(1)[0]) + "/"));
    ASSERT_TRUE(runUntil(loop.loop(), [&] { return !a.application.errors.empty(); }));
    EXPECT_TRUE(lines.starting("[Cluster] Connection error: ", warning).empty());
    ClusterTest::Client(&loop, ClusterTest::broker().url(false)).drain(0.2);
    EXPECT_EQ(a.application.errors.size(), 1u);
    EXPECT_FALSE(a.link->close());
}

class ClusterForwarding : public ClusterLink
{
};

struct Refused
{
    const char *shows;
    const char *address;
    std::string more;
};

TEST_F(ClusterForwarding, IntoThePeersOwnBroker)
{
    AMQP::openssl(Norvander::OpenSSL::handle());
    Fixtures::RabbitMQ far(ClusterTest::patient());
    ASSERT_EQ(far.error, "");
    ASSERT_EQ(far.ctl("add_user kestrom s3cret"), 0);
    ASSERT_EQ(far.ctl("set_permissions -p / kestrom '.*' '.*' '.*'"), 0);
    auto periods = ClusterTest::quick();
    periods.silence = 1e9;
    const std::string login = "--rabbitmq-address=amqp://kestrom:s3cret@127.0.0.1:" + std::to_string(far.port) + "/";
    Instance a(&loop, arguments({login, "--rabbitmq-verify=true"}), periods);
    Instance lax(&loop, arguments({login, "--rabbitmq-verify=false"}), periods);
    Client outbox(&loop, far.url(false));
    outbox.queue("outbox");
    Client cluster(&loop, ClusterTest::broker().url(false));
    // both are bound once each has heard the other
    ASSERT_TRUE(knows(a, {lax.link->id()}));
    ASSERT_TRUE(knows(lax, {a.link->id()}));
    const std::string plain = "\"amqp://intruder:wrong@127.0.0.1:" + std::to_string(far.port) + "/\"";
    const std::string secure = "\"amqps://127.0.0.1:" + std::to_string(far.tlsPort) + "/\"";
    cluster.publish(exchange, announce("peer", R"({"192.0.2.60": "peer.test"})",
                                       ", \"amqp\": " + plain + R"(, "exchange": "", "outbox": "outbox")"));
    const Refused refused[] = {
        {"a null routing key, whatever the outbox", "192.0.2.61",
         ", \"amqp\": " + plain + R"(, "exchange": "", "routingkey": null, "outbox": "outbox")"},
        {"no address", "192.0.2.62", R"(, "exchange": "", "outbox": "outbox")"},
        {"an address without host", "192.0.2.63", R"(, "amqp": "amqp:///", "exchange": "", "outbox": "outbox")"},
        {"an exchange that is no string", "192.0.2.64", ", \"amqp\": " + plain + R"(, "exchange": 5, "outbox": "o")"},
        {"a routing key past 255 bytes", "192.0.2.65",
         ", \"amqp\": " + plain + R"(, "exchange": "", "outbox": ")" + std::string(256, 'o') + "\""},
    };
    int number = 0;
    for (const auto &row : refused)
        cluster.publish(exchange, announce("refused-" + std::to_string(++number),
                                           std::string("{\"") + row.address + "\": null}", row.more));
    cluster.publish(exchange, announce("no-exchange", R"({"192.0.2.66": null})",
                                       ", \"amqp\": " + plain + R"(, "exchange": "absent", "outbox": "outbox")"));
    cluster.publish(exchange,
                    announce("tls", R"({"192.0.2.70": null})",
                             ", \"amqp\": " + secure + R"(, "verify": false, "exchange": "", "outbox": "outbox")"));
    cluster.publish(exchange,
                    announce("tls-strict", R"({"192.0.2.71": null})",
                             ", \"amqp\": " + secure + R"(, "verify": true, "exchange": "", "outbox": "outbox")"));
    ASSERT_TRUE(knows(a, {lax.link->id(), "no-exchange", "peer", "refused-1", "refused-2", "refused-3", "refused-4",
                          "refused-5", "tls", "tls-strict"}));
    // an exchange that the peer's broker lacks fails the channel: the peer goes rather than swallow every forward
    EXPECT_TRUE(a.link->publish(IpAddress("192.0.2.66"), Value(fjson_type_object)));
    ASSERT_TRUE(knows(a, {lax.link->id(), "peer", "refused-1", "refused-2", "refused-3", "refused-4", "refused-5",
                          "tls", "tls-strict"}));
    ASSERT_TRUE(runUntil(loop.loop(), [] { return Cluster::NodeConnection::alive() == 0; }));

    for (const auto &row : refused)
        EXPECT_FALSE(a.link->publish(IpAddress(row.address), Value(fjson_type_object))) << row.shows;
    EXPECT_FALSE(a.link->publish(IpAddress("192.0.2.99"), Value(fjson_type_object))) << "nobody's address";
    EXPECT_EQ(Cluster::NodeConnection::alive(), 0u);

    // the raw record without properties, under this instance's own login
    const double start = loop.now();
    Value record = Norvander::JSON::parse(R"({"recipient": "a@b.test", "ips": ["192.0.2.60"]})");
    ASSERT_TRUE(a.link->publish(IpAddress("192.0.2.60"), record));
    auto forwarded = outbox.next();
    ASSERT_TRUE(forwarded);
    EXPECT_EQ(forwarded->body, record.str());
    EXPECT_FALSE(forwarded->properties);
    {
        std::string command = Fixtures::RabbitMQ::script() + " ctl " + far.dir + " list_connections user";
        FILE *pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        for (int c = fgetc(pipe); c != EOF; c = fgetc(pipe))
            output.push_back(static_cast<char>(c));
        pclose(pipe);
        EXPECT_NE(output.find("kestrom"), std::string::npos) << output;
        EXPECT_EQ(output.find("intruder"), std::string::npos) << output;
    }

    // forwards less than the idle period apart share the connection; the first check past it closes it
    loop.at(start + 200);
    ASSERT_TRUE(a.link->publish(IpAddress("192.0.2.60"), record));
    EXPECT_TRUE(outbox.next());
    EXPECT_EQ(Cluster::NodeConnection::alive(), 1u);
    loop.at(start + 499.5);
    outbox.drain(0.3);
    EXPECT_EQ(Cluster::NodeConnection::alive(), 1u);
    loop.at(start + 500);
    ASSERT_TRUE(runUntil(loop.loop(), [] { return Cluster::NodeConnection::alive() == 0; }));
    ASSERT_TRUE(a.link->publish(IpAddress("192.0.2.60"), record));
    EXPECT_TRUE(outbox.next());
    EXPECT_EQ(Cluster::NodeConnection::alive(), 1u);

    // a self-signed broker: refused under this instance's verify, whatever the peer says, accepted without it
    for (const char *address : {"192.0.2.70", "192.0.2.71"})
    {
        EXPECT_TRUE(lax.link->publish(IpAddress(address), record)) << address;
        auto arrived = outbox.next();
        EXPECT_TRUE(arrived) << address;
        EXPECT_TRUE(a.link->publish(IpAddress(address), record)) << address;
    }
    EXPECT_TRUE(knows(a, {lax.link->id(), "peer", "refused-1", "refused-2", "refused-3", "refused-4", "refused-5"}));
    EXPECT_TRUE(outbox.drain(0.3).empty());

    // the peer's broker goes: its peer record goes with it
    ASSERT_TRUE(a.link->publish(IpAddress("192.0.2.60"), record));
    outbox.next();
    ASSERT_EQ(std::system((Fixtures::RabbitMQ::script() + " stop " + far.dir).c_str()), 0);
    EXPECT_TRUE(knows(a, {lax.link->id(), "refused-1", "refused-2", "refused-3", "refused-4", "refused-5"}));
    EXPECT_EQ(owner(a, "192.0.2.60"), "");
    EXPECT_FALSE(a.link->publish(IpAddress("192.0.2.60"), record));
}

} // namespace
