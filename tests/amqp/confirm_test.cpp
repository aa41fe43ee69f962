// Publisher confirms and throttling against the scripted broker: limits, multiple and negative
// acknowledgements, closing after the last answer, channel errors, and wrappers destroyed from inside
// their own callbacks.
#include "amqp/amqp.h"
#include "amqp/basicackframe.h"
#include "amqp/basicnackframe.h"
#include "amqp/channelcloseframe.h"
#include "amqp/channelcloseokframe.h"
#include "amqp/confirmselectokframe.h"
#include "broker.h"
#include <gtest/gtest.h>

namespace
{

using AmqpTest::Broker;
using Publisher = AMQP::Reliable<AMQP::Throttle>;

struct Confirms : ::testing::Test
{
    Broker broker;
    std::unique_ptr<AMQP::Channel> channel;
    std::unique_ptr<Publisher> publisher;
    std::vector<std::string> log;

    void start(size_t limit)
    {
        broker.handshake(0, 4096);
        channel = broker.openChannel();
        publisher = std::make_unique<Publisher>(*channel, limit);
        publisher->onError([this](const char *message) { log.push_back(std::string("publisher error: ") + message); });
        broker.expect(85, 10, 1);
        broker.feed(AMQP::ConfirmSelectOKFrame(1));
    }
    /// Publishes a message whose body is its name and logs what becomes of it.
    AMQP::DeferredPublish &publish(const std::string &name)
    {
        return publisher->publish("", "queue", name)
            .onAck([this, name] { log.push_back(name + " ack"); })
            .onNack([this, name] { log.push_back(name + " nack"); })
            .onLost([this, name] { log.push_back(name + " lost"); })
            .onError([this, name](const char *message) { log.push_back(name + " error " + message); });
    }
    /// The bodies of the messages the client sent since the last call, checking the frame order.
    std::vector<std::string> published()
    {
        std::vector<std::string> bodies;
        while (!broker.sent.empty())
        {
            EXPECT_TRUE(broker.next().is(60, 40));
            EXPECT_EQ(broker.next().type, 2);
            bodies.push_back(broker.next().payload);
        }
        return bodies;
    }
    void ack(uint64_t tag, bool multiple) { broker.feed(AMQP::BasicAckFrame(1, tag, multiple)); }
};

using Strings = std::vector<std::string>;

TEST_F(Confirms, LimitOfOneHoldsTheSecondMessage)
{
    start(1);
    publish("m1");
    publish("m2");
    EXPECT_EQ(published(), Strings{"m1"});
    EXPECT_EQ(publisher->unacknowledged(), 2u);
    ack(1, false);
    EXPECT_EQ(published(), Strings{"m2"}) << "publish, header and body of the held message together";
    ack(2, false);
    EXPECT_EQ(log, (Strings{"m1 ack", "m2 ack"}));
    EXPECT_EQ(publisher->unacknowledged(), 0u);
}

TEST_F(Confirms, LimitOfZeroHoldsEverythingUntilFlushed)
{
    start(0);
    publish("m1");
    publish("m2");
    EXPECT_TRUE(broker.sent.empty());
    EXPECT_EQ(publisher->Throttle::unacknowledged(), 2u);
    EXPECT_EQ(publisher->flush(1), 1u);
    EXPECT_EQ(published(), Strings{"m1"});
    EXPECT_EQ(publisher->flush(0), 1u);
    EXPECT_EQ(published(), Strings{"m2"});
}

TEST_F(Confirms, MultipleAcknowledgementReleasesHeldMessages)
{
    start(4);
    for (int i = 1; i <= 8; ++i)
        publish("m" + std::to_string(i));
    EXPECT_EQ(published(), (Strings{"m1", "m2", "m3", "m4"}));
    ack(2, true);
    EXPECT_EQ(published(), (Strings{"m5", "m6"}));
    log.clear();
    ack(5, true); // open: 3, 4, 5, 6
    EXPECT_EQ(log, (Strings{"m3 ack", "m4 ack", "m5 ack"}));
    EXPECT_EQ(published(), (Strings{"m7", "m8"})) << "up to the limit again: 6, 7, 8 open";
    EXPECT_EQ(publisher->unacknowledged(), 3u);
}

TEST_F(Confirms, NackThenLost)
{
    start(10);
    publish("m1");
    publish("m2");
    publish("m3");
    published();
    broker.feed(AMQP::BasicNackFrame(1, 2, false, false));
    EXPECT_EQ(log, (Strings{"m2 nack", "m2 lost"}));
    ack(3, true);
    EXPECT_EQ(log, (Strings{"m2 nack", "m2 lost", "m1 ack", "m3 ack"}));
}

TEST_F(Confirms, CloseWaitsForTheLastAnswer)
{
    start(10);
    publish("m1");
    publish("m2");
    published();
    bool closed = false;
    publisher->close().onSuccess([&] { closed = true; });
    publish("m3");
    EXPECT_EQ(log, (Strings{"m3 lost", "m3 error Frame could not be sent"})) << "no publishing after close";
    EXPECT_TRUE(broker.sent.empty());
    ack(1, false);
    EXPECT_TRUE(broker.sent.empty()) << "one message still unanswered";
    ack(2, false);
    broker.expect(20, 40, 1);
    EXPECT_FALSE(closed);
    broker.feed(AMQP::ChannelCloseOKFrame(1));
    EXPECT_TRUE(closed);

    log.clear();
    publisher->onError([this](const char *message) { log.emplace_back(message); });
    EXPECT_EQ(log, (Strings{"Channel is no longer usable"}));
}

TEST_F(Confirms, ChannelErrorLosesTheWaitingMessagesInOrder)
{
    start(2);
    publish("m1");
    publish("m2");
    publish("m3"); // held
    published();
    broker.feed(AMQP::ChannelCloseFrame(1, 404, "NOT_FOUND - no exchange", 60, 40));
    EXPECT_EQ(log,
              (Strings{"m1 lost", "m1 error NOT_FOUND - no exchange", "m2 lost", "m2 error NOT_FOUND - no exchange",
                       "m3 lost", "m3 error NOT_FOUND - no exchange", "publisher error: NOT_FOUND - no exchange"}));
    EXPECT_EQ(publisher->unacknowledged(), 0u);
    EXPECT_EQ(publisher->Throttle::unacknowledged(), 0u);
    broker.expect(20, 41, 1);
    EXPECT_TRUE(broker.sent.empty()) << "the held message never leaves";
}

TEST_F(Confirms, ConfirmsNeedAUsableChannel)
{
    broker.handshake();
    channel = broker.openChannel();
    channel->close();
    try
    {
        AMQP::Tagger tagger(*channel);
        FAIL() << "constructed";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "could not enable publisher confirms");
    }
}

