// The TLS transport against the private broker, whose certificate is self-signed and made at start-up.
#include "amqp/transport/client.h"
#include "amqp/transport/rabbitmq.h"
#include <gtest/gtest.h>

namespace
{

using AmqpTransportTest::Client;
using AmqpTransportTest::RabbitMQ;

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
