// The outbox consumers behind the hub on the private broker with the start-up topology, the outbox filled
// and read back by a plain client: settlement, encodings, early deliveries, states, the window, poison
// records, the console event and the hub's own log writers.
#include "../../config/helpers.h"
#include "../../database/lines.h"
#include "../../foundation/toolbox/tempdir.h"
#include "../../log/helpers.h"
#include "amqp/array.h"
#include "amqp/stringfield.h"
#include "config/file.h"
#include "config/rabbit.h"
#include "email/message.h"
#include "fixtures/freeports.h"
#include "fixtures/rununtil.h"
#include "log/files.h"
#include "rabbitmq/check.h"
#include "rabbitmq/connection.h"
#include "rabbitmq/consuming/client.h"
#include "rabbitmq/gzipped.h"
#include "rabbitmq/hub.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/publisher.h"
#include "rabbitmq/publishers.h"
#include "rabbitmq/watcher.h"
#include "rabbitmq/watchers.h"
#include "rewrites/rules.h"
#include "status/base/message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace ConsumingTest;
using RabbitMQTest::gzipped;

AMQP::MetaData encoded(const char *encoding)
{
    AMQP::MetaData meta;
    meta.setContentEncoding(encoding);
    return meta;
}

/// The application: keeps what the hub passes on until the test releases it.
class Application : public RabbitMQTest::Application
{
public:
    /// The "name" of each record received, "" for a record without one.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto &message : received)
        {
            auto name = message->record.value()["name"];
            result.push_back(name.type() == fjson_type_string ? name.str() : "");
        }
        return result;
    }
};

/// The console, on the main loop.
class Console : public RabbitMQ::Watcher
{
public:
    void send(const Events::Message &event) override
    {
        events.push_back(event.json());
        seen.push_back(std::time(nullptr));
    }
    /// The events of one kind, in order.
    std::vector<Norvander::JSON::Value> of(const std::string &name) const
    {
        std::vector<Norvander::JSON::Value> result;
        for (const auto &event : events)
            if (event["event"].str() == name) result.push_back(event);
        return result;
    }
    std::vector<Norvander::JSON::Value> events;
    std::vector<time_t> seen;
};

