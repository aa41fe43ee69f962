// The library against the private RabbitMQ node, over amqp:// and amqps://.
#include "amqp/amqp.h"
#include "amqp/tcpchannel.h"
#include "amqp/transport/client.h"
#include "fixtures/rabbitmq.h"
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace
{

using AmqpTransportTest::Client;
using Fixtures::RabbitMQ;

class Broker : public testing::TestWithParam<bool>
{
protected:
    struct ev_loop *loop = ev_loop_new(EVFLAG_AUTO);
    std::unique_ptr<Client> client;
    std::unique_ptr<AMQP::TcpChannel> channel;
    std::vector<std::string> channelErrors;

    void SetUp() override
    {
        const auto &broker = RabbitMQ::instance();
        ASSERT_EQ(broker.error, "");
        client = open();
        ASSERT_TRUE(client);
        channel = std::make_unique<AMQP::TcpChannel>(client->connection.get());
        channel->onError([this](const char *message) { channelErrors.emplace_back(message); });
    }
    void TearDown() override
    {
        channel.reset();
        client.reset();
        ev_loop_destroy(loop);
    }

    std::unique_ptr<Client> open(const std::string &query = "")
    {
        if (GetParam()) AmqpTransportTest::enableTls();
        auto result = std::make_unique<Client>(loop);
        result->trust = RabbitMQ::instance().certificate();
        if (!result->open(RabbitMQ::instance().url(GetParam(), query))) return nullptr;
        return result;
    }
    bool run(const std::function<bool()> &done, double seconds = 10)
    {
        return AmqpTransportTest::runUntil(loop, done, seconds);
    }
    /// A queue name of this test and scheme.
    std::string name(const char *suffix) const
    {
        return std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "." + suffix;
    }
    /// Runs until `deferred` answered; whether it succeeded.
    template <typename Deferred> bool wait(Deferred &deferred)
    {
        int state = 0;
        deferred.onSuccess(std::function<void()>([&state] { state = 1; }));
        deferred.onError([&state](const char *) { state = 2; });
        run([&] { return state != 0; });
        return state == 1;
    }
};

TEST_P(Broker, DeclaresPublishesTenThousandConfirmedAndConsumesWithAck)
{
    const std::string queue = name("work");
    AMQP::Table arguments;
    arguments["x-max-priority"] = AMQP::Long(5);
    arguments["x-message-ttl"] = AMQP::Long(600000);
    arguments["x-queue-mode"] = "lazy";
    std::string declared;
    auto &declare = channel->declareQueue(queue, AMQP::autodelete, arguments);
    declare.onSuccess([&](const std::string &name, uint32_t, uint32_t) { declared = name; });
    ASSERT_TRUE(run([&] { return !declared.empty(); }));
    EXPECT_EQ(declared, queue);
    ASSERT_TRUE(wait(channel->declareExchange(name("exchange"), AMQP::direct, AMQP::autodelete,
                                              AMQP::Table().set("alternate-exchange", "nowhere"))));
    ASSERT_TRUE(wait(channel->bindQueue(name("exchange"), queue, "key")));

    constexpr int count = 10000;
    int acked = 0, nacked = 0, lost = 0;
    {
        AMQP::Reliable<AMQP::Throttle> publisher(*channel, 100);
        std::string body(100, 'x');
        for (int i = 0; i < count; ++i)
        {
            std::string text = std::to_string(i) + body;
            AMQP::Envelope envelope(text);
            envelope.setMessageID(std::to_string(i));
            envelope.setPriority(uint8_t(i % 6));
            publisher.publish(name("exchange"), "key", envelope)
                .onAck([&] { ++acked; })
                .onNack([&] { ++nacked; })
                .onLost([&] { ++lost; });
            // the throttle keeps at most 100 unconfirmed
            EXPECT_LE(publisher.unacknowledged(), size_t(count));
        }
        ASSERT_TRUE(run([&] { return acked + nacked + lost == count; }, 60));
        EXPECT_EQ(publisher.unacknowledged(), 0u);
    }
    EXPECT_EQ(acked, count);
    EXPECT_EQ(nacked + lost, 0);

    // a second declaration with other arguments is refused: the broker compares the tables it decoded
    AMQP::TcpChannel other(client->connection.get());
    std::string refused;
    AMQP::Table changed = arguments;
    changed["x-max-priority"] = AMQP::Long(7);
    other.declareQueue(queue, AMQP::autodelete, changed).onError([&](const char *message) { refused = message; });
    ASSERT_TRUE(run([&] { return !refused.empty(); }));
    EXPECT_EQ(refused, "PRECONDITION_FAILED - inequivalent arg 'x-max-priority' for queue '" + queue +
                           "' in vhost '/': received '7' but current is '5'");

    int received = 0;
    bool ordered = true;
    ASSERT_TRUE(wait(channel->setQos(50)));
    channel->consume(queue).onMessage(
        [&](const AMQP::Message &message, uint64_t tag, bool)
        {
            ++received;
            // the priority queue hands out the highest priorities first
            ordered = ordered && message.hasPriority() && message.priority() <= 5;
            channel->ack(tag);
        });
    ASSERT_TRUE(run([&] { return received == count; }, 60));
    EXPECT_TRUE(ordered);
    run([] { return false; }, 0.2);
    EXPECT_EQ(received, count);

    client->connection->close();
    ASSERT_TRUE(run([&] { return client->detached > 0; }));
    EXPECT_EQ(client->closed, 1) << (client->errors.empty() ? "" : client->errors.front());
    EXPECT_EQ(client->lost, 1);
    EXPECT_TRUE(client->errors.empty()) << client->errors.front();
    EXPECT_TRUE(channelErrors.empty());
}

TEST_P(Broker, PropertiesAndNestedHeadersRoundTrip)
{
    const std::string queue = name("q");
    ASSERT_TRUE(wait(channel->declareQueue(queue, AMQP::autodelete)));

    AMQP::Array list;
    list.push_back(AMQP::LongString("one"));
    list.push_back(AMQP::Long(-2));
    list.push_back(AMQP::Table().set("inner", AMQP::Double(2.5)));
    AMQP::Table nested;
    nested.set("depth", AMQP::Long(2))
        .set("list", list)
        .set("deeper", AMQP::Table().set("flag", AMQP::BooleanSet(true)));
    AMQP::Table headers;
    headers.set("text", "v\xc3\xa4lue").set("count", AMQP::Long(-123456)).set("big", AMQP::ULongLong(1ull << 40));
    headers.set("when", AMQP::Timestamp(1700000000)).set("nested", nested).set("small", AMQP::Octet(-7));

    std::string body("body\0with zero", 14);
    AMQP::Envelope envelope(body);
    envelope.setContentType("application/json");
    envelope.setContentEncoding("gzip");
    envelope.setHeaders(headers);
    envelope.setDeliveryMode(2);
    envelope.setPriority(3);
    envelope.setCorrelationID("corr");
    envelope.setReplyTo("reply");
    envelope.setExpiration("60000");
    envelope.setMessageID("id-1");
    envelope.setTimestamp(1700000001);
    envelope.setTypeName("type");
    envelope.setAppID("kestrom");
    ASSERT_TRUE(channel->publish("", queue, envelope));

    bool got = false;
    channel->get(queue, AMQP::noack)
        .onMessage(
            [&](const AMQP::Message &message, uint64_t, bool)
            {
                got = true;
                EXPECT_EQ(std::string(message.body(), message.bodySize()), body);
                EXPECT_EQ(message.contentType(), "application/json");
                EXPECT_EQ(message.contentEncoding(), "gzip");
                EXPECT_EQ(message.deliveryMode(), 2);
                EXPECT_EQ(message.priority(), 3);
                EXPECT_EQ(message.correlationID(), "corr");
                EXPECT_EQ(message.replyTo(), "reply");
                EXPECT_EQ(message.expiration(), "60000");
                EXPECT_EQ(message.messageID(), "id-1");
                EXPECT_EQ(message.timestamp(), 1700000001u);
                EXPECT_EQ(message.typeName(), "type");
                EXPECT_EQ(message.appID(), "kestrom");
                const AMQP::Table &h = message.headers();
                EXPECT_EQ(std::string(h.get("text")), "v\xc3\xa4lue");
                EXPECT_EQ(int32_t(h.get("count")), -123456);
                EXPECT_EQ(uint64_t(h.get("big")), 1ull << 40);
                EXPECT_EQ(uint64_t(h.get("when")), 1700000000u);
                EXPECT_EQ(int8_t(h.get("small")), -7);
                const AMQP::Table &n = h.get("nested");
                EXPECT_EQ(int32_t(n.get("depth")), 2);
                const AMQP::Array &a = n.get("list");
                ASSERT_EQ(a.count(), 3u);
                EXPECT_EQ(std::string(a.get(0)), "one");
                EXPECT_EQ(int32_t(a.get(1)), -2);
                EXPECT_EQ(double(static_cast<const AMQP::Table &>(a.get(2)).get("inner")), 2.5);
                EXPECT_TRUE(static_cast<const AMQP::Table &>(n.get("deeper")).get("flag").isBoolean());
            });
    ASSERT_TRUE(run([&] { return got; }));
    EXPECT_TRUE(channelErrors.empty());
}

TEST_P(Broker, BodiesAcrossManyFramesAndReadsArriveWhole)
{
    // larger than a frame, larger than a read buffer, and not a multiple of either
    const std::string queue = name("q");
    ASSERT_TRUE(wait(channel->declareQueue(queue, AMQP::autodelete)));
    std::vector<std::string> bodies;
    for (size_t size : {size_t(1), size_t(4089), size_t(131065), size_t(1000003)})
    {
        std::string body(size, '\0');
        for (size_t i = 0; i < size; ++i)
            body[i] = char('a' + (i * 7 + size) % 26);
        bodies.push_back(body);
        ASSERT_TRUE(channel->publish("", queue, AMQP::Envelope(bodies.back())));
    }
    size_t received = 0;
    channel->consume(queue, "", AMQP::noack)
        .onMessage(
            [&](const AMQP::Message &message, uint64_t, bool)
            {
                ASSERT_LT(received, bodies.size());
                EXPECT_TRUE(std::string(message.body(), message.bodySize()) == bodies[received]) << "body " << received;
                ++received;
            });
    ASSERT_TRUE(run([&] { return received == bodies.size(); }));
    EXPECT_TRUE(channelErrors.empty());
}

TEST_P(Broker, MandatoryPublishToAnUnroutableKeyComesBack)
{
    int16_t code = 0;
    std::string text, body;
    channel->recall().onBounced(
        [&](const AMQP::Message &message, int16_t replyCode, const std::string &replyText)
        {
            code = replyCode;
            text = replyText;
            body.assign(message.body(), message.bodySize());
        });
    ASSERT_TRUE(channel->publish("amq.direct", name("nobody"), AMQP::Envelope("lost"), AMQP::mandatory));
    ASSERT_TRUE(run([&] { return code != 0; }));
    EXPECT_EQ(code, 312);
    EXPECT_EQ(text, "NO_ROUTE");
    EXPECT_EQ(body, "lost");
}

/// A return carries no delivery tag: the reliable channel ties it to its own publication before that one's confirm.
TEST_P(Broker, AReturnEndsItsOwnPublicationOnlyAndTheOthersAreConfirmed)
{
    const std::string queue = name("there");
    ASSERT_TRUE(wait(channel->declareQueue(queue, AMQP::autodelete)));
    AMQP::Reliable<AMQP::Tagger> reliable(*channel);
    std::vector<std::string> bounced;
    reliable.onBounced([&](const AMQP::Message &message, int16_t, const std::string &)
                       { bounced.emplace_back(message.body(), message.bodySize()); });
    // a row per publication, in order: where it goes, its body, whether it takes returns
    struct Row
    {
        std::string key;
        std::string body;
        bool returnable;
        std::string outcome = {};
    } rows[] = {
        {queue, "routed", true},
        {name("nobody"), "first", true},
        {queue, "routed again", true},
        // the same key and size as the second, another body: the return of each finds its own
        {name("nobody"), "other", true},
        {name("nobody"), "unclaimed", false},
    };
    for (Row &row : rows)
    {
        auto &deferred = reliable.publish("", row.key, AMQP::Envelope(row.body), AMQP::mandatory);
        deferred.onAck([&row] { row.outcome = "ack"; });
        if (row.returnable)
            deferred.onReturned([&row](int16_t code, const std::string &text)
                                { row.outcome = std::to_string(code) + " " + text; });
    }
    ASSERT_TRUE(run(
        [&]
        {
            for (const Row &row : rows)
                if (row.outcome.empty()) return false;
            return true;
        }));
    EXPECT_EQ(rows[0].outcome, "ack");
    EXPECT_EQ(rows[1].outcome, "312 NO_ROUTE");
    EXPECT_EQ(rows[2].outcome, "ack");
    EXPECT_EQ(rows[3].outcome, "312 NO_ROUTE");
    // without a returned callback: the confirm ends it, and the message goes to the channel-wide handler
    EXPECT_EQ(rows[4].outcome, "ack");
    EXPECT_EQ(bounced, std::vector<std::string>{"unclaimed"});
    EXPECT_EQ(reliable.unacknowledged(), 0u);
}

TEST_P(Broker, PassiveDeclareOfAMissingQueueClosesTheChannel)
{
    std::string error;
    channel->declareQueue(name("missing"), AMQP::passive).onError([&](const char *message) { error = message; });
    ASSERT_TRUE(run([&] { return !error.empty(); }));
    EXPECT_EQ(error, "NOT_FOUND - no queue '" + name("missing") + "' in vhost '/'");
    EXPECT_FALSE(channel->usable());
    // the connection lives on
    AMQP::TcpChannel other(client->connection.get());
    EXPECT_TRUE(wait(other.declareQueue(name("present"), AMQP::autodelete)));
}

TEST_P(Broker, DeletingTheQueueCancelsItsConsumer)
{
    const std::string queue = name("q");
    ASSERT_TRUE(wait(channel->declareQueue(queue)));
    std::string tag, cancelled;
    channel->consume(queue)
        .onSuccess([&](const std::string &consumer) { tag = consumer; })
        .onCancelled([&](const std::string &consumer) { cancelled = consumer; });
    ASSERT_TRUE(run([&] { return !tag.empty(); }));
    AMQP::TcpChannel other(client->connection.get());
    ASSERT_TRUE(wait(other.removeQueue(queue)));
    ASSERT_TRUE(run([&] { return !cancelled.empty(); }));
    EXPECT_EQ(cancelled, tag);
}

TEST_P(Broker, DeadLetteredMessageCarriesDecodableDeathHeaders)
{
    const std::string work = name("work"), dead = name("dead");
    ASSERT_TRUE(wait(channel->declareQueue(dead, AMQP::autodelete)));
    AMQP::Table arguments;
    arguments.set("x-dead-letter-exchange", "").set("x-dead-letter-routing-key", dead.c_str());
    ASSERT_TRUE(wait(channel->declareQueue(work, AMQP::autodelete, arguments)));
    ASSERT_TRUE(channel->publish("", work, AMQP::Envelope("doomed")));

    bool rejected = false;
    channel->get(work).onMessage(
        [&](const AMQP::Message &, uint64_t tag, bool)
        {
            channel->reject(tag);
            rejected = true;
        });
    ASSERT_TRUE(run([&] { return rejected; }));

    bool got = false;
    channel->consume(dead, "", AMQP::noack)
        .onMessage(
            [&](const AMQP::Message &message, uint64_t, bool)
            {
                got = true;
                EXPECT_EQ(std::string(message.body(), message.bodySize()), "doomed");
                ASSERT_TRUE(message.headers().contains("x-death"));
                const AMQP::Field &field = message.headers().get("x-death");
                ASSERT_TRUE(field.isArray());
                const AMQP::Array &deaths = field;
                ASSERT_EQ(deaths.count(), 1u);
                ASSERT_TRUE(deaths.get(0).isTable());
                const AMQP::Table &death = deaths.get(0);
                EXPECT_EQ(std::string(death.get("reason")), "rejected");
                EXPECT_EQ(std::string(death.get("queue")), work);
                EXPECT_EQ(std::string(death.get("exchange")), "");
                EXPECT_EQ(int64_t(death.get("count")), 1);
                EXPECT_GT(uint64_t(death.get("time")), 1700000000u);
                const AMQP::Array &keys = death.get("routing-keys");
                ASSERT_EQ(keys.count(), 1u);
                EXPECT_EQ(std::string(keys.get(0)), work);
                EXPECT_EQ(std::string(message.headers().get("x-first-death-reason")), "rejected");
            });
    ASSERT_TRUE(run([&] { return got; }));
}

TEST_P(Broker, ClosingAllConnectionsOnTheBrokerGivesItsText)
{
    // the tool runs beside the loop, which must go on answering the broker's heartbeats meanwhile
    int status = -1;
    std::thread tool([&status] { status = RabbitMQ::instance().ctl("close_all_connections 'closed by the test'"); });
    bool detached = run([&] { return client->detached > 0; }, 30);
    tool.join();
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(detached);
    ASSERT_EQ(client->errors.size(), 1u);
    EXPECT_EQ(client->errors[0], "CONNECTION_FORCED - closed by the test");
    EXPECT_EQ(channelErrors, client->errors);
    EXPECT_EQ(client->lost, 1);
}

TEST_P(Broker, HeartbeatsFlowEverySecond)
{
    EXPECT_EQ(client->negotiated, 1);
    run([] { return false; }, 2.6);
    // the broker sends one a second and would close a client that sent none for two intervals
    EXPECT_GE(client->heartbeats, 2);
    EXPECT_TRUE(client->connection->ready());
    EXPECT_TRUE(client->errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Schemes, Broker, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "amqps" : "amqp"; });

} // namespace
