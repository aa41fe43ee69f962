// Channels and their results against the scripted broker: request order, held frames, publishing,
// closing, result callbacks, message reception and the limits on received bodies.
#include "amqp/amqp.h"
#include "amqp/basicackframe.h"
#include "amqp/basiccancelframe.h"
#include "amqp/basiccancelokframe.h"
#include "amqp/basicconsumeframe.h"
#include "amqp/basicconsumeokframe.h"
#include "amqp/basicdeliverframe.h"
#include "amqp/basicgetemptyframe.h"
#include "amqp/basicgetokframe.h"
#include "amqp/basicheaderframe.h"
#include "amqp/basicnackframe.h"
#include "amqp/basicpublishframe.h"
#include "amqp/basicrejectframe.h"
#include "amqp/basicreturnframe.h"
#include "amqp/bodyframe.h"
#include "amqp/channelcloseframe.h"
#include "amqp/channelcloseokframe.h"
#include "amqp/channelopenokframe.h"
#include "amqp/exchangedeclareframe.h"
#include "amqp/queuedeclareframe.h"
#include "amqp/queuedeclareokframe.h"
#include "amqp/queuepurgeokframe.h"
#include "broker.h"
#include <gtest/gtest.h>

// The allocation-failure case asks for more memory than exists; the sanitizer must then return null as
// the C library does instead of aborting.
extern "C" const char *__asan_default_options()
{
    // The sanitizer's runtime looks this function up by its exact C name at start-up; in a build
    // without the sanitizer it has no effect.
    return "allocator_may_return_null=1";
}

namespace
{

using AmqpTest::Broker;
using AmqpTest::encode;

/// A connection after its handshake with one open channel whose errors are logged.
struct Session
{
    Broker broker;
    // Declared after the broker and therefore destroyed before it, while the connection still
    // exists.
    std::unique_ptr<AMQP::Channel> channel;
    std::vector<std::string> log;