struct Consuming : ::testing::Test
{
    Norvander::Event::ThreadLoop main;
    Application application;
    Log::Files files;
    /// Each test its own outbox, with its own delayed queues.
    std::string outbox = std::string("c-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();

    std::unique_ptr<Config::File> configuration(const std::vector<std::string> &extra = {})
    {
        static ConfigTest::Build build;
        std::vector<std::string> all{"--rabbitmq-address=" + node().url(false), "--rabbitmq-outbox=" + outbox,
                                     "--delayed-queues=5"};
        all.insert(all.end(), extra.begin(), extra.end());
        auto config = build(all);
        RabbitMQ::Check check(config->rabbit().addresses(), true);
        EXPECT_TRUE(RabbitMQ::Initialize(config->rabbit(), config->delayed(), config->temporary()).declare(check));
        return config;
    }
    bool run(const std::function<bool()> &condition, double seconds = 20.0)
    {
        return Fixtures::runUntil(main.loop(), condition, seconds);
    }
    /// What the application holds is settled now: finished ones acknowledged, the others delivered again.
    void release() { application.received.clear(); }
};

TEST_F(Consuming, SettledOrDeliveredAgain)
{
    auto config = configuration();
    Client client;
    client.publish(outbox, R"({"name": "plain"})", encoded("identity"));
    client.publish(outbox, gzipped(R"({"name": "upper"})"), encoded("GZIP"));
    client.publish(outbox, R"({"name": "deflate"})", encoded("deflate"));
    client.publish(outbox, gzipped(R"({"name": "compressed"})"), encoded("deflate"));
    {
        RabbitMQ::Connection hub(&main, &application, files, nullptr, nullptr, *config);
        hub.resume();
        ASSERT_TRUE(run([&] { return application.received.size() == 4; }))
            << application.received.size() << " received; errors: " << ::testing::PrintToString(application.errors);
        EXPECT_EQ(application.names(), (std::vector<std::string>{"plain", "upper", "deflate", ""}));
        application.received[0]->processed = true;
        application.received[1]->processed = true;
        release();
        ASSERT_TRUE(run([&] { return application.received.size() == 2; }));
        EXPECT_EQ(application.names(), (std::vector<std::string>{"deflate", ""}));

        // a stop waits for the messages in flight, then the consumer closes and the hub ends
        hub.stop();
        EXPECT_FALSE(run([&] { return application.closed > 0; }, 0.5));
        release();
        ASSERT_TRUE(run([&] { return application.closed == 1; }));
        EXPECT_EQ(application.errors, std::vector<std::string>());
    }
    EXPECT_EQ(client.counts(outbox), std::make_pair(2u, 0u));
}

/// Releases the held messages of these names, each one acknowledged or else rejected, in the order given.
void settle(std::vector<std::shared_ptr<Email::Message>> &held, const std::vector<std::string> &names,
            const std::vector<std::string> &done)
{
    for (const auto &name : names)
    {
        auto found = std::find_if(held.begin(), held.end(),
                                  [&](const auto &message) { return message->record.value()["name"].str() == name; });
        ASSERT_NE(found, held.end()) << name;
        (*found)->processed = std::find(done.begin(), done.end(), name) != done.end();
        held.erase(found);
    }
}

TEST_F(Consuming, AcknowledgementsCoverNoOpenOrRejectedDelivery)
{
    auto config = configuration();
    Client client;
    for (const char *name : {"a", "b", "c", "d", "e", "f", "g", "h"})
        client.publish(outbox, std::string(R"({"name": ")") + name + "\"}");
    {
        RabbitMQ::Connection hub(&main, &application, files, nullptr, nullptr, *config);
        hub.resume();
        ASSERT_TRUE(run([&] { return application.received.size() == 8; }));
        // out of order behind the open first one, a rejection among them: it comes back at once
        settle(application.received, {"e", "c", "d", "b"}, {"b", "c", "e"});
        ASSERT_TRUE(run([&] { return application.received.size() == 5; }));
        EXPECT_EQ(application.names(), (std::vector<std::string>{"a", "f", "g", "h", "d"}));
        // the first one, then more of them around a gap, another rejection behind the last open one
        settle(application.received, {"a", "g", "h", "d"}, {"a", "g", "d"});
        ASSERT_TRUE(run([&] { return application.received.size() == 2; }));
        EXPECT_EQ(application.names(), (std::vector<std::string>{"f", "h"}));
        hub.stop();
        release();
        ASSERT_TRUE(run([&] { return application.closed == 1; }));
    }
    EXPECT_EQ(application.errors, std::vector<std::string>());
    // the two rejected last are back, and nothing else
    EXPECT_EQ(client.counts(outbox), std::make_pair(2u, 0u));
}

TEST_F(Consuming, AKeptDeliveryStaysTheBrokersAndHoldsNoStop)
{
    auto config = configuration();
    Client client;
    for (const char *name : {"a", "b", "c", "d", "e"})
        client.publish(outbox, std::string(R"({"name": ")") + name + "\"}");
    {
        RabbitMQ::Connection hub(&main, &application, files, nullptr, nullptr, *config);
        hub.resume();
        ASSERT_TRUE(run([&] { return application.received.size() == 5; }));
        // the second one kept, the others done around it: no acknowledgement of theirs may cover it
        auto kept = std::find_if(application.received.begin(), application.received.end(),
                                 [](const auto &message) { return message->record.value()["name"].str() == "b"; });
        ASSERT_NE(kept, application.received.end());
        (*kept)->keep();
        application.received.erase(kept);
        settle(application.received, {"d", "a", "c", "e"}, {"a", "c", "d", "e"});
        // the stop sends what is settled and does not wait for the kept one
        hub.stop();
        ASSERT_TRUE(run([&] { return application.closed == 1; }));
    }
    EXPECT_EQ(application.errors, std::vector<std::string>());
    // given out again once the channel closed
    EXPECT_EQ(client.counts(outbox), std::make_pair(1u, 0u));
}

TEST_F(Consuming, EveryDeliveryIsSettledOnceInAnyOrder)
{
    auto config = configuration({"--rabbitmq-qos=40", "--rabbitmq-minqos=40"});
    Client client;
    constexpr int count = 300;
    for (int i = 0; i < count; ++i)
        client.publish(outbox, R"({"name": ")" + std::to_string(i) + "\"}");
    std::mt19937 random(119);
    int taken = 0, rejected = 0, done = 0;
    {
        RabbitMQ::Connection hub(&main, &application, files, nullptr, nullptr, *config);
        hub.resume();
        // batches in shuffled order, about one in eight rejected and delivered again; a few held over a batch
        while (done < count)
        {
            ASSERT_TRUE(run([&] { return application.received.size() >= std::min<size_t>(40, count - done); }))
                << done << " done, " << application.received.size()
                << " held; errors: " << ::testing::PrintToString(application.errors);
            taken += static_cast<int>(application.received.size());
            std::shuffle(application.received.begin(), application.received.end(), random);
            auto &held = application.received;
            const size_t keep = held.size() > 5 ? random() % 4 : 0;
            for (size_t index = keep; index < held.size(); ++index)
            {
                held[index]->processed = random() % 8 != 0;
                if (held[index]->processed)
                    ++done;
                else
                    ++rejected;
            }
            held.resize(keep);
            taken -= static_cast<int>(keep);
        }
        hub.stop();
        ASSERT_TRUE(run([&] { return application.closed == 1; }));
    }
    EXPECT_EQ(application.errors, std::vector<std::string>());
    EXPECT_GT(rejected, 0);
    EXPECT_EQ(taken, count + rejected);
    EXPECT_EQ(client.counts(outbox), std::make_pair(0u, 0u));
}

