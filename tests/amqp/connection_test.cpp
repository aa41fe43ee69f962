// The connection against a scripted broker: handshake, output before the connection is ready, channel
// numbers and limits, closes from either side with their texts, and destruction from inside callbacks.
#include "amqp/amqp.h"
#include "amqp/bodyframe.h"
#include "amqp/channelcloseframe.h"
#include "amqp/channelcloseokframe.h"
#include "amqp/channelimpl.h"
#include "amqp/channelopenokframe.h"
#include "amqp/connectionblockframe.h"
#include "amqp/connectioncloseframe.h"
#include "amqp/connectioncloseokframe.h"
#include "amqp/connectionopenframe.h"
#include "amqp/connectionopenokframe.h"
#include "amqp/connectionstartframe.h"
#include "amqp/connectionstartokframe.h"
#include "amqp/connectiontuneframe.h"
#include "amqp/connectiontuneokframe.h"
#include "amqp/connectionunblockframe.h"
#include "amqp/exchangedeclareokframe.h"
#include "amqp/heartbeatframe.h"
#include "amqp/queuedeclareokframe.h"
#include "broker.h"
#include <gtest/gtest.h>

namespace
{

using AmqpTest::Broker;

std::string text(const AMQP::Table &table, const char *name)
{
    return static_cast<const std::string &>(table.get(name));
}

TEST(Connection, Handshake)
{
    Broker broker;
    EXPECT_EQ(broker.dataCalls, (std::vector<size_t>{8})) << "the protocol header, once, from the constructor";
    EXPECT_EQ(broker.connection->state(), AMQP::state_protocol);
    broker.sent.erase(0, 8);
    AMQP::Table server;
    server["product"] = "scripted";
    broker.feed(AMQP::ConnectionStartFrame(0, 9, server, "PLAIN", "en_US"));
    EXPECT_EQ(text(broker.serverProperties, "product"), "scripted");
    EXPECT_EQ(broker.connection->state(), AMQP::state_handshake);

    auto startOk = broker.expect(10, 11).as<AMQP::ConnectionStartOKFrame>();
    EXPECT_EQ(startOk.mechanism(), "PLAIN");
    EXPECT_EQ(startOk.response(), std::string("\0guest\0secret", 13));
    EXPECT_EQ(startOk.locale(), "en_US");
    const AMQP::Table &client = startOk.properties();
    EXPECT_EQ(client.keys(), (std::vector<std::string>{"capabilities", "connection_name", "copyright", "information",
                                                       "platform", "product", "version"}));
    EXPECT_EQ(text(client, "version"), "Ostrevan 4.3.27");
    EXPECT_NE(text(client, "product").find("amqp_test"), std::string::npos) << "the program's path";
    EXPECT_EQ(text(client, "connection_name"), text(client, "product"));
    EXPECT_FALSE(text(client, "platform").empty());
    const AMQP::Table &capabilities = client.get("capabilities");
    EXPECT_EQ(capabilities.keys(), (std::vector<std::string>{"authentication_failure_close", "connection.blocked",
                                                             "consumer_cancel_notify"}));

    struct Case
    {
        uint16_t channelMax;
        uint32_t frameMax;
        uint16_t proposed, answer;
    };
    // the broker's limits go back unchanged, 0 included; the heartbeat is the handler's answer
    for (const Case &c : {Case{0, 0, 60, 0}, Case{2047, 131072, 60, 30}})
    {
        Broker tuned;
        tuned.heartbeatAnswer = c.answer;
        tuned.sent.erase(0, 8);
        tuned.feed(AMQP::ConnectionStartFrame(0, 9, AMQP::Table(), "PLAIN", "en_US"));
        tuned.expect(10, 11);
        tuned.feed(AMQP::ConnectionTuneFrame(c.channelMax, c.frameMax, c.proposed));
        auto tuneOk = tuned.expect(10, 31).as<AMQP::ConnectionTuneOKFrame>();
        EXPECT_EQ(tuneOk.channelMax(), c.channelMax);
        EXPECT_EQ(tuneOk.frameMax(), c.frameMax);
        EXPECT_EQ(tuneOk.heartbeat(), c.answer);
        EXPECT_EQ(tuned.expect(10, 40).as<AMQP::ConnectionOpenFrame>().vhost(), "/");
        EXPECT_EQ(tuned.ready, 0);
        tuned.feed(AMQP::ConnectionOpenOKFrame());
        EXPECT_EQ(tuned.ready, 1);
        EXPECT_EQ(tuned.connection->state(), AMQP::state_connected);
        EXPECT_EQ(tuned.connection->maxFrame(), c.frameMax);
    }
}

TEST(Connection, HandlerPropertiesAreKept)
{
    Broker broker;
    broker.onPropertiesHook = [](AMQP::Table &client) { client["product"] = "kestrom"; };
    broker.sent.erase(0, 8);
    broker.feed(AMQP::ConnectionStartFrame(0, 9, AMQP::Table(), "PLAIN", "en_US"));
    auto startOk = broker.expect(10, 11).as<AMQP::ConnectionStartOKFrame>();
    EXPECT_EQ(text(startOk.properties(), "product"), "kestrom");
    EXPECT_EQ(startOk.properties().keys().size(), 7u);
}

void startAndTune(Broker &broker)
{
    broker.sent.erase(0, 8);
    broker.feed(AMQP::ConnectionStartFrame(0, 9, AMQP::Table(), "PLAIN", "en_US"));
    broker.expect(10, 11);
    broker.feed(AMQP::ConnectionTuneFrame(0, 4096, 0));
    broker.expect(10, 31);
    broker.expect(10, 40);
}

TEST(Connection, OutputBeforeOpenOkWaitsInOrder)
{
    Broker broker;
    broker.sent.erase(0, 8);
    broker.feed(AMQP::ConnectionStartFrame(0, 9, AMQP::Table(), "PLAIN", "en_US"));
    broker.expect(10, 11);
    AMQP::Channel channel(broker.connection.get());
    EXPECT_EQ(channel.id(), 1);
    broker.feed(AMQP::ConnectionTuneFrame(0, 4096, 0));
    broker.expect(10, 31);
    broker.expect(10, 40);
    EXPECT_TRUE(broker.sent.empty()) << "channel.open waits for open-ok";
    // a frame sent from onReady joins the queue behind what already waits
    broker.onReadyHook = [&] { broker.connection->heartbeat(); };
    broker.feed(AMQP::ConnectionOpenOKFrame());
    broker.expect(20, 10, 1);
    EXPECT_EQ(broker.next().type, 8);
    EXPECT_TRUE(broker.sent.empty());
}

TEST(Connection, CloseDuringTheHandshake)
{
    Broker broker;
    startAndTune(broker);
    auto channel = std::make_unique<AMQP::Channel>(broker.connection.get());
    EXPECT_TRUE(broker.connection->close());
    EXPECT_FALSE(broker.connection->close()) << "a second close";
    EXPECT_FALSE(broker.connection->usable());
    EXPECT_TRUE(broker.sent.empty());
    // the queued channel.open leaves first; the channel's close waits behind it, the connection's behind both
    broker.feed(AMQP::ConnectionOpenOKFrame());
    broker.expect(20, 10, 1);
    EXPECT_TRUE(broker.sent.empty());
    broker.feed(AMQP::ChannelOpenOKFrame(1));
    broker.expect(20, 40, 1);
    EXPECT_TRUE(broker.sent.empty());
    broker.feed(AMQP::ChannelCloseOKFrame(1));
    auto close = broker.expect(10, 50).as<AMQP::ConnectionCloseFrame>();
    EXPECT_EQ(close.text(), "shutdown");
    EXPECT_EQ(close.replyCode(), 0);
    EXPECT_EQ(broker.connection->state(), AMQP::state_closing);
    broker.feed(AMQP::ConnectionCloseOKFrame());
    EXPECT_EQ(broker.closed, 1);
    EXPECT_EQ(broker.connection->state(), AMQP::state_closed);
    EXPECT_EQ(broker.feed(AMQP::HeartbeatFrame()), 0u) << "a closed connection parses nothing";
}

TEST(Connection, FrameLimits)
{
    Broker broker;
    broker.handshake(0, 4096);
    auto *impl = broker.connection->implementation();
    std::string payload(5000, 'x');
    EXPECT_FALSE(impl->send(AMQP::BodyFrame(1, payload.data(), 5000))) << "larger than the maximum frame";
    EXPECT_TRUE(impl->send(AMQP::BodyFrame(1, payload.data(), 4088)));
    broker.sent.clear();

    // a parse of six octets consumes nothing; a partial frame asks for all of it
    std::string heartbeat = AmqpTest::encode(AMQP::HeartbeatFrame());
    EXPECT_EQ(broker.feed(heartbeat.substr(0, 6)), 0u);
    EXPECT_EQ(broker.connection->expected(), 7u);
    std::string body = AmqpTest::encode(AMQP::BodyFrame(9, payload.data(), 100));
    EXPECT_EQ(broker.feed(body.substr(0, 50)), 0u);
    EXPECT_EQ(broker.connection->expected(), 108u);
    EXPECT_EQ(broker.feed(heartbeat + heartbeat + body.substr(0, 3)), 16u) << "every complete frame in one call";
    EXPECT_EQ(broker.heartbeats, 2);

    Broker unlimited;
    unlimited.handshake(0, 0);
    EXPECT_EQ(unlimited.connection->implementation()->maxPayload(), 4294967288u);
    EXPECT_TRUE(unlimited.connection->implementation()->send(AMQP::BodyFrame(1, payload.data(), 5000)));
}

TEST(Connection, ChannelNumbersAndLimits)
{
    Broker broker;
    broker.handshake(2);
    auto first = broker.openChannel();
    auto second = broker.openChannel();
    try
    {
        AMQP::Channel third(broker.connection.get());
        FAIL() << "a third channel";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "failed to open channel: max number of channels has been reached");
    }
    first.reset();
    broker.expect(20, 40, 1);
    broker.feed(AMQP::ChannelCloseOKFrame(1));
    EXPECT_EQ(broker.openChannel()->id(), 3) << "numbers go on upward";

