// Server sessions against raw clients, and the login-failure table.
#include "../foundation/toolbox/tempdir.h"
#include "smtp/receiversession.h"
#include "smtp/server.h"
#include "smtp/suspectedips.h"
#include "status/mtas/mtainfo.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ev.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace ReceiverTest;

TEST(Receiver, RepliesVerbatim)
{
    Session server({"--smtp-range=127.0.0.0/8", "--smtp-maxsize=1000"});
    Client client;
    ASSERT_TRUE(client.connected);
    EXPECT_EQ(client.read(1), greeting);
    struct Row
    {
        const char *send;
        const char *reply;
    } rows[] = {
        {"MAIL FROM:<a@example.test>\r\n", "503 5.5.1 It's polite to say HELO first\r\n"},
        {"RCPT TO:<a@example.test>\r\n", "503 5.5.1 It's polite to say HELO first\r\n"},
        {"\r\n", "502 5.5.1 Command  not recognized\r\n"},
        {"VRFY x\r\n", "502 5.5.1 Command VRFY not recognized\r\n"},
        // the echo carries no byte that could end or shape a reply line
        {"DATA\r\xbdQUIT\x01\x7f\r\n", "502 5.5.1 Command DATA??QUIT?? not recognized\r\n"},
        {"HELO\r\n", "501 5.5.4 Syntax: HELO hostname\r\n"},
        {"helo client.test\r\n", "250 Pleased to meet you\r\n"},
        {"STARTTLS\r\n", "502 5.5.2 Missing the key to perform this operation\r\n"},
        {"RCPT TO:<a@example.test>\r\n", "503 5.5.1 Send Mail From: first\r\n"},
        {"DATA\r\n", "503 5.5.1 Send Mail From: first\r\n"},
        {"MAIL <a@example.test>\r\n", "501 5.5.4 Syntax: MAIL FROM:<address>\r\n"},
        {"mail from:<>\r\n", "250 2.1.0 Sender OK\r\n"},
        // the recipients to come belong to the first sender
        {"MAIL FROM:\r\n", "503 5.5.1 Sender already specified\r\n"},
        {"RSET\r\n", "250 2.0.0 Ok\r\n"},
        {"MAIL FROM:\r\n", "250 2.1.0 Sender OK\r\n"},
        {"DATA\r\n", "503 5.5.1 No recipients\r\n"},
        {"RCPT TO:<>\r\n", "501 5.1.3 Invalid email address\r\n"},
        {"RCPT <a@example.test>\r\n", "501 5.5.4 Syntax: RCPT TO:<address>\r\n"},
        {"rcpt to:<someone@example.test>\r\n", "250 2.1.5 Recipient OK\r\n"},
        {"NOOP\r\n", "250 2.0.0 Ok\r\n"},
        {"RSET\r\n", "250 2.0.0 Ok\r\n"},
        {"DATA\r\n", "503 5.5.1 Send Mail From: first\r\n"},
        {"AUTH PLAIN\r\n", "503 5.5.1 Authentication is only supported on secured connections\r\n"},
    };
    for (const Row &row : rows)
    {
        client.send(row.send);
        EXPECT_EQ(client.read(1), row.reply) << row.send;
    }
    client.send("EHLO client.test\r\n");
    // the first line names the server as the greeting does; the last keyword ends the reply
    EXPECT_EQ(client.read(7), "250-mx.kestrom.test\r\n250-PIPELINING\r\n250-SIZE 1000\r\n250-8BITMIME\r\n"
                              "250-ENHANCEDSTATUSCODES\r\n250-SMTPUTF8\r\n250 DSN\r\n");
    client.send("QUIT\r\n");
    EXPECT_EQ(client.read(1), "221 2.0.0 Bye\r\n");
    EXPECT_TRUE(client.closedSilently());
}

TEST(Receiver, EmptyRangeAdmitsNobody)
{
    Session server({});
    Client client;
    EXPECT_EQ(client.read(1), "554 5.7.1 Access denied\r\n");
    EXPECT_TRUE(client.closedSilently());
}

TEST(Receiver, LimitsOfTimeAndLine)
{
    Session server({"--smtp-range=127.0.0.0/8", "--smtp-timeout=1"});
    {
        Client client;
        EXPECT_EQ(client.read(1), greeting);
        EXPECT_EQ(client.read(1, 3000ms), "421 4.4.2 Timeout\r\n");
        EXPECT_TRUE(client.closedSilently());
    }
}