TEST_F(Consuming, EarlyDeliveriesWaitInTheDelayedQueues)
{
    auto config = configuration({"--rabbitmq-persistent=true"});
    Client client;
    client.consume(outbox + "+0016");
    const long now = std::time(nullptr);
    AMQP::MetaData early = encoded("gzip");
    early.setTimestamp(now + 10);
    early.setPriority(3);
    AMQP::Table headers;
    headers.set("domain", AMQP::LongString("example.org"));
    AMQP::Array tags;
    tags.push_back(AMQP::LongString("t"));
    headers.set("tags", tags);
    early.setHeaders(headers);
    const std::string body = gzipped(R"({"name": "early"})");
    client.publish(outbox, body, early);
    AMQP::MetaData bare;
    bare.setTimestamp(now + 10);
    client.publish(outbox, R"({"name": "bare"})", bare);
    AMQP::MetaData due;
    due.setTimestamp(now);
    client.publish(outbox, R"({"name": "due"})", due);
    {
        RabbitMQ::Connection hub(&main, &application, files, nullptr, nullptr, *config);
        Console console;
        hub.relay().add(&console);
        hub.resume();
        ASSERT_TRUE(run([&] { return application.received.size() == 1; }));
        EXPECT_EQ(application.names(), std::vector<std::string>{"due"});
        ASSERT_TRUE(client.until([&] { return client.deliveries.size() == 2; }));

        const auto &first = client.deliveries[0];
        EXPECT_EQ(first.body, body);
        EXPECT_EQ(first.meta.contentEncoding(), "gzip");
        EXPECT_EQ(first.meta.contentType(), "application/json");
        EXPECT_EQ(first.meta.timestamp(), static_cast<uint64_t>(now + 10));
        EXPECT_EQ(first.meta.priority(), 3);
        EXPECT_EQ(first.meta.deliveryMode(), 2);
        ASSERT_TRUE(first.meta.hasHeaders());
        EXPECT_EQ(static_cast<const std::string &>(first.meta.headers().get("domain")), "example.org");
        const auto &second = client.deliveries[1];
        EXPECT_EQ(second.body, R"({"name": "bare"})");
        EXPECT_EQ(second.meta.contentEncoding(), "identity");
        EXPECT_FALSE(second.meta.hasHeaders());

        // both counted as waiting retries, due at their own timestamp
        ASSERT_TRUE(run(
            [&]
            {
                auto events = console.of("rabbit-statistics");
                return !events.empty() && events.back()["domains"]["example.org"].numeric() == 1;
            }));
        auto statistics = console.of("rabbit-statistics").back();
        EXPECT_EQ(statistics["tags"]["t"].numeric(), 1);
        // the event was made before the console saw it, on a busy machine seconds before: its offset is at least
        // this one's
        const long offset = now + 10 - console.seen.back();
        int64_t waiting = 0;
        for (long i = offset - 1; i <= offset + 3; ++i)
            waiting += statistics["totals"].get(static_cast<int>(i)).numeric();
        EXPECT_EQ(waiting, 2);

        // the consumer's console event names its own end of the connection
        ASSERT_TRUE(run([&] { return !console.of("consumer").empty(); }));
        auto event = console.of("consumer").back();
        EXPECT_EQ(event["queue"].str(), outbox);
        EXPECT_EQ(event["tag"].str().rfind("amq.ctag-", 0), 0u);
        EXPECT_EQ(event["loaded"].numeric(), 1);
        const std::string address = event["address"].str();
        ASSERT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
        EXPECT_GT(std::stoi(address.substr(10)), 0);
        EXPECT_NE(std::stoi(address.substr(10)), node().port);
        hub.relay().remove(&console);
        release();
    }
    // the early ones were acknowledged: nothing came back to the outbox
    EXPECT_EQ(client.counts(outbox), std::make_pair(1u, 0u));
}