    // the registry wraps from 65535 to 1 and refuses when every number is taken
    Broker full;
    full.handshake(0);
    auto *impl = full.connection->implementation();
    std::vector<std::shared_ptr<AMQP::ChannelImpl>> channels;
    for (int i = 1; i <= 65535; ++i)
    {
        channels.push_back(std::make_shared<AMQP::ChannelImpl>());
        ASSERT_TRUE(channels.back()->attach(impl));
        ASSERT_EQ(channels.back()->id(), i);
    }
    EXPECT_EQ(impl->add(std::make_shared<AMQP::ChannelImpl>()), 0) << "every number taken";
    impl->remove(channels[0].get());
    EXPECT_FALSE(impl->channel(1));
    auto late = std::make_shared<AMQP::ChannelImpl>();
    EXPECT_EQ(impl->add(late), 1) << "after 65535 comes 1";
    impl->remove(late.get());
}

TEST(Connection, ChannelOnAnUnusableConnection)
{
    Broker broker;
    broker.handshake();
    broker.connection->close();
    broker.expect(10, 50);
    try
    {
        AMQP::Channel channel(broker.connection.get());
        FAIL() << "opened";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "failed to open channel: connection is not active");
    }
}

TEST(Connection, BrokerClosesTheConnection)
{
    Broker broker;
    broker.handshake();
    auto channel = broker.openChannel();
    std::vector<std::string> results, channelErrors;
    channel->onError([&](const char *message) { channelErrors.emplace_back(message); });
    channel->declareQueue("a").onError([&](const char *message) { results.push_back(std::string("a:") + message); });
    channel->declareQueue("b").onError([&](const char *message) { results.push_back(std::string("b:") + message); });
    broker.expect(50, 10, 1);
    broker.feed(AMQP::ConnectionCloseFrame(320, "CONNECTION_FORCED - broker forced connection closure", 0, 0));
    broker.expect(10, 51);
    EXPECT_TRUE(broker.sent.empty());
    ASSERT_EQ(broker.errors.size(), 1u);
    EXPECT_EQ(broker.errors[0], "CONNECTION_FORCED - broker forced connection closure") << "the reply text alone";
    EXPECT_EQ(results, (std::vector<std::string>{"a:CONNECTION_FORCED - broker forced connection closure",
                                                 "b:Channel is in error state"}));
    EXPECT_EQ(channelErrors, (std::vector<std::string>{"CONNECTION_FORCED - broker forced connection closure"}));
    EXPECT_FALSE(channel->usable());
    EXPECT_FALSE(broker.connection->implementation()->channel(1)) << "the channel left the registry";
}