// A command line longer than 10240 bytes with its line end is answered alike however its bytes arrive, in one write or
// in many pieces, and the session goes on with the next line; one byte less is a command.
TEST(Receiver, AnOverlongLineIsAnsweredHoweverItArrives)
{
    Session server({"--smtp-range=127.0.0.0/8"});
    const std::string toolong = "500 5.5.2 Line too long\r\n", ok = "250 2.0.0 Ok\r\n";
    struct Case
    {
        const char *name;
        size_t size;
        size_t piece;
        std::string reply;
    };
    const Case cases[] = {
        {"70 KB in one write", 70 * 1024, 0, toolong},    {"20 KB in 1 KB pieces", 20 * 1024, 1024, toolong},
        {"a byte over, in one write", 10239, 0, toolong}, {"a byte over, the end apart", 10239, 10239, toolong},
        {"the limit, the end apart", 10238, 10238, ok},   {"the limit, in one write", 10238, 0, ok},
    };
    for (const Case &test : cases)
    {
        SCOPED_TRACE(test.name);
        Client client;
        EXPECT_EQ(client.read(1), greeting);
        // a NOOP with blanks up to the size; with CR LF it is 2 bytes longer
        const std::string line = "NOOP" + std::string(test.size - 4, ' ') + "\r\n";
        for (size_t at = 0; at < line.size(); at += test.piece == 0 ? line.size() : test.piece)
        {
            client.send(line.substr(at, test.piece == 0 ? std::string::npos : test.piece));
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(client.read(1), test.reply);
        client.send("NOOP\r\n");
        EXPECT_EQ(client.read(1), ok);
        client.send("QUIT\r\n");
        EXPECT_EQ(client.read(1), "221 2.0.0 Bye\r\n");
    }
    // what follows the line in its last piece is the next command
    Client client;
    EXPECT_EQ(client.read(1), greeting);
    client.send(std::string(12000, 'x'));
    client.send(std::string(3000, 'x') + "\r\nNOOP\r\n");
    EXPECT_EQ(client.read(2), toolong + ok);
}

// Without a broker every message fails to be stored: the final reply shows where the message ended.
TEST(Receiver, MessageEndsOnlyAtTheMarker)
{
    Session server({"--smtp-range=127.0.0.0/8", "--smtp-maxsize=200"});
    Client client;
    EXPECT_EQ(client.read(1), greeting);
    client.send("EHLO c\r\nMAIL FROM:<a@example.test>\r\nRCPT TO:<b@example.test>\r\nDATA\r\n");
    EXPECT_EQ(client.read(10).substr(0),
              std::string("250-mx.kestrom.test\r\n250-PIPELINING\r\n250-SIZE 200\r\n250-8BITMIME\r\n"
                          "250-ENHANCEDSTATUSCODES\r\n250-SMTPUTF8\r\n250 DSN\r\n250 2.1.0 Sender OK\r\n"
                          "250 2.1.5 Recipient OK\r\n354 End data with <CR><LF>.<CR><LF>\r\n"));
    // none of these forms ends the message, and the commands after them are message text
    client.send("Subject: x\r\n\r\na\n.\nNOOP\r\nb\r.\rNOOP\r\nc\n.\r\nNOOP\r\nd\r\n.\nNOOP\r\n");
    EXPECT_EQ(client.read(1, 500ms), "");
    // the command in the end marker's packet is answered after the final reply
    client.send(".\r\nNOOP\r\n");
    EXPECT_EQ(client.read(2), "452 4.3.1 Failed to store message\r\n250 2.0.0 Ok\r\n");
}

TEST(Receiver, MessageSizeIsAPermanentFailure)
{
    Session server({"--smtp-range=127.0.0.0/8", "--smtp-maxsize=20"});
    Client client;
    EXPECT_EQ(client.read(1), greeting);
    client.send("HELO c\r\nMAIL FROM:<a@example.test>\r\nRCPT TO:<b@example.test>\r\nDATA\r\n");
    EXPECT_EQ(client.read(4), "250 Pleased to meet you\r\n250 2.1.0 Sender OK\r\n250 2.1.5 Recipient OK\r\n"
                              "354 End data with <CR><LF>.<CR><LF>\r\n");
    // one above the limit: 19 bytes and the CR LF before the marker
    client.send(std::string(19, 'x') + "\r\n.\r\nNOOP\r\n");
    EXPECT_EQ(client.read(2), "552 5.3.4 Message size exceeded\r\n250 2.0.0 Ok\r\n");
    client.send("DATA\r\n");
    EXPECT_EQ(client.read(1), "503 5.5.1 Send Mail From: first\r\n");
    // exactly the limit fits (and fails to be stored, without a broker)
    client.send("MAIL FROM:<a@example.test>\r\nRCPT TO:<b@example.test>\r\nDATA\r\nx: y\r\n\r\n12345678\r\n.\r\n");
    EXPECT_EQ(client.read(4), "250 2.1.0 Sender OK\r\n250 2.1.5 Recipient OK\r\n354 End data with <CR><LF>.<CR><LF>\r\n"
                              "452 4.3.1 Failed to store message\r\n");
}

/// A loop whose clock the test sets.
class FixedLoop : public Norvander::Event::ThreadLoop
{
public:
    using Loop::fix;
};

// The header is read from the input as it arrives: a trusted peer that stays silent holds up no other client.
TEST(Receiver, ProxyHeaderFromTrustedPeers)
{
    Session server({"--smtp-range=127.0.0.0/8", "--smtp-proxy=127.0.58.2/32"});
    const auto start = std::chrono::steady_clock::now();
    Client silent("127.0.58.2");
    ASSERT_TRUE(silent.connected);
    Client other;
    EXPECT_EQ(other.read(1, 500ms), greeting) << "greeted while the proxy's header is awaited";
    EXPECT_TRUE(silent.closedSilently(3000ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);

    Client garbage("127.0.58.2");
    garbage.send("EHLO not a header, but long enough\r\n");
    EXPECT_TRUE(garbage.closedSilently(800ms));

    // a header with the PROXY command, and the first command in the same packet: the bytes after it stay
    Client proxied("127.0.58.2");
    std::string header("\r\n\r\n\0\r\nQUIT\n\x21\x11\x00\x0c", 16);
    header += std::string("\x7f\x00\x00\x01\x7f\x00\x3a\x01\x30\x39\x28\x52", 12);
    proxied.send(header + "NOOP\r\n");
    EXPECT_EQ(proxied.read(2), greeting + "250 2.0.0 Ok\r\n");

    // a peer outside "smtp-proxy" is read as it is: its header is no command
    Client plain;
    EXPECT_EQ(plain.read(1), greeting);
}

// Without "smtp-hostname" and MTA data the greeting names the local address as its reverse lookup found it.
TEST(Receiver, GreetingNamesTheLocalAddress)
{
    Session server({"--smtp-range=127.0.0.0/8", "--smtp-hostname="});
    Client named;
    EXPECT_EQ(named.read(1), "220 mx-hosts.kestrom.test Kestrom ESMTP\r\n");
}

TEST(SuspectedIps, PenaltiesAndExpiry)
{
    FixedLoop loop;
    loop.fix(1000);
    const Norvander::Dns::IpAddress client("127.0.58.9");
    Smtp::SuspectedIps disabled(&loop, false);
    disabled.fail(client);
    EXPECT_EQ(disabled.add(client), 0);
    EXPECT_EQ(disabled.find(client), nullptr);

    Smtp::SuspectedIps table(&loop, true);
    EXPECT_EQ(table.add(client), 1000) << "first connection: no delay";
    struct Row
    {
        int failures;
        double delay;
    } rows[] = {{1, 2}, {2, 4}, {3, 8}, {5, 10}};
    int failed = 0;
    for (const Row &row : rows)
    {
        for (; failed < row.failures; ++failed)
            table.fail(client);
        EXPECT_EQ(table.add(client), 1000 + row.delay) << row.failures << " failures";
    }
    // kept for 900 seconds after the last activity while it has failures
    loop.fix(1899);
    table.onExpired();
    ASSERT_NE(table.find(client), nullptr);
    loop.fix(1900);
    table.onExpired();
    EXPECT_EQ(table.find(client), nullptr);
    EXPECT_EQ(table.add(client), 1900);
    // without failures an address goes after 60 seconds
    loop.fix(1960);
    table.onExpired();
    EXPECT_EQ(table.find(client), nullptr);
}

TEST(SuspectedIps, TwoWorkersAddOneNewAddress)
{
    Norvander::Event::ThreadLoop loop;
    for (int round = 0; round < 50; ++round)
    {
        Smtp::SuspectedIps table(&loop, true);
        const Norvander::Dns::IpAddress client("127.0.58.10");
        std::thread first([&] { table.add(client); });
        std::thread second([&] { table.add(client); });
        first.join();
        second.join();
        ASSERT_NE(table.find(client), nullptr);
        EXPECT_EQ(table.find(client)->attempts.load(), 2u);
    }
}

// A client with recorded failures is greeted late, and so is the refusal of one outside "smtp-range"; the
// table is shared by the pool's sessions and enabled only with a login engine.
TEST(Receiver, FailuresDelayTheGreeting)
{
    TempDir dir;
    const std::string users = dir.write("users", "");
    for (bool engine : {false, true})
    {
        std::vector<std::string> options{"--smtp-range=127.0.0.1/32", "--smtp-protection=1"};
        if (engine) options.push_back("--smtp-auth=file://" + users);
        Session server(options);
        // the main loop stands still meanwhile: its cached time grows old, as between its wake-ups
        std::this_thread::sleep_for(engine ? 1500ms : 0ms);
        server.pool->server().suspects().fail(Norvander::Dns::IpAddress("127.0.0.1"));
        server.pool->server().suspects().fail(Norvander::Dns::IpAddress("127.0.58.3"));
        const auto start = std::chrono::steady_clock::now();
        Client client;
        Client outside("127.0.58.3");
        EXPECT_EQ(client.read(1, 4000ms), greeting);
        EXPECT_EQ(outside.read(1, 4000ms), "554 5.7.1 Access denied\r\n");
        const auto waited = std::chrono::steady_clock::now() - start;
        if (engine)
            EXPECT_GE(waited, 1900ms) << "one failure: 2 seconds";
        else
            EXPECT_LT(waited, 1000ms) << "without a login engine nobody waits";
    }
}

} // namespace