TEST_F(Consuming, WithoutDelayedQueuesEarlyIsNow)
{
    auto config = configuration({"--delayed-queues=0"});
    Client client;
    AMQP::MetaData early;
    early.setTimestamp(std::time(nullptr) + 10);
    client.publish(outbox, R"({"name": "early"})", early);
    RabbitMQ::Connection hub(&main, &application, files, nullptr, nullptr, *config);
    hub.resume();
    ASSERT_TRUE(run([&] { return application.received.size() == 1; }));
    EXPECT_EQ(application.names(), std::vector<std::string>{"early"});
    release();
}

TEST_F(Consuming, PausedWhileStartingThenResumed)
{
    auto config = configuration();
    Client client;
    for (const char *name : {"a", "b", "c"})
        client.publish(outbox, std::string(R"({"name": ")") + name + "\"}");
    RabbitMQ::Connection hub(&main, &application, files, nullptr, nullptr, *config);
    hub.resume();
    hub.pause();
    // whatever arrives while cancelling goes back to the queue
    EXPECT_FALSE(run([&] { return !application.received.empty(); }, 1.0));
    hub.resume();
    ASSERT_TRUE(run([&] { return application.received.size() == 3; }));
    EXPECT_FALSE(run([&] { return application.received.size() > 3; }, 0.3));
    release();
}

TEST_F(Consuming, TheWindowReachesARunningConsumer)
{
    auto config = configuration({"--rabbitmq-qos=10", "--rabbitmq-minqos=1"});
    Client client;
    for (int i = 0; i < 30; ++i)
        client.publish(outbox, "{}");
    RabbitMQ::Connection hub(&main, &application, files, nullptr, nullptr, *config);
    hub.resume();
    ASSERT_TRUE(run([&] { return application.received.size() == 10; }));
    EXPECT_FALSE(run([&] { return application.received.size() > 10; }, 0.5));
    // parking queues take 7 of the budget: 3 are left for the outbox
    hub.reserve(7);
    run([] { return false; }, 0.1);
    for (auto &message : application.received)
        message->processed = true;
    release();
    ASSERT_TRUE(run([&] { return application.received.size() == 3; }));
    EXPECT_FALSE(run([&] { return application.received.size() > 3; }, 0.5));
    release();
}

/// The outbox as the program declares it, or as an operator made it beforehand.
struct OutboxTypes : Consuming, ::testing::WithParamInterface<bool>
{
    /// Each type its own outbox: a queue keeps the type it was made with.
    std::string typed() const { return outbox + (GetParam() ? "-quorum" : "-classic"); }
};