TEST(Connection, BrokerClosesAChannel)
{
    Broker broker;
    broker.handshake();
    auto channel = broker.openChannel();
    std::vector<std::string> results, channelErrors;
    channel->onError([&](const char *message) { channelErrors.emplace_back(message); });
    channel->declareExchange("x", AMQP::direct, AMQP::passive)
        .onError([&](const char *message) { results.push_back(std::string("x:") + message); });
    channel->declareQueue("q").onError([&](const char *message) { results.push_back(std::string("q:") + message); });
    broker.expect(40, 10, 1);
    const char *reply = "NOT_FOUND - no exchange 'x' in vhost '/'";
    broker.feed(AMQP::ChannelCloseFrame(1, 404, reply, 40, 10));
    broker.expect(20, 41, 1);
    EXPECT_TRUE(broker.sent.empty()) << "the waiting queue.declare is dropped";
    EXPECT_EQ(results, (std::vector<std::string>{std::string("x:") + reply, "q:Channel is in error state"}));
    EXPECT_EQ(channelErrors, (std::vector<std::string>{reply}));
    EXPECT_TRUE(broker.errors.empty()) << "the connection lives on";

    channelErrors.clear();
    channel->onError([&](const char *message) { channelErrors.emplace_back(message); });
    EXPECT_EQ(channelErrors, (std::vector<std::string>{"Channel is in an error state, but the connection is valid"}));

    // a close for a number nobody holds is still answered
    broker.feed(AMQP::ChannelCloseFrame(77, 404, "gone", 0, 0));
    broker.expect(20, 41, 77);
    EXPECT_TRUE(broker.errors.empty());
}