TEST_F(Confirms, DestroyedFromItsOwnCallbacks)
{
    struct Case
    {
        const char *what;
        std::function<void(Confirms &)> run;
    };
    const Case cases[] = {
        {"the publisher in the first ack of a multiple ack",
         [](Confirms &t)
         {
             t.publish("m1").onAck([&t] { t.publisher.reset(); });
             t.publish("m2");
             t.ack(2, true);
             EXPECT_TRUE(t.log.empty());
         }},
        {"the publisher in a lost callback of a channel error",
         [](Confirms &t)
         {
             t.publish("m1").onLost([&t] { t.publisher.reset(); });
             t.publish("m2");
             t.broker.feed(AMQP::ChannelCloseFrame(1, 406, "PRECONDITION_FAILED", 0, 0));
             EXPECT_TRUE(t.log.empty());
         }},
        {"the publisher in its error callback",
         [](Confirms &t)
         {
             t.publish("m1");
             t.publisher->onError([&t](const char *) { t.publisher.reset(); });
             t.broker.feed(AMQP::ChannelCloseFrame(1, 406, "PRECONDITION_FAILED", 0, 0));
             EXPECT_FALSE(t.publisher);
         }},
        {"the publisher in a nack callback",
         [](Confirms &t)
         {
             t.publish("m1").onNack([&t] { t.publisher.reset(); });
             t.broker.feed(AMQP::BasicNackFrame(1, 1, false, false));
             EXPECT_TRUE(t.log.empty()) << "no lost callback after the wrapper is gone";
         }},
        {"the connection and channel in an ack callback, with held messages",
         [](Confirms &t)
         {
             t.publish("m1").onAck(
                 [&t]
                 {
                     t.channel.reset();
                     t.broker.connection.reset();
                 });
             t.publish("m2");
             t.publish("m3");
             t.ack(1, false);
             EXPECT_FALSE(t.broker.connection);
         }},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        struct Run : Confirms
        {
            void TestBody() override {}
        } run;
        run.start(2);
        c.run(run);
    }
}

} // namespace