TEST_P(OutboxTypes, TheWindowHoldsItsBoundWhileItChangesUnderTheRunningConsumer)
{
    outbox = typed();
    constexpr int count = 100;
    // the client is closed before the test runs the main loop, in which it would keep no heartbeats
    auto client = std::make_unique<Client>();
    if (GetParam()) client->declare(outbox, true);
    auto config = configuration({"--rabbitmq-qos=20", "--rabbitmq-minqos=1"});
    for (int i = 0; i < count; ++i)
        client->publish(outbox, R"({"name": ")" + std::to_string(i) + "\"}");
    client.reset();
    RabbitMQ::Connection hub(&main, &application, files, nullptr, nullptr, *config);
    std::vector<std::string> taken;
    // settles the first `n` held as done
    auto finish = [&](size_t n)
    {
        auto names = application.names();
        taken.insert(taken.end(), names.begin(), names.begin() + static_cast<long>(n));
        for (size_t index = 0; index < n; ++index)
            application.received[index]->processed = true;
        application.received.erase(application.received.begin(), application.received.begin() + static_cast<long>(n));
    };
    auto holds = [&](size_t n)
    {
        EXPECT_TRUE(run([&] { return application.received.size() >= n; })) << application.received.size();
        EXPECT_FALSE(run([&] { return application.received.size() > n; }, 0.3)) << application.received.size();
    };
    hub.resume();
    holds(20);
    // parking queues take 15 of the budget: nothing more comes while the 20 held are more than the 5 left
    hub.reserve(15);
    run([] { return false; }, 0.1);
    finish(10);
    holds(10);
    finish(8);
    // 2 held: a consumer for the other 3
    holds(5);
    // the budget back: what the window then leaves beside the 5 held
    hub.reserve(-15);
    holds(20);
    // the rest, in steps; everything once
    while (taken.size() < count)
    {
        finish(application.received.size());
        if (taken.size() < count) holds(std::min<size_t>(20, count - taken.size()));
    }
    hub.stop();
    ASSERT_TRUE(run([&] { return application.closed == 1; }));
    EXPECT_EQ(application.errors, std::vector<std::string>());
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(std::unique(taken.begin(), taken.end()), taken.end());
    EXPECT_EQ(taken.size(), static_cast<size_t>(count));
    // a new client: the first kept no heartbeats while the test ran the main loop
    EXPECT_EQ(Client().counts(outbox), std::make_pair(0u, 0u));
}

TEST_P(OutboxTypes, WhatAStopSawSettledIsNotGivenOutAgain)
{
    // The broker's quorum-queue clients hold back commands beyond this many in flight (32 by default): with 1 an
    // acknowledgement held back, which a close of its channel would lose, is likely on an idle node too.
    ASSERT_EQ(node().ctl("eval 'application:set_env(rabbit, quorum_commands_soft_limit, 1).'"), 0);
    // given back however the case ends: the node serves the cases after it
    struct Default
    {
        ~Default() { EXPECT_EQ(node().ctl("eval 'application:set_env(rabbit, quorum_commands_soft_limit, 32).'"), 0); }
    } restore;
    outbox = typed() + "-stop";
    if (GetParam()) Client().declare(outbox, true);
    auto config = configuration({"--rabbitmq-qos=100"});
    // rounds, since the broker's loss depends on its timing
    for (int round = 0; round < 3; ++round)
    {
        // a client of its own each round: none keeps heartbeats while the test runs the main loop
        Client client;
        for (int i = 0; i < 100; ++i)
            client.publish(outbox, R"({"name": ")" + std::to_string(i) + "\"}");
        Application fresh;
        {
            RabbitMQ::Connection hub(&main, &fresh, files, nullptr, nullptr, *config);
            hub.resume();
            ASSERT_TRUE(run([&] { return fresh.received.size() == 100; })) << round;
            // all settled at once, and the stop right after: the consumer cancelled, then closed once they are sent
            for (auto &message : fresh.received)
                message->processed = true;
            fresh.received.clear();
            hub.stop();
            ASSERT_TRUE(run([&] { return fresh.closed == 1; })) << round;
        }
        run([] { return false; }, 0.5);
        EXPECT_EQ(Client().counts(outbox), std::make_pair(0u, 0u)) << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Types, OutboxTypes, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info)
                         { return std::string(info.param ? "quorum" : "classic"); });