TEST(Connection, FailAndReports)
{
    Broker broker;
    broker.handshake();
    auto channel = broker.openChannel();
    std::string failed;
    channel->declareQueue("q").onError([&](const char *message) { failed = message; });
    broker.feed(AMQP::ConnectionBlockFrame("low on memory"));
    broker.feed(AMQP::ConnectionUnblockFrame());
    EXPECT_EQ(broker.blocked, (std::vector<std::string>{"low on memory"}));
    EXPECT_EQ(broker.unblocked, 1);
    EXPECT_TRUE(broker.connection->fail("connection lost"));
    EXPECT_EQ(failed, "connection lost");
    EXPECT_TRUE(broker.errors.empty()) << "fail reports to the channels only";
    EXPECT_FALSE(broker.connection->fail("again"));
    EXPECT_FALSE(broker.connection->close());
    EXPECT_FALSE(broker.connection->heartbeat());
}

// Every callback may destroy the connection: the operation that called it stops without touching it.
TEST(Connection, DestroyedFromItsOwnCallbacks)
{
    struct Case
    {
        const char *what;
        std::function<void(Broker &)> arrange; // installs the hook that destroys the connection
        std::function<void(Broker &)> act;
    };
    const Case cases[] = {
        {"onProperties", [&](Broker &b) { b.onPropertiesHook = [&b](AMQP::Table &) { b.connection.reset(); }; },
         [](Broker &b)
         {
             b.sent.erase(0, 8);
             b.feed(AMQP::ConnectionStartFrame(0, 9, AMQP::Table(), "PLAIN", "en_US"));
             EXPECT_TRUE(b.sent.empty());
         }},
        {"onReady with queued frames", [&](Broker &b) { b.onReadyHook = [&b] { b.connection.reset(); }; },
         [](Broker &b)
         {
             b.sent.erase(0, 8);
             b.feed(AMQP::ConnectionStartFrame(0, 9, AMQP::Table(), "PLAIN", "en_US"));
             b.feed(AMQP::ConnectionTuneFrame(0, 4096, 0));
             AMQP::Channel channel(b.connection.get());
             b.feed(AMQP::ConnectionOpenOKFrame());
             EXPECT_FALSE(b.connection);
         }},
        {"onError of a broker close", [&](Broker &b) { b.onErrorHook = [&b](const char *) { b.connection.reset(); }; },
         [](Broker &b)
         {
             b.handshake();
             auto channel = b.openChannel();
             channel->declareQueue("q");
             b.feed(AMQP::ConnectionCloseFrame(320, "forced", 0, 0));
             EXPECT_FALSE(b.connection);
         }},
        {"a result's success callback, with frames behind it", [](Broker &) {},
         [](Broker &b)
         {
             b.handshake();
             auto channel = b.openChannel();
             channel->declareQueue("q").onSuccess([&b] { b.connection.reset(); });
             channel->declareQueue("r");
             b.feed(AmqpTest::encode(AMQP::QueueDeclareOKFrame(1, "q", 0, 0)) +
                    AmqpTest::encode(AMQP::QueueDeclareOKFrame(1, "r", 0, 0)));
             EXPECT_FALSE(b.connection);
             EXPECT_FALSE(channel->usable());
             EXPECT_FALSE(channel->declareQueue("s")) << "a detached channel sends nothing";
         }},
        {"a channel's error callback during the connection's error report", [](Broker &) {},
         [](Broker &b)
         {
             b.handshake();
             auto first = b.openChannel();
             auto second = b.openChannel();
             first->onError([&b](const char *) { b.connection.reset(); });
             second->onError([&b](const char *) { b.connection.reset(); });
             b.feed(AMQP::ConnectionCloseFrame(320, "forced", 0, 0));
             EXPECT_FALSE(b.connection);
         }},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        Broker broker;
        c.arrange(broker);
        c.act(broker);
    }
}

TEST(Connection, DestroyedWithChannelsOpen)
{
    Broker broker;
    broker.handshake();
    auto channel = broker.openChannel();
    bool finalized = false, answered = false;
    channel->declareQueue("q")
        .onFinalize([&] { finalized = true; })
        .onSuccess([&] { answered = true; })
        .onError([&](const char *) { answered = true; });
    broker.connection.reset();
    channel.reset();
    EXPECT_TRUE(finalized) << "the unanswered result is released";
    EXPECT_FALSE(answered);
}

} // namespace
