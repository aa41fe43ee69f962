// Server sessions publishing to the private broker, read back by a plain consumer: the records, the queued
// reply, refused relays, and sessions whose publishes stay outstanding while the broker is blocked.
#include "../foundation/toolbox/tempdir.h"
#include "fixtures/command.h"
#include "foundation/json/parsed.h"
#include "smtp/receiverbroker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace
{

using namespace ReceiverTest;
using PublishingTest::node;

const std::string transaction = "EHLO c\r\nMAIL FROM:<from@example.test>\r\nRCPT TO:<b@example.test>\r\n"
                                "RCPT TO:<c@example.test>\r\nDATA\r\n";
const std::string message = "From: from@example.test\r\nSubject: hello\r\n\r\nbody\r\n.\r\n";

TEST(ReceiverBroker, OneRecordPerRecipientAndTheQueuedReply)
{
    Broker broker({});
    PublishingTest::Peer peer;
    peer.consume("receiver-inbox");
    Client client;
    EXPECT_EQ(client.read(1), greeting);
    client.send(transaction);
    client.read(11);
    client.send(message + "NOOP\r\n");
    const std::string reply = client.read(4);
    // the identifiers are new each time: the lines are checked around them
    std::vector<std::string> found{""};
    const std::string head = "250-2.0.0 Ok, your message has been queued using the following identifiers:\r\n";
    ASSERT_TRUE(reply.starts_with(head)) << reply;
    const char *forms[][2] = {{"250-2.0.0 ", " for b@example.test\r\n"}, {"250 2.0.0 ", " for c@example.test\r\n"}};
    size_t at = head.size();
    for (const auto &form : forms)
    {
        size_t end = reply.find("\r\n", at) + 2;
        const std::string line = reply.substr(at, end - at);
        ASSERT_TRUE(line.starts_with(form[0]) && line.ends_with(form[1])) << line;
        found.push_back(line.substr(10, line.size() - 10 - std::strlen(form[1])));
        at = end;
    }
    EXPECT_EQ(reply.substr(at), "250 2.0.0 Ok\r\n");
    EXPECT_NE(found[1], found[2]) << "every recipient has its own identifier";
    ASSERT_TRUE(peer.until([&] { return peer.of("receiver-inbox").size() == 2; }));
    const char *recipients[] = {"b@example.test", "c@example.test"};
    for (size_t i = 0; i < 2; ++i)
    {
        auto record = Norvander::JSON::parse(peer.of("receiver-inbox")[i].body.c_str());
        EXPECT_EQ(record["recipient"].str(), recipients[i]);
        EXPECT_EQ(record["envelope"].str(), "from@example.test");
        EXPECT_EQ(record["message-id"].str(), found[i + 1]);
        // our trace field on top of the text as it came
        const std::string mime = record["mime"].str();
        EXPECT_TRUE(mime.starts_with("Received: from c ([127.0.0.1])\r\n\tby mx.kestrom.test (Kestrom) with ESMTP; "))
            << mime;
        EXPECT_TRUE(mime.ends_with(" +0000\r\nFrom: from@example.test\r\nSubject: hello\r\n\r\nbody\r\n")) << mime;
        EXPECT_EQ(record["connection"]["remote-ip"].str(), "127.0.0.1");
        EXPECT_EQ(record["connection"]["local-ip"].str(), "127.0.58.1");
        EXPECT_EQ(record["connection"]["local-port"].numeric(), 10258);
        EXPECT_FALSE(record["connection"]["secure"].boolean());
    }
}

TEST(ReceiverBroker, UnauthenticatedRelay)
{
    TempDir dir;
    const std::string users = dir.path("users");
    std::ofstream(users) << "";
    for (bool refused : {false, true})
    {
        Broker broker(
            {"--smtp-auth=file://" + users, std::string("--rabbitmq-refused=") + (refused ? "receiver-refused" : "")});
        PublishingTest::Peer peer;
        if (refused) peer.consume("receiver-refused");
        Client client;
        EXPECT_EQ(client.read(1), greeting);
        client.send("HELO c\r\nMAIL FROM:<from@example.test>\r\nRCPT TO:<b@example.test>\r\n");
        EXPECT_EQ(client.read(3), std::string("250 Pleased to meet you\r\n250 2.1.0 Sender OK\r\n") +
                                      (refused ? "250 2.1.5 Recipient-OK\r\n" : "554 5.7.1 Relay access denied\r\n"));
        if (!refused) continue;
        client.send("DATA\r\n" + message);
        EXPECT_EQ(client.read(2), "354 End data with <CR><LF>.<CR><LF>\r\n550 5.7.1 Sorry, don't recognize you\r\n");
        ASSERT_TRUE(peer.until([&] { return peer.of("receiver-refused").size() == 1; }));
        EXPECT_EQ(Norvander::JSON::parse(peer.of("receiver-refused")[0].body.c_str())["recipient"].str(),
                  "b@example.test");
    }
}

// While the broker blocks publishers, one client hangs up and another waits past "smtp-timeout": the first
// session ends only after its reports came, the second still gets its reply.
TEST(ReceiverBroker, OutstandingPublishesKeepTheSession)
{
    Broker broker({});
    {
        // a first message, so that the publishers' connections are up before the alarm
        Client client;
        client.read(1);
        client.send(transaction + message);
        ASSERT_EQ(client.read(14).substr(0, 3), "250");
    }
    ASSERT_EQ(node().ctl("set_vm_memory_high_watermark 0.0000001"), 0);
    Client leaving;
    Client waiting;
    EXPECT_EQ(leaving.read(1), greeting);
    EXPECT_EQ(waiting.read(1), greeting);
    leaving.send(transaction + message + "QUIT\r\n");
    waiting.send(transaction + message + "NOOP\r\n");
    leaving.read(11);
    waiting.read(11);
    ::shutdown(leaving.fd(), SHUT_RDWR);
    // past the time-out: nothing is said while the records are outstanding
    EXPECT_EQ(waiting.read(1, 2500ms), "");
    ASSERT_EQ(node().ctl("set_vm_memory_high_watermark 0.4"), 0);
    const std::string reply = waiting.read(4, 20000ms);
    EXPECT_TRUE(reply.starts_with("250-2.0.0 Ok, your message has been queued")) << reply;
    EXPECT_TRUE(reply.ends_with("250 2.0.0 Ok\r\n")) << reply;
}

// A stop of the worker: sessions that wait for their client are told so at once, after EHLO or inside a
// transaction; the one in the middle of its message is answered first, 250 once its records are stored, and what it
// pipelined after the message is not taken any more.
TEST(ReceiverBroker, AStopAnswersTheMessageInProgressFirstAndWaitingSessionsAtOnce)
{
    const std::string shutting = "421 4.3.2 Service shutting down\r\n";
    Broker broker({});
    PublishingTest::Peer peer;
    peer.consume("receiver-inbox");
    Client greeted;
    Client inside;
    Client writing;
    EXPECT_EQ(greeted.read(1), greeting);
    EXPECT_EQ(inside.read(1), greeting);
    inside.send("EHLO c\r\nMAIL FROM:<from@example.test>\r\n");
    EXPECT_EQ(inside.read(8).substr(0, 4), "250-");
    EXPECT_EQ(writing.read(1), greeting);
    writing.send(transaction + "From: from@example.test\r\n");
    EXPECT_EQ(writing.read(11).substr(0, 4), "250-");

    broker.session.pool->stop();
    for (Client *client : {&greeted, &inside})
    {
        EXPECT_EQ(client->read(1), shutting);
        EXPECT_TRUE(client->closedSilently());
    }
    EXPECT_FALSE(Client().connected) << "the listener is closed";
    writing.send("Subject: late\r\n\r\nbody\r\n.\r\nNOOP\r\n");
    const std::string reply = writing.read(4);
    EXPECT_TRUE(reply.starts_with("250-2.0.0 Ok, your message has been queued")) << reply;
    EXPECT_TRUE(reply.ends_with("\r\n" + shutting)) << reply;
    EXPECT_TRUE(writing.closedSilently());
    EXPECT_TRUE(peer.until([&] { return peer.of("receiver-inbox").size() == 2; }));
}

/// The private haproxy on 127.0.58.2, with a certificate of its own; stopped by pid.
class Haproxy
{
public:
    Haproxy()
    {
        Fixtures::run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                      "-subj /CN=relay.test -keyout " +
                      dir.path("key.pem") + " -out " + dir.path("cert.pem") + " 2>&1 && cat " + dir.path("cert.pem") +
                      " " + dir.path("key.pem") + " > " + dir.path("both.pem"));
        started = std::system((script() + " start " + dir.path("") + " " + dir.path("both.pem") + " " +
                               std::to_string(getpid()))
                                  .c_str()) == 0;
    }
    ~Haproxy() { (void)std::system((script() + " stop " + dir.path("")).c_str()); }
    static std::string script() { return std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/receiver-haproxy"; }

    TempDir dir;
    bool started = false;
};

// The record's "connection" names the client and the address it reached at the proxy, and TLS there.
TEST(ReceiverBroker, ConnectionFromTheProxyHeader)
{
    Haproxy haproxy;
    ASSERT_TRUE(haproxy.started);
    Broker broker({"--smtp-proxy=127.0.58.2"});
    PublishingTest::Peer peer;
    peer.consume("receiver-inbox");
    const std::string swaks = "swaks --server 127.0.58.2 --from a@example.test --to b@example.test --helo c.test "
                              "--timeout 10 2>&1";
    const std::string plain = Fixtures::run(swaks + " --port 10260");
    EXPECT_NE(plain.find("<-  250 2.0.0 "), std::string::npos) << plain;
    const std::string secure = Fixtures::run(swaks + " --port 10261 --tls-on-connect");
    EXPECT_NE(secure.find("<~  250 2.0.0 "), std::string::npos) << secure;
    ASSERT_TRUE(peer.until([&] { return peer.of("receiver-inbox").size() == 2; }));
    for (size_t i = 0; i < 2; ++i)
    {
        auto connection = Norvander::JSON::parse(peer.of("receiver-inbox")[i].body.c_str())["connection"];
        EXPECT_EQ(connection["remote-ip"].str(), "127.0.0.1") << i;
        EXPECT_EQ(connection["local-ip"].str(), "127.0.58.2") << i;
        EXPECT_EQ(connection["local-port"].numeric(), i == 0 ? 10260 : 10261);
        EXPECT_EQ(connection["secure"].boolean(), i == 1);
    }
}

} // namespace