/// A smarthost name with a label longer than a name may have: the message cannot be built with it.
const std::string poison = R"({"name": "poison", "queues": {"failure": "outbox"}, "smarthost": {"hostname": "ü)" +
                           std::string(70, 'x') + R"(.example"}})";

TEST_F(Consuming, ARecordThatCannotBeBuiltIsHandedOnRefusedAndSaysWhichItWas)
{
    auto config = configuration();
    Client client;
    AMQP::MetaData meta;
    meta.setMessageID("m-7\r\nforged");
    meta.setCorrelationID("c-7");
    client.publish(outbox, poison, meta);
    client.publish(outbox, "{\"name\": \"a\"}{\"name\": \"b\"}");
    client.publish(outbox, R"({"name": "next"})");
    DatabaseTest::Lines lines;
    {
        RabbitMQ::Connection hub(&main, &application, files, nullptr, nullptr, *config);
        hub.resume();
        ASSERT_TRUE(run([&] { return application.received.size() == 3; }));
        EXPECT_EQ(application.names(), (std::vector<std::string>{"poison", "", "next"}));
        // the rest of the record, without the member and its own routes, and what identifies the delivery
        const Norvander::JSON::Value built = application.received[0]->record.value();
        EXPECT_TRUE(application.received[0]->refused);
        EXPECT_FALSE(built.contains("smarthost"));
        EXPECT_FALSE(built.contains("queues"));
        const Norvander::JSON::Value delivery = built["delivery"];
        EXPECT_EQ(delivery["member"].str(), "smarthost");
        EXPECT_EQ(delivery["message-id"].str(), "m-7\\x0d\\x0aforged");
        EXPECT_EQ(delivery["correlation-id"].str(), "c-7");
        EXPECT_EQ(delivery["size"].numeric(), static_cast<int64_t>(poison.size()));
        EXPECT_EQ(delivery["prefix"].str().substr(0, 30), poison.substr(0, 30));
        // two texts in one body are no record: the message says which delivery it was, and no more
        EXPECT_TRUE(application.received[1]->refused);
        const Norvander::JSON::Value unreadable = application.received[1]->record.value()["delivery"];
        EXPECT_FALSE(unreadable.contains("member"));
        EXPECT_EQ(unreadable["prefix"].str(), "{\"name\": \"a\"}{\"name\": \"b\"}");
        EXPECT_FALSE(application.received[2]->refused);
        // finished: acknowledged, so none comes back to be read again
        for (const auto &message : application.received)
            message->processed = true;
        release();
    }
    const auto warnings =
        lines.starting("Failed to construct message from consumer queue: ", Norvander::Logging::warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("\"smarthost\""), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("message-id \"m-7\\x0d\\x0aforged\", correlation-id \"c-7\""), std::string::npos)
        << warnings[0];
    EXPECT_EQ(lines.starting("Message from consumer queue is not a JSON object: ", Norvander::Logging::warning).size(),
              1u);
    EXPECT_EQ(client.counts(outbox), std::make_pair(0u, 0u));
}

TEST_F(Consuming, NoConsoleEventWithoutASocket)
{
    static ConfigTest::Build build;
    auto config =
        build({"--rabbitmq-address=amqp://guest:guest@127.0.0.1:" + std::to_string(Fixtures::freePort()) + "/"});
    RabbitMQ::Connection hub(&main, &application, files, nullptr, nullptr, *config);
    Console console;
    hub.relay().add(&console);
    hub.resume();
    ASSERT_TRUE(run([&] { return !application.errors.empty(); }));
    run([] { return false; }, 1.2);
    EXPECT_TRUE(console.of("consumer").empty());
    hub.relay().remove(&console);
}

