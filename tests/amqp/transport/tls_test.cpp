// The TLS transport against the private broker, whose certificate is self-signed and made at start-up.
#include "amqp/transport/client.h"
#include "fixtures/freeports.h"
#include "fixtures/rabbitmq.h"
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using AmqpTransportTest::Client;
using Fixtures::RabbitMQ;

struct Loop
{
    struct ev_loop *loop = ev_loop_new(EVFLAG_AUTO);
    ~Loop() { ev_loop_destroy(loop); }
};

TEST(Tls, OwnerThatVerifiesRefusesASelfSignedBroker)
{
    const auto &broker = RabbitMQ::instance();
    ASSERT_EQ(broker.error, "");
    AmqpTransportTest::enableTls();
    Loop loop;
    Client client(loop.loop);
    EXPECT_FALSE(client.open(broker.url(true)));
    ASSERT_TRUE(client.run([&] { return client.detached > 0; }));
    EXPECT_EQ(client.errors, std::vector<std::string>{"TLS connection has been rejected"});
    EXPECT_EQ(client.connected, 1);
    EXPECT_EQ(client.ready, 0);
    EXPECT_EQ(client.lost, 1);
}

TEST(Tls, OwnerThatTrustsTheIssuerGetsThrough)
{
    const auto &broker = RabbitMQ::instance();
    ASSERT_EQ(broker.error, "");
    AmqpTransportTest::enableTls();
    Loop loop;
    Client client(loop.loop);
    client.trust = broker.certificate();
    ASSERT_TRUE(client.open(broker.url(true)));
    EXPECT_TRUE(client.errors.empty());
    client.connection->close();
    ASSERT_TRUE(client.run([&] { return client.detached > 0; }));
    // a graceful close ends with close_notify and the loss of the socket, without an error
    EXPECT_EQ(client.closed, 1);
    EXPECT_EQ(client.lost, 1);
    EXPECT_TRUE(client.errors.empty());
}

TEST(Tls, OwnerThatRefusesTheSetUpStopsBeforeTheHandshake)
{
    const auto &broker = RabbitMQ::instance();
    ASSERT_EQ(broker.error, "");
    AmqpTransportTest::enableTls();
    Loop loop;
    Client client(loop.loop);
    client.securing = false;
    EXPECT_FALSE(client.open(broker.url(true)));
    EXPECT_EQ(client.errors, std::vector<std::string>{"failed to initialize SSL structure in user space"});
    EXPECT_EQ(client.connected, 1);
    EXPECT_GE(client.detached, 1);
    EXPECT_EQ(client.connection->fileno(), -1);
}

/// The openssl tool as a broker that answers the first connection with fixed octets, all in one TLS record.
struct ScriptedTlsBroker
{
    std::string dir;
    int port = Fixtures::freePorts(1)[0];
    pid_t pid = -1;

    explicit ScriptedTlsBroker(const std::string &octets)
    {
        char pattern[] = "/tmp/kestrom-amqp-tls-XXXXXX";
        dir = ::mkdtemp(pattern);
        std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout " +
            dir + "/key.pem -out " + dir + "/cert.pem 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ofstream(dir + "/octets", std::ios::binary) << octets;
        pid = ::fork();
        if (pid == 0)
        {
            int in = ::open((dir + "/octets").c_str(), O_RDONLY);
            ::dup2(in, 0);
            std::string accept = "127.0.0.1:" + std::to_string(port);
            std::string cert = dir + "/cert.pem", key = dir + "/key.pem";
            ::execlp("openssl", "openssl", "s_server", "-quiet", "-naccept", "1", "-accept", accept.c_str(), "-cert",
                     cert.c_str(), "-key", key.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        // the tool's single accept must not be spent on a probe: wait until the kernel lists the listener
        char entry[32];
        std::snprintf(entry, sizeof entry, ":%04X 00000000:0000 0A", port);
        for (int i = 0; i < 500 && !listening(entry); ++i)
            ::usleep(10000);
    }
    static bool listening(const char *entry)
    {
        std::ifstream table("/proc/net/tcp");
        std::string text((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
        return text.find(entry) != std::string::npos;
    }
    ~ScriptedTlsBroker()
    {
        if (pid > 0) ::kill(pid, SIGTERM), ::waitpid(pid, nullptr, 0);
        std::filesystem::remove_all(dir);
    }
    std::string url() const { return "amqps://127.0.0.1:" + std::to_string(port) + "/"; }
    std::string certificate() const { return dir + "/cert.pem"; }
};

// A frame the client refuses, with more octets behind it in the same record: the error is reported once,
// however much of the record is still to be read.
TEST(Tls, AFrameOutOfStepInsideARecordIsReportedOnce)
{
    AmqpTransportTest::enableTls();
    std::string octets = AmqpTransportTest::connectionStart();
    ASSERT_FALSE(octets.empty());
    octets += std::string("\x01\x00\x00\x00\x00\x00\x0c\x00\x0a\x00\x1e\x07\xff\x00\x02\x00\x00\x00\x00\xce", 20);
    octets += std::string("\x01\x00\x00\x00\x00\x00\x05\x00\x0a\x00\x29\x00\xce", 13);
    // a payload beyond the negotiated 128 KiB, then octets that never form a frame
    octets += std::string("\x01\x00\x00\x7f\xff\xff\xf0", 7) + std::string(40, 'x');
    ScriptedTlsBroker broker(octets);
    Loop loop;
    Client client(loop.loop);
    client.trust = broker.certificate();
    client.connect(broker.url());
    ASSERT_TRUE(client.run([&] { return client.detached > 0; }, 10));
    EXPECT_EQ(client.ready, 1);
    EXPECT_EQ(client.errors, std::vector<std::string>{"frame size exceeded"});
}

TEST(TlsDeathTest, WithoutLibsslNoSocketIsOpened)
{
    // a fresh process, in which no libssl was ever handed over or bound
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Loop loop;
            Client client(loop.loop);
            client.connect("amqps://127.0.0.1:1/");
            client.run([&] { return client.detached > 0; });
            bool expected =
                client.errors ==
                    std::vector<std::string>{"Secure connection cannot be established: libssl.so cannot be loaded"} &&
                client.connected == 0;
            std::_Exit(expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