    Session()
    {
        // The small frame maximum makes bodies split early: 4096 less 8 octets of framing leaves
        // 4088 for the body. This channel gets number 1, the number that the frames written out by
        // hand in the tests carry.
        broker.handshake(0, 4096);
        channel = broker.openChannel();
        // The prefix tells the channel's own error callback apart from the callbacks of single
        // results, which write to the same log.
        channel->onError([this](const char *message) { log.push_back(std::string("channel error: ") + message); });
    }
    /// The content header and body frames of a message the broker sends.
    static std::string content(uint16_t channel, const std::vector<std::string> &parts, const AMQP::MetaData &meta = {})
    {
        // The header announces the sum of all parts: {"one", "two"} gives a size of 6 and two body
        // frames. Without parts it announces 0 and no body frame follows.
        uint64_t size = 0;
        for (const auto &part : parts)
            size += part.size();
        std::string result = encode(AMQP::BasicHeaderFrame(channel, meta, size));
        for (const auto &part : parts)
            result += encode(AMQP::BodyFrame(channel, part.data(), static_cast<uint32_t>(part.size())));
        return result;
    }
};

// Deriving from Session gives each test its own connected channel with direct access to the
// members, while table-driven tests can still create a further Session for every row.
struct Channel : ::testing::Test, Session
{
};

// Four requests are made at once, but only the first declaration leaves. Its answer releases the
// publish and the second declaration, and the answer to that one releases the bind.
TEST_F(Channel, SynchronousRequestsLeaveOneAtATime)
{
    // The typed callback set next takes the place of this plain one, so its text is missing from
    // the expected log.
    channel->declareQueue("first")
        .onSuccess([this] { log.push_back("plain callback of the typed result"); })
        .onSuccess(
            [this](const std::string &name, uint32_t messages, uint32_t consumers)
            {
                log.push_back(name + " " + std::to_string(messages) + " " + std::to_string(consumers));
                // what waited behind this answer left before the callback ran, up to the next synchronous request
                EXPECT_TRUE(broker.next().is(60, 40)) << "publish";
                EXPECT_EQ(broker.next().type, 2) << "content header";
                EXPECT_EQ(broker.next().type, 3) << "body";
                // Reading the frames inside the callback proves the order: had they been sent only
                // after it returned, next() would find nothing here.
                EXPECT_EQ(broker.expect(50, 10, 1).as<AMQP::QueueDeclareFrame>().name(), "second");
            });
    channel->publish("", "first", "hello", 5);
    channel->declareQueue("second").onSuccess([this] { log.push_back("plain callback"); });
    channel->bindQueue("ex", "second", "key");
    EXPECT_EQ(broker.expect(50, 10, 1).as<AMQP::QueueDeclareFrame>().name(), "first");
    // The publish needs no answer itself, yet it waits too; otherwise it would overtake requests
    // made before it.
    EXPECT_TRUE(broker.sent.empty()) << "the rest waits for declare-ok";
    broker.feed(AMQP::QueueDeclareOKFrame(1, "first", 3, 1));
    EXPECT_TRUE(broker.sent.empty()) << "the bind waits for the second declare-ok";
    broker.feed(AMQP::QueueDeclareOKFrame(1, "second", 0, 0));
    broker.expect(50, 20, 1);
    // The first entry is the name, message count and consumer count from the declare-ok.
    EXPECT_EQ(log, (std::vector<std::string>{"first 3 1", "plain callback"}));
}

// A frame of at most 4096 octets has 7 for its header and 1 for its end, so each body frame
// carries up to 4088. For 10000 octets that makes 4088 + 4088 + 1824.
TEST_F(Channel, PublishCutsTheBodyAtTheFrameMaximum)
{
    struct Case
    {
        size_t size;
        std::vector<uint32_t> bodies;
    };
    // The edges matter here: an empty body sends no body frame at all, and exactly 4088 octets
    // send one frame and no empty one behind it.
    for (const Case &c : {Case{0, {}}, Case{10000, {4088, 4088, 1824}}, Case{4088, {4088}}})
    {
        std::string body(c.size, 'b');
        AMQP::Envelope envelope(body.data(), body.size());
        envelope.setContentType("text/plain");
        EXPECT_TRUE(channel->publish("exchange", "key", envelope, AMQP::mandatory));
        auto publish = broker.expect(60, 40, 1).as<AMQP::BasicPublishFrame>();
        EXPECT_EQ(publish.exchange(), "exchange");
        EXPECT_TRUE(publish.mandatory());
        auto header = broker.next();
        EXPECT_EQ(header.type, 2);
        // The content header states the size of the whole body, not that of the first piece.
        EXPECT_EQ(header.as<AMQP::BasicHeaderFrame>().bodySize(), c.size);
        for (uint32_t size : c.bodies)
        {
            auto frame = broker.next();
            EXPECT_EQ(frame.type, 3);
            EXPECT_EQ(frame.payload.size(), size);
        }
        EXPECT_TRUE(broker.sent.empty()) << c.size;
    }
}

// Five calls in a row without a word from the broker: each must already be in the sent buffer, in
// the order of the calls.
TEST_F(Channel, AcknowledgementsNeverWait)
{
    channel->ack(7, AMQP::multiple);
    // A basic.reject frame cannot cover several deliveries, so this call with the multiple flag
    // goes out as basic.nack, method 120.
    channel->reject(8, AMQP::multiple | AMQP::requeue);
    channel->reject(9, AMQP::requeue);
    // The protocol has an answer for recover, but the acknowledgement after it leaves without
    // waiting for one.
    channel->recover(AMQP::requeue);
    channel->ack(10);
    auto ack = broker.expect(60, 80, 1).as<AMQP::BasicAckFrame>();
    EXPECT_EQ(ack.deliveryTag(), 7u);
    EXPECT_TRUE(ack.multiple());
    auto nack = broker.expect(60, 120, 1).as<AMQP::BasicNackFrame>();
    EXPECT_TRUE(nack.multiple() && nack.requeue());
    auto reject = broker.expect(60, 90, 1).as<AMQP::BasicRejectFrame>();
    EXPECT_EQ(reject.deliveryTag(), 9);
    EXPECT_TRUE(reject.requeue());
    broker.expect(60, 110, 1);
    broker.expect(60, 80, 1);
}

// The close queues up behind the declaration like any other request, and whatever is asked for
// after the close is refused.
TEST_F(Channel, CloseWhileARequestIsOutstanding)
{
    channel->declareQueue("q").onSuccess([this] { log.push_back("declared"); });
    channel->close().onSuccess([this] { log.push_back("closed"); });
    // This request fails, but its callback hears of it only once the close is confirmed, so it is
    // last in the log.
    channel->purgeQueue("q").onError([this](const char *message) { log.push_back(message); });
    // The channel stops being usable as soon as close is called, although the close frame itself
    // has not left yet.
    EXPECT_FALSE(channel->usable());
    broker.expect(50, 10, 1);
    EXPECT_TRUE(broker.sent.empty());
    broker.feed(AMQP::QueueDeclareOKFrame(1, "q", 0, 0));
    broker.expect(20, 40, 1);
    EXPECT_TRUE(broker.sent.empty()) << "the purge after close is never sent";
    broker.feed(AMQP::ChannelCloseOKFrame(1));
    // There is no "channel error" entry: a close that this side asked for does not reach the
    // channel's error callback.
    EXPECT_EQ(log, (std::vector<std::string>{"declared", "closed", "Channel has been closed"}));

    log.clear();
    // Setting an error callback on a closed channel calls it at once, before onError returns.
    channel->onError([this](const char *message) { log.emplace_back(message); });
    EXPECT_EQ(log, (std::vector<std::string>{"Channel is in an error state, but the connection is valid"}));
}

// The close is requested before the broker has confirmed the open. It must wait for the open-ok,
// and the ready callback still runs.
TEST_F(Channel, CloseBeforeOpenOk)
{
    AMQP::Channel second(broker.connection.get());
    bool ready = false, closed = false;
    second.onReady([&] { ready = true; });
    second.close().onSuccess([&] { closed = true; });
    // The fixture already holds channel 1, so this one is number 2.
    broker.expect(20, 10, 2);
    EXPECT_TRUE(broker.sent.empty());
    broker.feed(AMQP::ChannelOpenOKFrame(2));
    EXPECT_TRUE(ready);
    broker.expect(20, 40, 2);
    // Between the close frame and the broker's close-ok the channel counts as closing, not as
    // closed.
    EXPECT_EQ(second.implementation()->state(), AMQP::ChannelImpl::State::closing);
    broker.feed(AMQP::ChannelCloseOKFrame(2));
    EXPECT_TRUE(closed);
}

TEST_F(Channel, ResultCallbacks)
{
    // a result whose frame could not be sent is failed from the start
    broker.feed(AMQP::ChannelCloseFrame(1, 406, "PRECONDITION_FAILED", 0, 0));
    // Takes the client's reply to the close off the buffer, so that openChannel finds its own
    // frame next.
    broker.next();
    auto &failed = channel->declareQueue("q");
    EXPECT_FALSE(failed);
    int calls = 0;
    failed.onError(
        [&](const char *message)
        {
            EXPECT_STREQ(message, "Frame could not be sent");
            ++calls;
        });
    EXPECT_EQ(calls, 1) << "before onError returned";
    failed.onError([&](const char *) { ++calls; });
    EXPECT_EQ(calls, 2) << "a second callback is called as well";

    // The new channel is number 2; the number of the channel that the broker closed is not handed
    // out again here.
    auto other = broker.openChannel();
    std::vector<std::string> seen;
    other->purgeQueue("q").onSuccess([&] { seen.push_back("plain"); });
    other->purgeQueue("q").onSuccess([&](uint32_t count) { seen.push_back(std::to_string(count)); });
    broker.feed(AMQP::QueuePurgeOKFrame(2, 4));
    // Each answer goes to the oldest request still open. The first result has a plain callback, so
    // its count of 4 is dropped, and the second passes on 5.
    broker.feed(AMQP::QueuePurgeOKFrame(2, 5));
    EXPECT_EQ(seen, (std::vector<std::string>{"plain", "5"}));
}

// Every case destroys an object from inside a callback while the connection is still parsing
// further up the call stack. Cases without a check of their own pass by running through without a
// crash.
TEST_F(Channel, DestroyedFromItsOwnCallbacks)
{
    struct Case
    {
        const char *what;
        std::function<void(Session &)> run;
    };
    const Case cases[] = {
        {"success callback with a result behind it",
         [](Session &f)
         {
             // The capture is the session by reference, so the lambda releases the very channel
             // whose answer is being handled.
             f.channel->declareQueue("a").onSuccess([&f] { f.channel.reset(); });
             f.channel->declareQueue("b").onSuccess([&f] { f.log.push_back("b answered"); });
             // Both answers come in one feed, so the second is parsed after the channel object is
             // gone.
             f.broker.feed(encode(AMQP::QueueDeclareOKFrame(1, "a", 0, 0)) +
                           encode(AMQP::QueueDeclareOKFrame(1, "b", 0, 0)));
             EXPECT_EQ(f.log, (std::vector<std::string>{"b answered"})) << "the channel's implementation answers on";
         }},
        {"error callback of the broker's close",
         [](Session &f)
         {
             f.channel->onError([&f](const char *) { f.channel.reset(); });
             f.channel->declareQueue("a");
             // The second declaration is still waiting behind the first when the close arrives, so
             // both results are open at that moment.
             f.channel->declareQueue("b");
             f.broker.feed(AMQP::ChannelCloseFrame(1, 404, "NOT_FOUND", 50, 10));
         }},
        {"message callback in the middle of a multi-frame body",
         [](Session &f)
         {
             f.channel->consume("q", "tag")
                 .onMessage(
                     [&f](const AMQP::Message &message, uint64_t, bool)
                     {
                         // The text is copied before the reset, so the log does not depend on the
                         // message outliving the channel.
                         f.log.emplace_back(message.body(), message.bodySize());
                         f.channel.reset();
                     });
             f.broker.feed(AMQP::BasicConsumeOKFrame(1, "tag"));
             // Two deliveries in one feed: the first has its six octets spread over two body
             // frames, and the second is parsed after the channel was released.
             f.broker.feed(encode(AMQP::BasicDeliverFrame(1, "tag", 1, false, "", "q")) + content(1, {"one", "two"}) +
                           encode(AMQP::BasicDeliverFrame(1, "tag", 2, false, "", "q")) + content(1, {"x"}));
             // deliveries already on their way still arrive until the broker confirms the close
             EXPECT_EQ(f.log, (std::vector<std::string>{"onetwo", "x"}));
         }},
        {"ready callback",
         [](Session &f)
         {
             auto second = std::make_unique<AMQP::Channel>(f.broker.connection.get());
             // The callback captures the owning pointer itself, so the channel is released while
             // its ready callback is still running.
             second->onReady([&second] { second.reset(); });
             f.broker.feed(AMQP::ChannelOpenOKFrame(2));
             EXPECT_FALSE(second);
         }},
        {"the connection from a consumer's message callback",
         [](Session &f)
         {
             // The harshest case: the connection disappears while its own parse call is running.
             // The session's channel then outlives the connection and is destroyed afterwards.
             f.channel->consume("q", "tag")
                 .onMessage([&f](const AMQP::Message &, uint64_t, bool) { f.broker.connection.reset(); });
             f.broker.feed(AMQP::BasicConsumeOKFrame(1, "tag"));
             f.broker.feed(encode(AMQP::BasicDeliverFrame(1, "tag", 1, false, "", "q")) + content(1, {"one", "two"}));
             EXPECT_FALSE(f.broker.connection);
         }},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh session for every row, because each row leaves its channel or connection
        // destroyed.
        Session session;
        c.run(session);
    }
}

// A result's own callback that fails the whole connection: every result and the channel's error callback
// still hear exactly once, the result that is being answered not at all a second time.
TEST_F(Channel, AConnectionFailedFromACallbackAnswersEachResultOnce)
{
    struct Case
    {
        const char *what;
        bool success; // whether the broker answers the first request or closes the channel
        std::vector<std::string> log;
    };
    // In the first row "a" has already succeeded, so failing the connection reaches only "b" and
    // the channel, both with "gone". In the second the channel has already failed with NOT_FOUND
    // when the callback fails the connection, so "gone" appears nowhere and "b" gets the channel's
    // own text.
    const Case cases[] = {
        {"from a success callback", true, {"a: success", "b: gone", "channel error: gone"}},
        {"from an error callback", false, {"a: NOT_FOUND", "b: Channel is in error state", "channel error: NOT_FOUND"}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        Session f;
        // Fails the whole connection from this side, as opposed to the broker closing one channel.
        auto fail = [&f] { f.broker.connection->fail("gone"); };
        f.channel->declareQueue("a")
            .onSuccess(
                [&]
                {
                    f.log.emplace_back("a: success");
                    fail();
                })
            .onError(
                [&](const char *message)
                {
                    f.log.push_back(std::string("a: ") + message);
                    fail();
                });
        // Never answered by the broker in either row, so it can only end through its error
        // callback.
        f.channel->declareQueue("b")
            .onSuccess([&] { f.log.emplace_back("b: success"); })
            .onError([&](const char *message) { f.log.push_back(std::string("b: ") + message); });
        if (c.success)
            f.broker.feed(AMQP::QueueDeclareOKFrame(1, "a", 0, 0));
        else
            f.broker.feed(AMQP::ChannelCloseFrame(1, 404, "NOT_FOUND", 50, 10));
        EXPECT_EQ(f.log, c.log);
    }
}

// Follows one consumer from its start to its cancellation and records the order in which the
// callbacks run for each delivery.
TEST_F(Channel, Consuming)
{
    std::vector<std::string> events;
    // The empty tag leaves the choice to the broker. Deliveries are matched by the tag that comes
    // back in the consume-ok.
    auto &consumer = channel->consume("q", "", AMQP::noack);
    consumer.onSuccess([&](const std::string &tag) { events.push_back("consuming " + tag); })
        .onSize([&](uint64_t size) { events.push_back("size " + std::to_string(size)); })
        .onHeaders([&](const AMQP::MetaData &meta) { events.push_back("type " + meta.contentType()); })
        .onData([&](const char *data, size_t size) { events.push_back("data " + std::string(data, size)); })
        .onMessage(
            [&](const AMQP::Message &message, uint64_t tag, bool redelivered)
            {
                events.push_back("message " + std::to_string(tag) + (redelivered ? " again " : " ") +
                                 message.exchange() + "/" + message.routingkey() + " " +
                                 std::string(message.body(), message.bodySize()) + " " + message.contentType());
            })
        .onComplete([&](uint64_t tag, bool) { events.push_back("complete " + std::to_string(tag)); })
        .onCancelled([&](const std::string &tag) { events.push_back("cancelled " + tag); });
    auto consume = broker.expect(60, 20, 1).as<AMQP::BasicConsumeFrame>();
    EXPECT_EQ(consume.consumerTag(), "");
    EXPECT_TRUE(consume.noAck());
    broker.feed(AMQP::BasicConsumeOKFrame(1, "amq.ctag-1"));

    AMQP::MetaData meta;
    meta.setContentType("text/plain");
    // An empty message still reports its size, headers, message and completion, but no data. Its
    // log entry has two blanks in a row because the empty body stands between them.
    broker.feed(encode(AMQP::BasicDeliverFrame(1, "amq.ctag-1", 1, false, "ex", "rk")) + content(1, {}, meta));
    // A delivery for an unknown tag is skipped together with its header and body.
    broker.feed(encode(AMQP::BasicDeliverFrame(1, "unknown", 2, false, "ex", "rk")) + content(1, {"lost"}));
    // The data callback runs once per body frame with "ab", "cd" and "ef", while the message
    // callback runs once with the joined "abcdef".
    broker.feed(encode(AMQP::BasicDeliverFrame(1, "amq.ctag-1", 3, true, "ex", "rk")) +
                content(1, {"ab", "cd", "ef"}, meta));
    broker.feed(AMQP::BasicCancelFrame(1, "amq.ctag-1", false));
    // The broker has cancelled the consumer, so its tag is unknown now and this delivery leaves no
    // trace in the events.
    broker.feed(encode(AMQP::BasicDeliverFrame(1, "amq.ctag-1", 4, false, "ex", "rk")) + content(1, {"late"}));
    EXPECT_EQ(events, (std::vector<std::string>{
                          "consuming amq.ctag-1", "size 0", "type text/plain", "message 1 ex/rk  text/plain",
                          "complete 1", "size 6", "type text/plain", "data ab", "data cd", "data ef",
                          "message 3 again ex/rk abcdef text/plain", "complete 3", "cancelled amq.ctag-1"}));
    // Neither of the skipped deliveries counts as an error of the connection or the channel.
    EXPECT_TRUE(broker.errors.empty());
    EXPECT_TRUE(log.empty());
}

// Once the cancel-ok has arrived, a further delivery for that tag no longer reaches the message
// callback.
TEST_F(Channel, CancelFromThisSide)
{
    int messages = 0;
    std::string cancelled;
    channel->consume("q", "tag").onMessage([&](const AMQP::Message &, uint64_t, bool) { ++messages; });
    broker.feed(AMQP::BasicConsumeOKFrame(1, "tag"));
    // The result passes on the cancelled tag as the broker confirmed it.
    channel->cancel("tag").onSuccess([&](const std::string &tag) { cancelled = tag; });
    broker.feed(AMQP::BasicCancelOKFrame(1, "tag"));
    EXPECT_EQ(cancelled, "tag");
    broker.feed(encode(AMQP::BasicDeliverFrame(1, "tag", 1, false, "", "q")) + content(1, {"x"}));
    EXPECT_EQ(messages, 0);
}

// Two fetches are answered in the order they were made, the first by an empty queue and the second
// by a message.
TEST_F(Channel, Fetching)
{
    std::vector<std::string> events;
    // An empty queue reports a count of 0 and then onEmpty; the plain success callback is not
    // called.
    channel->get("q")
        .onCount([&](uint32_t count) { events.push_back("count " + std::to_string(count)); })
        .onEmpty([&] { events.push_back("empty"); })
        .onSuccess([&] { events.push_back("plain success"); });
    channel->get("q", AMQP::noack)
        .onCount([&](uint32_t count) { events.push_back("count " + std::to_string(count)); })
        .onMessage([&](const AMQP::Message &message, uint64_t tag, bool)
                   { events.push_back(std::to_string(tag) + " " + std::string(message.body(), message.bodySize())); });
    broker.feed(AMQP::BasicGetEmptyFrame(1));
    // The last argument, 41, is the number of messages left in the queue. It is reported before
    // the message with delivery tag 9.
    broker.feed(encode(AMQP::BasicGetOKFrame(1, 9, false, "", "q", 41)) + content(1, {"fetched"}));
    EXPECT_EQ(events, (std::vector<std::string>{"count 0", "empty", "count 41", "9 fetched"}));
}

// A return is reported in three steps: code and text as soon as the return frame arrives, then the
// whole message, then completion.
TEST_F(Channel, ReturnedMessages)
{
    std::vector<std::string> events;
    channel->recall()
        .onReturned([&](int16_t code, const std::string &text) { events.push_back(std::to_string(code) + " " + text); })
        .onBounced(
            [&](const AMQP::Message &message, int16_t code, const std::string &)
            {
                events.push_back(std::to_string(code) + " bounced " + message.routingkey() + " " +
                                 std::string(message.body(), message.bodySize()));
            })
        .onComplete([&] { events.push_back("complete"); });
    broker.feed(encode(AMQP::BasicReturnFrame(1, 312, "NO_ROUTE", "ex", "nowhere")) + content(1, {"body"}));
    EXPECT_EQ(events, (std::vector<std::string>{"312 NO_ROUTE", "312 bounced nowhere body", "complete"}));

    // a channel that never asked for returns ignores them
    auto other = broker.openChannel();
    // The header and body that follow the return must be swallowed as well, without failing the
    // connection.
    broker.feed(encode(AMQP::BasicReturnFrame(2, 312, "NO_ROUTE", "ex", "nowhere")) + content(2, {"body"}));
    EXPECT_TRUE(broker.errors.empty());
}

// A received message the channel cannot take fails that channel (and tells the broker) instead of
// bringing the process down; the connection and other channels go on.
TEST_F(Channel, BodiesItCannotTake)
{
    struct Case
    {
        const char *what;
        uint64_t limit;
        uint64_t announced;
        std::vector<std::string> bodies;
        const char *error;
    };
    // The first row is one octet over the limit and fails on the header alone. The second stays
    // below its limit, 2^61 against 2^62, so the allocation is really tried and fails. In the
    // third "ab" leaves room for one octet, and "cd" brings the total to 4 where 3 were announced.
    const Case cases[] = {
        {"larger than the connection allows", 1000, 1001, {"x"}, "message body is larger than allowed"},
        {"larger than memory", uint64_t(1) << 62, uint64_t(1) << 61, {"a", "b"}, "message body could not be allocated"},
        {"more body than announced", 1000, 3, {"ab", "cd"}, "received more body octets than announced"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        Session f;
        // The limit belongs to the connection and is set before the delivery whose header it is
        // checked against.
        f.broker.connection->setMaxBodySize(c.limit);
        std::vector<std::string> messages;
        f.channel->consume("q", "tag")
            .onMessage([&](const AMQP::Message &message, uint64_t, bool)
                       { messages.emplace_back(message.body(), message.bodySize()); });
        // Removes the consume request, so that the next frame looked at is the channel's close.
        f.broker.expect(60, 20, 1);
        f.broker.feed(AMQP::BasicConsumeOKFrame(1, "tag"));
        // Built by hand instead of with content(), because the announced size must differ from
        // what the bodies add up to.
        std::string frames = encode(AMQP::BasicDeliverFrame(1, "tag", 1, false, "", "q")) +
                             encode(AMQP::BasicHeaderFrame(1, AMQP::MetaData(), c.announced));
        for (const auto &body : c.bodies)
            frames += encode(AMQP::BodyFrame(1, body.data(), uint32_t(body.size())));
        // Every octet is consumed, also the body frames that arrive after the channel has failed.
        // Otherwise the leftovers would stand in the way of the frames of other channels.
        EXPECT_EQ(f.broker.feed(frames), frames.size());
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(f.log, (std::vector<std::string>{std::string("channel error: ") + c.error}));
        auto close = f.broker.expect(20, 40, 1).as<AMQP::ChannelCloseFrame>();
        // The broker is told the same reason that the error callback heard.
        EXPECT_EQ(close.text(), c.error);
        EXPECT_TRUE(f.broker.errors.empty()) << "the connection lives on";
        f.broker.feed(AMQP::ChannelCloseOKFrame(1));
        // Opening another channel only works if nothing but the close was sent and the connection
        // still parses and answers.
        auto other = f.broker.openChannel();
        EXPECT_TRUE(other->usable());
    }
}

} // namespace

namespace
{

// A message is begun with 10 announced octets and abandoned after 5. The new header must discard
// them and make room for the 600 it announces, or the next body frame of 300 would overrun the
// first size.
TEST_F(Channel, AContentHeaderInTheMiddleOfABodyStartsItAgain)
{
    std::vector<std::string> messages;
    channel->consume("q", "tag")
        .onMessage([&](const AMQP::Message &message, uint64_t, bool)
                   { messages.emplace_back(message.body(), message.bodySize()); });
    broker.expect(60, 20, 1);
    broker.feed(AMQP::BasicConsumeOKFrame(1, "tag"));
    // the first header sizes the assembly buffer for 10 octets; the second announces far more
    std::string larger(600, 'x');
    // No second deliver frame comes in between, so the restarted message still belongs to the
    // first delivery.
    std::string frames = encode(AMQP::BasicDeliverFrame(1, "tag", 1, false, "", "q")) +
                         encode(AMQP::BasicHeaderFrame(1, AMQP::MetaData(), 10)) +
                         encode(AMQP::BodyFrame(1, "abcde", 5)) +
                         content(1, {larger.substr(0, 300), larger.substr(300)});
    EXPECT_EQ(broker.feed(frames), frames.size());
    // One message of 600 octets and no "abcde" in it: the interrupted piece is neither delivered
    // nor put in front.
    EXPECT_EQ(messages, std::vector<std::string>{larger});
    EXPECT_TRUE(log.empty());
}

// A declaration with nowait gets no answer from the broker, so it must neither hold back the next
// request nor take the answer meant for it.
TEST_F(Channel, NoWaitDeclarationTakesNoAnswer)
{
    std::vector<std::string> seen;
    // The broker sends nothing for this exchange, so the callback does not run and "x" is not
    // expected in the list.
    channel->declareExchange("x", AMQP::topic, AMQP::nowait | AMQP::durable).onSuccess([&] { seen.push_back("x"); });
    channel->declareQueue("q").onSuccess([&] { seen.push_back("q"); });
    auto declare = broker.expect(40, 10, 1).as<AMQP::ExchangeDeclareFrame>();
    EXPECT_TRUE(declare.noWait() && declare.durable());
    EXPECT_EQ(declare.exchangeType(), "topic");
    // The queue declaration is already out, although the exchange was never confirmed.
    broker.expect(50, 10, 1);
    broker.feed(AMQP::QueueDeclareOKFrame(1, "q", 0, 0));
    EXPECT_EQ(seen, (std::vector<std::string>{"q"})) << "the declare-ok belongs to the queue";
}

} // namespace