TEST_F(Consuming, TheSimpleRewritePassRunsBeforeTheHandOver)
{
    auto config = configuration();
    auto rules = RewritesTest::rules(
        *config,
        {
            "insert into rewrite_triggers (id, precedence, tag, final) values (1, 1, 'stop', 1)",
            "insert into rewrite_actions (trigger_id, action, value) values (1, 'fail', '')",
            "insert into rewrite_triggers (id, precedence) values (2, 2)",
            R"(insert into rewrite_actions (trigger_id, action, value) values (2, 'addtag', '{"tag":"seen"}'))",
        });
    Client client;
    client.publish(outbox, R"({"name": "stopped", "tags": ["stop"]})");
    client.publish(outbox, R"({"name": "tagged"})");
    RabbitMQ::Connection hub(&main, &application, files, nullptr, nullptr, *config, rules);
    hub.resume();
    ASSERT_TRUE(run([&] { return application.received.size() == 2; }));
    const auto &stopped = *application.received[0], &tagged = *application.received[1];
    EXPECT_FALSE(stopped.rewritable) << "a final trigger ends the rewriting";
    EXPECT_EQ(stopped.nextattempt.state(), Email::NextAttempt::Rewrite);
    EXPECT_EQ(stopped.record.value()["tags"].size(), 1u);
    EXPECT_TRUE(tagged.rewritable);
    EXPECT_EQ(tagged.record.value()["tags"].get(0).str(), "seen");
    release();
    hub.stop();
    ASSERT_TRUE(run([&] { return application.closed == 1; }));
}

TEST_F(Consuming, PublishersWriteTheHubsLogs)
{
    TempDir dir;
    auto config =
        configuration({"--send-log=" + dir.path("send.log"), "--send-bin-log=" + dir.path("send.bin"),
                       "--received-log=" + dir.path("received.log"), "--received-bin-log=" + dir.path("received.bin")});
    Client client;
    client.publish(outbox, R"({"envelope": "a@example.org", "recipient": "b@example.net"})");
    {
        RabbitMQ::Connection hub(&main, &application, files, nullptr, nullptr, *config);
        ASSERT_NE(hub.attempts(), nullptr);
        ASSERT_NE(hub.received(), nullptr);
        hub.resume();
        ASSERT_TRUE(run([&] { return application.received.size() == 1; }));
        auto message = application.received[0];
        message->results.add(Norvander::JSON::parse(
            R"({"time": "2024-05-01 10:00:00", "state": "data", "result": "accepted", "from": "10.0.0.1",)"
            R"( "to": "192.0.2.25", "code": 250, "status": "2.0.0", "description": "OK queued"})"));
        auto &publisher = hub.publishers()->next();
        publisher.onProcessed(std::shared_ptr<const Email::Message>(message));
        publisher.onProcessed(Norvander::JSON::parse(
            R"({"received": "2024-05-01 12:00:00", "message-id": "<m1@example.org>", "envelope": "c@example.org",)"
            R"( "recipient": "d@example.net", "connection": {"remote-ip": "192.0.2.1", "local-ip": "127.0.0.1"}})"));
        message.reset();
        release();
    }
    // the hub's end closed both writers: what was appended is in the files
    const auto sent = LogTest::lines(dir.path("send.log"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("[2024-05-01 10:00:00] data:accepted ", 0), 0u) << sent[0];
    EXPECT_NE(sent[0].find("<a@example.org> <b@example.net> [10.0.0.1] [192.0.2.25]"), std::string::npos) << sent[0];
    const auto attempts = LogTest::records(dir.path("send.bin"));
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].identifier(), 1000u);
    EXPECT_EQ(LogTest::lines(dir.path("received.log")),
              std::vector<std::string>{
                  "[2024-05-01 12:00:00] <m1@example.org> <c@example.org> <d@example.net> [192.0.2.1] [127.0.0.1]"});
    const auto received = LogTest::records(dir.path("received.bin"));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].identifier(), 2000u);
    EXPECT_EQ(LogTest::texts(received[0])[1], "<m1@example.org>");
}

} // namespace
