// Parking places on the private broker: the handles, their temporary queues on the publisher threads, the
// flush back into the outbox, and the names and arguments the queues are declared with.
#include "config/file.h"
#include "config/rabbit.h"
#include "email/message.h"
#include "fixtures/command.h"
#include "foundation/logging/log.h"
#include "rabbitmq/check.h"
#include "rabbitmq/flushoperation.h"
#include "rabbitmq/hub.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/locks.h"
#include "rabbitmq/pacer.h"
#include "rabbitmq/publisher.h"
#include "rabbitmq/publishers.h"
#include "rabbitmq/publishing/threads.h"
#include "rabbitmq/queuename.h"
#include "rabbitmq/temporary.h"
#include "rabbitmq/tempqueue.h"
#include "rabbitmq/tempqueueproperties.h"
#include "rabbitmq/topology/broker.h"
#include "rabbitmq/watcher.h"
#include "rabbitmq/watchers.h"
#include "rewrites/rules.h"
#include "status/base/message.h"

#include "amqp/deferreddelete.h"
#include "amqp/deferredqueue.h"
#include "amqp/flags.h"
#include "amqp/numericfield.h"

#include <gtest/gtest.h>

#include <ev.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace
{

using namespace RabbitMQTest;

std::unique_ptr<Config::File> configuration(const std::vector<std::string> &extra = {})
{
    static ConfigTest::Build build;
    std::vector<std::string> all{"--rabbitmq-address=" + node().url(false)};
    all.insert(all.end(), extra.begin(), extra.end());
    return build(all);
}

/// Where parked messages came from: what their deliveries were settled with, from any thread.
class Origin : public PublishingTest::Settled
{
public:
    size_t acked() { return read(acks).size(); }
};

/// The "n" members of the messages a receiver holds, in order.
std::vector<int> numbers(const std::vector<std::shared_ptr<Email::Message>> &messages)
{
    std::vector<int> result;
    for (const auto &message : messages)
        result.push_back(static_cast<int>(message->record.value()["n"].numeric()));
    return result;
}

/// The broker's queues whose name begins with `base`, with their message counts.
std::vector<std::pair<std::string, int>> queues(const std::string &base)
{
    std::vector<std::pair<std::string, int>> result;
    for (const auto &line : ctl("list_queues -q --no-table-headers name messages"))
    {
        auto tab = line.rfind('\t');
        if (tab == std::string::npos || line.rfind(base + " (", 0) != 0) continue;
        result.emplace_back(line.substr(0, tab), std::stoi(line.substr(tab + 1)));
    }
    return result;
}

/// The one queue of `base` and its count, empty when there is none.
std::pair<std::string, int> queue(const std::string &base)
{
    auto found = queues(base);
    EXPECT_LE(found.size(), 1U);
    return found.empty() ? std::pair<std::string, int>() : found.front();
}

struct Parking : ::testing::Test
{
    std::unique_ptr<Config::File> config;
    Norvander::Event::ThreadLoop main;
    Application application;
    std::unique_ptr<Hub> hub;
    std::unique_ptr<RabbitMQ::Publishers> publishers;
    /// The rules the publishers' temporary queues rewrite with; none unless a test sets them before `start`.
    std::shared_ptr<const Rewrites::Settings> rewrites;
    Receiver receiver;
    Origin origin;
    unsigned long tags = 0;

    void SetUp() override
    {
        RabbitMQ::TempQueue::interval = 10.0;
        RabbitMQ::TempQueue::settling = 0.2;
        RabbitMQ::FlushOperation::interval = 0.2;
        RabbitMQ::Pacer::interval = 0.02;
        RabbitMQ::Publisher::grace = 3.0;
    }

    void start(const std::vector<std::string> &extra = {})
    {
        config = configuration(extra);
        {
            RabbitMQ::Check check(config->rabbit().addresses(), true);
            ASSERT_TRUE(check.run(RabbitMQ::Initialize(config->rabbit(), config->delayed(), config->temporary())));
        }
        hub = std::make_unique<Hub>(&main, &application, nullptr, *config);
        // a consumer that never ends keeps the hub passing messages on
        hub->started();
        hub->resume();
        publishers = std::make_unique<RabbitMQ::Publishers>(hub.get(), hub->relay(), nullptr, nullptr, nullptr, *config,
                                                            rewrites);
        hub->publishers(publishers.get());
    }

    void TearDown() override
    {
        // what came back settles into its queue before the publishers wait for their queues' flushes
        receiver.received.clear();
        settle(main.loop());
        publishers.reset();
        hub.reset();
    }

    /// `extra` are further members of the record.
    std::shared_ptr<Email::Message> message(int n, const std::string &extra = "")
    {
        auto record = Norvander::JSON::parse(
            (R"({"recipient": "a@example.org", "envelope": "b@example.org", "n": )" + std::to_string(n) + extra + "}")
                .c_str());
        return std::make_shared<Email::Message>(&origin, config->rabbit(), config->email(), ev_now(main.loop()), record,
                                                ++tags, 0);
    }

    void park(RabbitMQ::Parking &parking, int first, int count)
    {
        for (int n = first; n < first + count; ++n)
            message(n)->park(&parking);
    }

    /// Runs the main loop until `done` holds, at most `seconds`. What the publisher threads do (settling a parked
    /// message's delivery, answers read back with rabbitmqctl) does not wake the main loop, so it looks every 10 ms.
    /// The bound only ends a case that would wait forever: a quorum queue's declaration, consumer and settlements go
    /// through the broker's consensus log, which beside a CPU hog took longer than 20 s.
    bool until(const std::function<bool()> &done, double seconds = 90)
    {
        ev_timer look;
        ev_timer_init(
            &look, [](struct ev_loop *, ev_timer *, int) {}, 0.01, 0.01);
        ev_timer_start(main.loop(), &look);
        bool held = runUntil(main.loop(), done, seconds);
        ev_timer_stop(main.loop(), &look);
        return held;
    }

    /// Record 1 published straight into the broker queue `name`, as another client would, and then held by the
    /// receiver alone.
    void publishInto(const std::string &name)
    {
        Client client(node().url(false));
        client.publish("", name, R"({"recipient": "a@example.org", "envelope": "b@example.org", "n": 1})");
        // sent while the client's loop runs
        client.next(0.5);
        ASSERT_TRUE(until([&] { return receiver.received.size() == 1; }));
        EXPECT_EQ(numbers(receiver.received), std::vector<int>{1});
    }

    /// Gives back the first message the receiver holds: acknowledged when processed, else rejected.
    void settleFirst(bool processed)
    {
        receiver.received.front()->processed = processed;
        receiver.received.erase(receiver.received.begin());
    }
};

TEST(QueueName, LengthsAroundTheLimit)
{
    struct Case
    {
        size_t base;
        size_t kept;
        bool cut;
    } cases[] = {
        {7, 7, false},     // a short base as it is
        {244, 244, false}, // exactly 255 in all
        {245, 241, true},  // one more: cut and marked
        {400, 241, true},
    };
    for (const auto &row : cases)
    {
        std::string base(row.base, 'b');
        RabbitMQ::QueueName name(base);
        const std::string &text = name;
        ASSERT_EQ(text.size(), row.kept + (row.cut ? 3 : 0) + 11) << row.base;
        EXPECT_EQ(text.substr(0, row.kept), base.substr(0, row.kept)) << row.base;
        if (row.cut)
        {
            EXPECT_EQ(text.substr(row.kept, 5), "... (") << row.base;
        }
        auto key = text.substr(text.size() - 9, 8);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
        EXPECT_EQ(text.back(), ')');
    }
    // the cut leaves room for a key of any length
    std::string short_key = RabbitMQ::QueueName(std::string(252, 'b'), "k").value();
    EXPECT_EQ(short_key, std::string(248, 'b') + "... (k)");
}

TEST(QueueName, ReservedNamesAreUniqueAcrossThreads)
{
    std::vector<std::vector<std::string>> taken(4);
    std::vector<std::thread> threads;
    for (auto &names : taken)
        threads.emplace_back(
            [&names]
            {
                for (int i = 0; i < 2000; ++i)
                    names.push_back(RabbitMQ::QueueName::reserve("same"));
            });
    for (auto &thread : threads)
        thread.join();
    std::set<std::string> all;
    for (const auto &names : taken)
        all.insert(names.begin(), names.end());
    EXPECT_EQ(all.size(), 8000U);
    for (const auto &name : all)
    {
        EXPECT_TRUE(RabbitMQ::Locks::instance().contains(name));
        RabbitMQ::Locks::instance().leave(name);
    }
}

TEST(Pacer, TurnsOfTheProcessComeOneIntervalApartOnEveryThread)
{
    RabbitMQ::Pacer::interval = 0.05;
    std::mutex mutex;
    std::vector<double> ran;
    auto clock = []
    { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
    const double start = clock();
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 3; ++thread)
        threads.emplace_back(
            [&]
            {
                Norvander::Event::ThreadLoop loop;
                std::vector<std::unique_ptr<RabbitMQ::Pacer>> pacers;
                for (int i = 0; i < 4; ++i)
                    pacers.push_back(std::make_unique<RabbitMQ::Pacer>(RabbitMQ::Pacer::Schedule::removals,
                                                                       [&]
                                                                       {
                                                                           std::lock_guard lock(mutex);
                                                                           ran.push_back(clock());
                                                                       }));
                for (auto &pacer : pacers)
                    pacer->schedule(&loop);
                // a second request of a pacer that waits takes no second turn
                pacers.back()->schedule(&loop);
                ev_run(loop.loop(), 0);
            });
    for (auto &thread : threads)
        thread.join();
    ASSERT_EQ(ran.size(), 12U);
    // A turn may run late, never early: the k-th action runs k intervals after the first turn at the soonest.
    std::sort(ran.begin(), ran.end());
    for (size_t k = 0; k < ran.size(); ++k)
        EXPECT_GE(ran[k] - start, double(k) * 0.05 - 0.005) << "turn " << k;
}

TEST(Pacer, ADeclarationWaitsForNoRemoval)
{
    // the ends a drain leaves take their turns ahead; a new queue's declaration still comes at once (short turns:
    // those taken here hold back the cases after this one)
    RabbitMQ::Pacer::interval = 0.3;
    Norvander::Event::ThreadLoop loop;
    int removed = 0, declared = 0;
    std::vector<std::unique_ptr<RabbitMQ::Pacer>> removals;
    for (int i = 0; i < 3; ++i)
    {
        removals.push_back(std::make_unique<RabbitMQ::Pacer>(RabbitMQ::Pacer::Schedule::removals, [&] { ++removed; }));
        removals.back()->schedule(&loop);
    }
    RabbitMQ::Pacer declaration(RabbitMQ::Pacer::Schedule::declarations, [&] { ++declared; });
    declaration.schedule(&loop);
    EXPECT_EQ(declared, 1);
    EXPECT_LE(removed, 1);
    EXPECT_TRUE(removals.back()->waiting());
    // the next declaration waits for its own schedule only
    RabbitMQ::Pacer next(RabbitMQ::Pacer::Schedule::declarations, [&] { ++declared; });
    next.schedule(&loop);
    EXPECT_TRUE(next.waiting());
    for (auto &removal : removals)
        removal->cancel();
    next.cancel();
}

TEST(TempQueueProperties, DefaultsAndLifetimeClamp)
{
    auto defaults = configuration();
    RabbitMQ::TempQueueProperties properties(defaults->rabbit(), defaults->temporary());
    // quorum queues, which hand their dead letters to the outbox at least once
    EXPECT_EQ(properties.keys(),
              (std::vector<std::string>{"x-dead-letter-exchange", "x-dead-letter-routing-key", "x-dead-letter-strategy",
                                        "x-expires", "x-message-ttl", "x-overflow", "x-queue-type"}));
    EXPECT_EQ(static_cast<std::string>(properties.get("x-dead-letter-strategy")), "at-least-once");
    EXPECT_EQ(static_cast<std::string>(properties.get("x-overflow")), "reject-publish");
    EXPECT_EQ(properties.get("x-message-ttl").typeID(), 'i');
    EXPECT_EQ(static_cast<uint64_t>(properties.get("x-message-ttl")), 3600000U);
    EXPECT_EQ(properties.get("x-expires").typeID(), 'i');
    EXPECT_EQ(static_cast<uint64_t>(properties.get("x-expires")), 4200000U);
    EXPECT_EQ(static_cast<std::string>(properties.get("x-dead-letter-routing-key")), "outbox");
    EXPECT_EQ(static_cast<std::string>(properties.get("x-queue-type")), "quorum");

    // priorities keep the queues classic, which may be lazy but dead-letter at most once
    auto options = configuration({"--rabbitmq-maxpriority=10", "--rabbitmq-lazy=true"});
    RabbitMQ::TempQueueProperties more(options->rabbit(), options->temporary());
    EXPECT_EQ(more.get("x-max-priority").typeID(), 'B');
    EXPECT_EQ(static_cast<uint64_t>(more.get("x-max-priority")), 10U);
    EXPECT_EQ(static_cast<std::string>(more.get("x-queue-mode")), "lazy");
    EXPECT_EQ(static_cast<std::string>(more.get("x-queue-type")), "classic");
    EXPECT_FALSE(more.contains("x-dead-letter-strategy"));
    EXPECT_FALSE(more.contains("x-overflow"));
    // a quorum queue has no lazy mode to ask for
    auto lazy = configuration({"--rabbitmq-lazy=true"});
    EXPECT_FALSE(RabbitMQ::TempQueueProperties(lazy->rabbit(), lazy->temporary()).contains("x-queue-mode"));

    struct Case
    {
        const char *expires;
        uint32_t ttl;
        uint32_t queue;
    } cases[] = {
        {"4294367", 4294367000U, 4294967000U}, // the longest that fits
        {"4294368", 4294367000U, 4294967000U}, // would wrap to a queue that outlives its messages by minutes
        {"2147483647", 4294367000U, 4294967000U}, {"0", 0U, 600000U}, {"-5", 0U, 600000U},
    };
    for (const auto &row : cases)
    {
        auto config = configuration({std::string("--temporary-expires=") + row.expires});
        RabbitMQ::TempQueueProperties clamped(config->rabbit(), config->temporary());
        EXPECT_EQ(static_cast<uint64_t>(clamped.get("x-message-ttl")), row.ttl) << row.expires;
        EXPECT_EQ(static_cast<uint64_t>(clamped.get("x-expires")), row.queue) << row.expires;
    }
}

TEST_F(Parking, HandleWithoutQueue)
{
    start();
    RabbitMQ::Temporary handle(hub.get(), &receiver, "never", 5);
    EXPECT_FALSE(handle.exists());
    EXPECT_EQ(handle.size(), 0U);
    EXPECT_EQ(handle.loaded(), 0U);
    EXPECT_FALSE(handle.used());
    EXPECT_TRUE(handle.empty());
    handle.flush();
    handle.qos(3);
    EXPECT_FALSE(handle.exists());

    RabbitMQ::Temporary other(hub.get(), &receiver, "never either");
    EXPECT_TRUE(handle.assign(other));
    EXPECT_FALSE(handle.exists());
    EXPECT_FALSE(other.exists());
}

TEST_F(Parking, ParkedBeforeBindingComeBackInOrder)
{
    start();
    RabbitMQ::Temporary handle(hub.get(), &receiver, "in order");
    park(handle, 0, 5);
    // counted from the moment they are parked, before the thread has even started the queue
    EXPECT_TRUE(handle.exists());
    EXPECT_EQ(handle.size(), 5U);
    EXPECT_TRUE(handle.used());
    EXPECT_FALSE(handle.empty());
    // acknowledged once the broker confirmed them in the temporary queue
    ASSERT_TRUE(until([&] { return origin.acked() == 5; }));

    handle.qos(10);
    ASSERT_TRUE(until([&] { return receiver.received.size() == 5; }));
    EXPECT_EQ(numbers(receiver.received), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(handle.size(), 0U);
    EXPECT_EQ(handle.loaded(), 5U);
    EXPECT_FALSE(receiver.received.front()->origin().outbox());
    // a parked message's own delivery was acknowledged once it was in the temporary queue
    EXPECT_TRUE(origin.read(origin.rejects).empty());
}

TEST_F(Parking, WhatComesBackIsRewrittenAgain)
{
    config = configuration();
    rewrites = RewritesTest::rules(
        *config,
        {
            // the settings database outlives a round of --gtest_repeat
            "delete from rewrite_actions",
            "delete from rewrite_triggers",
            "insert into rewrite_triggers (id, precedence) values (1, 1)",
            R"(insert into rewrite_actions (trigger_id, action, value) values (1, 'addtag', '{"tag":"back"}'))",
        });
    start();
    RabbitMQ::Temporary handle(hub.get(), &receiver, "rewritten");
    auto first = message(1);
    rewrites->simple(first);
    // parking takes back the edits of the consumption: the record is parked as it came
    first->park(&handle);
    first.reset();
    ASSERT_TRUE(until([&] { return origin.acked() == 1; }));
    handle.qos(10);
    ASSERT_TRUE(until([&] { return receiver.received.size() == 1; }));
    auto tags = receiver.received.front()->record.value()["tags"];
    ASSERT_EQ(tags.size(), 1U) << tags.str();
    EXPECT_EQ(tags.get(0).str(), "back");
    EXPECT_TRUE(receiver.received.front()->rewritable);
}

/// The cases that depend on how the consumer's prefetch is set: the channel's for classic queues, the consumer's own
/// for quorum queues (which refuse the channel's), where a changed qos takes a new consumer.
struct ParkingTypes : Parking, ::testing::WithParamInterface<std::string>
{
    void start() { Parking::start({"--temporary-type=" + GetParam()}); }
};

TEST_P(ParkingTypes, QosBoundsWhatIsHandedOutAndReservesIt)
{
    start();
    EXPECT_EQ(hub->window(), 1000);
    RabbitMQ::Temporary handle(hub.get(), &receiver, "bounded");
    park(handle, 0, 4);
    handle.qos(2);
    ASSERT_TRUE(until([&] { return receiver.received.size() == 2; }));
    EXPECT_EQ(hub->window(), 998);
    // nothing more arrives while both are held
    until([] { return false; }, 0.5);
    EXPECT_EQ(receiver.received.size(), 2U);
    EXPECT_EQ(handle.loaded(), 2U);

    settleFirst(true);
    ASSERT_TRUE(until([&] { return receiver.received.size() == 2 && numbers(receiver.received)[1] == 2; }));
    EXPECT_EQ(handle.size(), 1U);

    // paused: the consumer goes, and its reservation with it once the broker confirms
    handle.qos(0);
    ASSERT_TRUE(until([&] { return hub->window() == 1000; }));
    EXPECT_TRUE(handle.exists());
    // rejected: back in the broker queue, and counted there again
    settleFirst(false);
    EXPECT_EQ(handle.size(), 2U);
    settleFirst(true);
    ASSERT_TRUE(until([&] { return handle.loaded() == 0; }));

    // a new consumer after the pause; a quorum queue puts the rejected message behind the other
    handle.qos(5);
    ASSERT_TRUE(until([&] { return receiver.received.size() == 2; }));
    auto back = numbers(receiver.received);
    std::sort(back.begin(), back.end());
    EXPECT_EQ(back, (std::vector<int>{1, 3}));
    EXPECT_EQ(hub->window(), 995);
}

TEST_P(ParkingTypes, ChangedQosReachesTheRunningConsumer)
{
    start();
    RabbitMQ::Temporary handle(hub.get(), &receiver, "changed");
    park(handle, 0, 12);
    handle.qos(2);
    ASSERT_TRUE(until([&] { return receiver.received.size() == 2; }));

    // raised while both are held: the channel's prefetch lets three more come; a quorum queue's new consumer has
    // a prefetch of its own, five, beside the two that the last one handed out (so, for a moment after a change,
    // up to twice the qos may be held)
    handle.qos(5);
    const size_t raised = GetParam() == "classic" ? 5 : 7;
    ASSERT_TRUE(until([&] { return receiver.received.size() == raised; })) << receiver.received.size();
    EXPECT_EQ(hub->window(), 995);
    until([] { return false; }, 0.5);
    EXPECT_EQ(receiver.received.size(), raised);

    // lowered below what is held: nothing more until fewer than the new qos are held
    handle.qos(1);
    while (receiver.received.size() > 1)
        settleFirst(true);
    until([] { return false; }, 0.5);
    EXPECT_EQ(receiver.received.size(), 1U) << testing::PrintToString(numbers(receiver.received));
    settleFirst(true);
    ASSERT_TRUE(until([&] { return receiver.received.size() == 1; }));
    EXPECT_EQ(hub->window(), 999);
    until([] { return false; }, 0.5);
    EXPECT_EQ(receiver.received.size(), 1U);
}

TEST_P(ParkingTypes, AConsumerTheBrokerCancelsComesBack)
{
    // Re-declarations a few seconds apart: one that made the quorum queue again before the broker had told the
    // consumer's channel of the removal would meet a consensus group of the same name, which its channel took for
    // the old one's, so that no cancel came.
    RabbitMQ::TempQueue::interval = 3;
    start();
    Lines lines;
    RabbitMQ::Temporary handle(hub.get(), &receiver, "cancelled " + GetParam(), 5);
    park(handle, 0, 1);
    ASSERT_TRUE(until([&] { return receiver.received.size() == 1; }));
    settleFirst(true);
    const std::string name = queue("cancelled " + GetParam()).first;
    ASSERT_EQ(node().ctl("delete_queue '" + name + "'"), 0);
    const std::string warning = "The broker cancelled the consumer of temporary queue \"" + name + "\"";
    ASSERT_TRUE(until([&] { return !lines.starting(warning, Norvander::Logging::warning).empty(); }));
    // made again by its next re-declaration, and consumed again by a new consumer
    ASSERT_TRUE(until([&] { return queue("cancelled " + GetParam()).first == name; }));
    ASSERT_NO_FATAL_FAILURE(publishInto(name));
    // bound again too: what is parked from now on comes back through it
    settleFirst(true);
    park(handle, 2, 1);
    ASSERT_TRUE(until([&] { return receiver.received.size() == 1; }));
    EXPECT_EQ(numbers(receiver.received), std::vector<int>{2});
    EXPECT_EQ(lines.starting(warning, Norvander::Logging::warning).size(), 1U);
    EXPECT_TRUE(application.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Types, ParkingTypes, ::testing::Values("quorum", "classic"));

TEST_F(Parking, ARefusedRedeclarationLeavesTheConsumersChannelOpen)
{
    // Someone makes the deleted quorum queue again as a classic one: each re-declaration is refused for its other
    // type, as the broker refuses one for a while when a quorum queue's old consensus group has not ended yet. The
    // consumer's channel, and so the queue's consumer, must not go with the refusal.
    RabbitMQ::TempQueue::interval = 0.3;
    start({"--temporary-type=quorum"});
    Lines lines;
    RabbitMQ::Temporary handle(hub.get(), &receiver, "redeclaration refused", 5);
    park(handle, 0, 1);
    ASSERT_TRUE(until([&] { return receiver.received.size() == 1; }));
    settleFirst(true);
    const std::string name = queue("redeclaration refused").first;
    // deleted and made again at once, which the queue's own re-declarations may beat: tried until the classic one
    // stands
    EXPECT_EQ(Fixtures::run("/usr/bin/python3 - '" + name + "' " + std::to_string(node().port) + R"( <<'END'
import pika, sys
for attempt in range(50):
    connection = pika.BlockingConnection(pika.ConnectionParameters('127.0.0.1', int(sys.argv[2])))
    try:
        channel = connection.channel()
        channel.queue_delete(sys.argv[1])
        channel.queue_declare(sys.argv[1], durable=True, arguments={'x-queue-type': 'classic'})
        print('declared')
        break
    except pika.exceptions.ChannelClosedByBroker:
        pass
    finally:
        connection.close()
END
)"),
              "declared\n");
    const std::string refusal = "Temporary queue \"" + name + "\" could not be declared again";
    ASSERT_TRUE(until([&] { return lines.starting(refusal, Norvander::Logging::warning).size() >= 2; }));
    ASSERT_NO_FATAL_FAILURE(publishInto(name));
    settleFirst(true);
    EXPECT_TRUE(application.errors.empty());
    ASSERT_EQ(node().ctl("delete_queue '" + name + "'"), 0);
}

TEST_F(Parking, QosAboveTheOutboxQos)
{
    struct Case
    {
        const char *qos;
        uint64_t wanted;
        long window;
    } cases[] = {
        {"3", 50, 3},           // at most rabbitmq-qos; the window cannot drop below its minimum (3)
        {"70000", 70000, 4465}, // and at most what a 16-bit prefetch count carries
    };
    for (const auto &row : cases)
    {
        start({std::string("--rabbitmq-qos=") + row.qos});
        {
            RabbitMQ::Temporary handle(hub.get(), &receiver, std::string("capped ") + row.qos, row.wanted);
            park(handle, 0, 5);
            ASSERT_TRUE(until([&] { return receiver.received.size() == std::min<size_t>(5, std::stoul(row.qos)); }));
            ASSERT_TRUE(until([&] { return hub->window() == row.window; })) << hub->window();
            until([] { return false; }, 0.3);
            EXPECT_EQ(receiver.received.size(), std::min<size_t>(5, std::stoul(row.qos))) << row.qos;
            receiver.received.clear();
        }
        TearDown();
    }
}

TEST_F(Parking, ParkedMessageThatNobodyTakesLeavesAtItsDeadline)
{
    start();
    ASSERT_EQ(node().ctl("purge_queue outbox"), 0);
    Client outbox(node().url(false));
    outbox.consume("outbox");
    // paused: nothing comes back from the queue
    RabbitMQ::Temporary handle(hub.get(), &receiver, "deadline", 0);
    const std::time_t deadline = std::time(nullptr) + 2;
    char date[32];
    std::tm parts{};
    gmtime_r(&deadline, &parts);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &parts);
    message(7, R"(, "maxdelivertime": ")" + std::string(date) + "\"")->park(&handle);
    ASSERT_TRUE(until([&] { return origin.acked() == 1; }));
    // back in the outbox, where it fails as expired, long before the queue's own lifetime of an hour
    auto body = outbox.next(30);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(Norvander::JSON::parse(body->c_str())["n"].numeric(), 7);
    EXPECT_GE(std::time(nullptr), deadline);
    EXPECT_EQ(queue("deadline").second, 0);
}

TEST_F(Parking, RedeclarationCorrectsTheSize)
{
    RabbitMQ::TempQueue::interval = 0.3;
    start();
    RabbitMQ::Temporary handle(hub.get(), &receiver, "recount");
    park(handle, 0, 3);
    ASSERT_TRUE(until([&] { return origin.acked() == 3; }));
    EXPECT_EQ(handle.size(), 3U);
    // nothing consumes: only a re-declaration can bring the count down
    ASSERT_EQ(node().ctl("purge_queue '" + queue("recount").first + "'"), 0);
    ASSERT_TRUE(until([&] { return handle.size() == 0; }));
    EXPECT_TRUE(handle.empty());
}

TEST_F(Parking, AssignMovesTheQueue)
{
    start();
    Receiver other;
    RabbitMQ::Temporary first(hub.get(), &other, "moved", 0);
    RabbitMQ::Temporary second(hub.get(), &receiver, "kept", 1);
    RabbitMQ::Temporary third(hub.get(), &receiver, "third", 0);
    park(first, 0, 2);
    park(third, 0, 1);
    ASSERT_TRUE(until([&] { return origin.acked() == 3; }));

    // into a handle that holds a queue: refused, nothing changes
    EXPECT_FALSE(third.assign(first));
    EXPECT_TRUE(first.exists());
    EXPECT_EQ(third.size(), 1U);

    EXPECT_TRUE(second.assign(first));
    EXPECT_FALSE(first.exists());
    EXPECT_TRUE(second.exists());
    EXPECT_EQ(second.size(), 2U);
    // with the new handle's qos and handler
    ASSERT_TRUE(until([&] { return receiver.received.size() == 1; }));
    until([] { return false; }, 0.3);
    EXPECT_EQ(receiver.received.size(), 1U);
    EXPECT_TRUE(other.received.empty());
}

TEST_F(Parking, DefaultExchangeWithoutBinding)
{
    start({"--temporary-exchange="});
    RabbitMQ::Temporary handle(hub.get(), &receiver, "unbound", 1);
    park(handle, 7, 1);
    ASSERT_TRUE(until([&] { return receiver.received.size() == 1; }));
    EXPECT_EQ(numbers(receiver.received), std::vector<int>{7});
    auto name = queue("unbound").first;
    for (const auto &line : ctl("list_bindings -q --no-table-headers source_name destination_name"))
    {
        if (line.find(name) != std::string::npos)
        {
            EXPECT_EQ(line.substr(0, line.find('\t')), "") << line;
        }
    }
}

/// The "n" members of the next `count` records the client receives, sorted; fewer when they stop coming.
std::vector<int> arrivals(Client &client, size_t count)
{
    std::vector<int> result;
    while (result.size() < count)
    {
        auto body = client.next(20);
        if (!body) break;
        result.push_back(static_cast<int>(Norvander::JSON::parse(body->c_str())["n"].numeric()));
    }
    std::sort(result.begin(), result.end());
    return result;
}

/// What a flush leaves of its queue: a classic queue goes once the broker finds it empty and unused; a quorum queue,
/// which the broker cannot be asked that and whose count leaves out what it holds for its dead-letter move, is left
/// to its lifetimes. Either way the name is free again.
struct Flushes : ParkingTypes
{
    bool flushed(const std::string &base, const std::string &name)
    {
        if (RabbitMQ::Locks::instance().contains(name)) return false;
        auto left = queues(base);
        if (GetParam() == "classic") return left.empty();
        return left.size() == 1 && left.front() == std::make_pair(name, 0);
    }
};

TEST_P(Flushes, FlushSendsTheRestToTheOutbox)
{
    start();
    // what earlier tests' flushes sent there
    ASSERT_EQ(node().ctl("purge_queue outbox"), 0);
    Client outbox(node().url(false));
    outbox.consume("outbox");
    const std::string base = "flushed " + GetParam();
    std::string name;
    {
        RabbitMQ::Temporary handle(hub.get(), &receiver, base, 1);
        park(handle, 0, 3);
        ASSERT_TRUE(until([&] { return receiver.received.size() == 1; }));
        name = queue(base).first;
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(RabbitMQ::Locks::instance().contains(name));
        handle.flush();
        EXPECT_FALSE(handle.exists());
        // the one held comes back unfinished: into the temporary queue, then with the rest to the outbox
        receiver.received.clear();
    }
    EXPECT_EQ(arrivals(outbox, 3), (std::vector<int>{0, 1, 2}));
    ASSERT_TRUE(until([&] { return flushed(base, name); })) << testing::PrintToString(queues(base));
}

TEST_P(Flushes, FlushOfAnEmptyQueue)
{
    start();
    // what earlier tests' flushes sent there
    ASSERT_EQ(node().ctl("purge_queue outbox"), 0);
    Client outbox(node().url(false));
    outbox.consume("outbox");
    const std::string base = "emptied " + GetParam();
    RabbitMQ::Temporary handle(hub.get(), &receiver, base, 1);
    park(handle, 0, 1);
    ASSERT_TRUE(until([&] { return receiver.received.size() == 1; }));
    settleFirst(true);
    ASSERT_TRUE(until([&] { return handle.loaded() == 0; }));
    const auto [name, count] = queue(base);
    ASSERT_EQ(count, 0);
    handle.flush();
    ASSERT_TRUE(until([&] { return flushed(base, name); })) << testing::PrintToString(queues(base));
    EXPECT_FALSE(outbox.next(0.2).has_value());
}

TEST_P(Flushes, FlushBeforeBinding)
{
    start();
    // what earlier tests' flushes sent there
    ASSERT_EQ(node().ctl("purge_queue outbox"), 0);
    Client outbox(node().url(false));
    outbox.consume("outbox");
    const std::string base = "early " + GetParam();
    {
        RabbitMQ::Temporary handle(hub.get(), &receiver, base);
        park(handle, 4, 1);
        handle.flush();
    }
    auto body = outbox.next(20);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(Norvander::JSON::parse(body->c_str())["n"].numeric(), 4);
    ASSERT_TRUE(until(
        [&]
        {
            auto left = queues(base);
            return left.empty() || flushed(base, left.front().first);
        }));
}

INSTANTIATE_TEST_SUITE_P(Types, Flushes, ::testing::Values("quorum", "classic"));

/// The broker's quorum-queue clients hold back commands beyond this many in flight (its own default is 32); 1 makes
/// a held-back acknowledgement, which a close of its channel loses, likely on an idle node too.
struct HeldBackCommands
{
    explicit HeldBackCommands(int limit) { set(limit); }
    ~HeldBackCommands() { set(32); }
    static void set(int limit)
    {
        ctl("eval 'application:set_env(rabbit, quorum_commands_soft_limit, " + std::to_string(limit) + ").'");
    }
};

TEST_F(Parking, WhatAFlushedQueueHandedOutAndSawSettledIsNotSentOnAgain)
{
    // Handed out, flushed (the consumer cancelled), then all acknowledged at once: the flush that follows must find
    // the queue empty. When the queue's channel closed right after those acknowledgements, the broker gave some of
    // them out again, and the flush sent them, delivered already, to the outbox. Rounds, since the broker's loss
    // depends on its timing.
    HeldBackCommands limit(1);
    // an outbox of its own, which nothing consumes: what it holds at the end of a flush is what the flush sent
    Parking::start({"--temporary-type=quorum", "--rabbitmq-outbox=resent"});
    ASSERT_EQ(node().ctl("purge_queue resent"), 0);
    auto outbox = []
    {
        // its delayed queues share the prefix
        for (const auto &[name, count] : ready("resent"))
            if (name == "resent") return count;
        return size_t{1000};
    };
    for (int round = 0; round < 3; ++round)
    {
        const std::string base = "settled " + std::to_string(round);
        RabbitMQ::Temporary handle(hub.get(), &receiver, base, 100);
        park(handle, 0, 100);
        ASSERT_TRUE(until([&] { return receiver.received.size() == 100; })) << round;
        const std::string name = queue(base).first;
        handle.flush();
        for (const auto &message : receiver.received)
            message->processed = true;
        receiver.received.clear();
        ASSERT_TRUE(until([&] { return !RabbitMQ::Locks::instance().contains(name); })) << round;
        // the flush ends once what it sent on is confirmed in the outbox
        ASSERT_EQ(outbox(), 0U) << round;
        // nor does the end of the flush's channel give any back to the queue, which would send it on at its lifetime
        until([] { return false; }, 0.5);
        const auto left = ready(name);
        ASSERT_EQ(left.size(), 1U) << round;
        EXPECT_EQ(left.front().second, 0U) << round;
    }
    EXPECT_EQ(node().ctl("delete_queue resent"), 0);
}

TEST_F(Parking, FlushKeepsAQueueUntilTheBrokerFindsItEmptyAndUnused)
{
    Parking::start({"--temporary-type=classic"});
    ASSERT_EQ(node().ctl("purge_queue outbox"), 0);
    Client outbox(node().url(false));
    outbox.consume("outbox");
    RabbitMQ::Temporary handle(hub.get(), &receiver, "held elsewhere");
    park(handle, 0, 3);
    ASSERT_TRUE(until([&] { return origin.acked() == 3; }));
    const std::string name = queue("held elsewhere").first;
    // Another consumer takes all three and holds them: the queue counts none of them, yet removing it would take
    // them along.
    auto other = std::make_unique<Client>(node().url(false));
    other->hold(name);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(other->next(20).has_value());
    handle.flush();
    // refused, round after round, while the other consumer is there
    until([] { return false; }, 1.0);
    EXPECT_EQ(queue("held elsewhere").first, name);
    EXPECT_TRUE(RabbitMQ::Locks::instance().contains(name));
    // gone: what it held is the queue's again, and the flush sends it on before the queue goes
    other.reset();
    EXPECT_EQ(arrivals(outbox, 3), (std::vector<int>{0, 1, 2}));
    ASSERT_TRUE(until([&] { return queues("held elsewhere").empty() && !RabbitMQ::Locks::instance().contains(name); }));
}

TEST_F(Parking, FlushKeepsWhatAnOutboxThatIsAwayCannotTake)
{
    // an outbox of its own, which goes and comes back
    Parking::start({"--temporary-type=classic", "--rabbitmq-outbox=away"});
    auto declare = [](AMQP::TcpChannel &channel)
    {
        channel.declareQueue("away", AMQP::durable);
        return true;
    };
    RabbitMQ::Temporary handle(hub.get(), &receiver, "outbox away");
    park(handle, 0, 3);
    ASSERT_TRUE(until([&] { return origin.acked() == 3; }));
    const std::string name = queue("outbox away").first;
    ASSERT_EQ(node().ctl("delete_queue away"), 0);
    handle.flush();
    // nothing routes to the outbox: what the flush took goes back, and the queue stays
    until([] { return false; }, 1.0);
    EXPECT_EQ(queue("outbox away"), std::make_pair(name, 3));
    {
        RabbitMQ::Check check(config->rabbit().addresses(), true);
        ASSERT_TRUE(check.run(declare));
    }
    Client outbox(node().url(false));
    outbox.consume("away");
    EXPECT_EQ(arrivals(outbox, 3), (std::vector<int>{0, 1, 2}));
    ASSERT_TRUE(until([&] { return queues("outbox away").empty(); }));
    EXPECT_EQ(node().ctl("delete_queue away"), 0);
}

TEST_F(Parking, BrokerTakesTheLongestLifetime)
{
    start({"--temporary-expires=4294368"});
    RabbitMQ::Temporary handle(hub.get(), &receiver, "longest");
    park(handle, 0, 1);
    ASSERT_TRUE(until([&] { return origin.acked() == 1; }));
    auto lines = ctl("list_queues -q --no-table-headers name arguments");
    auto found = std::find_if(lines.begin(), lines.end(),
                              [](const std::string &line) { return line.rfind("longest (", 0) == 0; });
    ASSERT_NE(found, lines.end());
    EXPECT_NE(found->find("4294967000"), std::string::npos) << *found;
    EXPECT_NE(found->find("4294367000"), std::string::npos) << *found;
    EXPECT_EQ(found->find("x-max-priority"), std::string::npos) << *found;
    EXPECT_EQ(found->find("x-queue-mode"), std::string::npos) << *found;
}

TEST_F(Parking, QueueDeletedUnderItsHandle)
{
    start();
    // what earlier tests' flushes sent there
    ASSERT_EQ(node().ctl("purge_queue outbox"), 0);
    Client outbox(node().url(false));
    outbox.consume("outbox");
    RabbitMQ::Temporary handle(hub.get(), &receiver, "deleted");
    park(handle, 0, 1);
    ASSERT_TRUE(until([&] { return origin.acked() == 1; }));
    ASSERT_EQ(node().ctl("delete_queue '" + queue("deleted").first + "'"), 0);
    // the mandatory publication comes back and goes to the outbox instead
    park(handle, 9, 1);
    auto body = outbox.next(20);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(Norvander::JSON::parse(body->c_str())["n"].numeric(), 9);
}

TEST_F(Parking, RefusedForEveryNameEndsInOneLine)
{
    start();
    Lines lines;
    ASSERT_EQ(node().ctl("set_permissions -p / guest '^$' '.*' '.*'"), 0);
    {
        RabbitMQ::Temporary handle(hub.get(), &receiver, "refused");
        park(handle, 0, 1);
        ASSERT_TRUE(until([&] { return !application.errors.empty(); }));
    }
    EXPECT_EQ(node().ctl("set_permissions -p / guest '.*' '.*' '.*'"), 0);
    auto critical = lines.starting("problem with temporary queue: ", Norvander::Logging::critical);
    ASSERT_EQ(critical.size(), 1U);
    EXPECT_NE(critical[0].find("ACCESS_REFUSED"), std::string::npos) << critical[0];
    EXPECT_NE(application.errors[0].find("ACCESS_REFUSED"), std::string::npos) << application.errors[0];
    EXPECT_TRUE(queues("refused").empty());
    // nothing was acknowledged: the parked message goes back to where it came from
    publishers.reset();
    EXPECT_EQ(origin.acked(), 0U);
    EXPECT_EQ(origin.read(origin.rejects).size(), 1U);
}

TEST_F(Parking, RecordThatCannotBeBuiltGoesToTheOutbox)
{
    start();
    ASSERT_EQ(node().ctl("purge_queue outbox"), 0);
    Client outbox(node().url(false));
    outbox.consume("outbox");
    Lines lines;
    RabbitMQ::Temporary handle(hub.get(), &receiver, "broken");
    park(handle, 1, 1);
    ASSERT_TRUE(until([&] { return origin.acked() == 1; }));
    // sent while the client's loop runs for the outbox
    outbox.publish("", queue("broken").first, "{\"cut\": ");
    EXPECT_FALSE(outbox.next(0.5).has_value());
    handle.qos(5);
    ASSERT_TRUE(until([&] { return receiver.received.size() == 1; }));
    // dead-lettered, not held unsettled: its place in the prefetch and its loaded count are given back
    auto body = outbox.next(20);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*body, "{\"cut\": ");
    ASSERT_TRUE(until([&] { return handle.loaded() == 1; }));
    EXPECT_EQ(lines.starting("Failed to construct message from temporary queue: ", Norvander::Logging::warning).size(),
              1U);
}

TEST_F(Parking, ChannelErrorLeavesTheQueueInert)
{
    RabbitMQ::TempQueue::interval = 0.3;
    start();
    Lines lines;
    // an inert queue stays on the broker until it expires: a base of its own for every run
    static int runs = 0;
    const std::string base = "inert " + std::to_string(++runs);
    RabbitMQ::Temporary handle(hub.get(), &receiver, base);
    park(handle, 0, 1);
    ASSERT_TRUE(until([&] { return origin.acked() == 1; }));
    // The same name taken by another client's exclusive consumer: the queue's own consumer is refused, which closes
    // its channel. When one of its re-declarations comes between the removal and the other's, the other is refused
    // instead: again.
    auto name = queue(base).first;
    std::unique_ptr<Client> holder;
    for (int attempt = 0; attempt < 5 && !holder; ++attempt)
    {
        holder = std::make_unique<Client>(node().url(false));
        if (!holder->take(name, config->temporary().exchange())) holder.reset();
    }
    ASSERT_TRUE(holder);
    handle.qos(3);
    ASSERT_TRUE(
        until([&] { return !lines.starting("problem with temporary queue: ", Norvander::Logging::critical).empty(); }));
    // still held, still parking into the broker queue, and quiet; the publisher's stop does not wait for it
    park(handle, 1, 1);
    ASSERT_TRUE(until([&] { return origin.acked() == 2; }));
    until([] { return false; }, 0.5);
    EXPECT_TRUE(receiver.received.empty());
    EXPECT_TRUE(handle.exists());
    EXPECT_EQ(queue(base).second, 1);
    EXPECT_EQ(lines.starting("problem with temporary queue: ", Norvander::Logging::critical).size(), 1U);
    EXPECT_TRUE(application.errors.empty());
}

/// The console's view: the "consumer" events of the temporary queues.
class Console : public RabbitMQ::Watcher
{
public:
    void send(const Events::Message &event) override { events.push_back(event.json().str()); }
    std::vector<std::string> events;
};

TEST_F(Parking, ConsoleEvent)
{
    start();
    Console console;
    hub->relay().add(&console);
    RabbitMQ::Temporary handle(hub.get(), &receiver, "watched");
    park(handle, 0, 2);
    // the publishers and the statistics report to the same relay
    auto ours = [](const std::string &event) { return event.find(R"("queue": "watched ()") != std::string::npos; };
    ASSERT_TRUE(until([&] { return std::any_of(console.events.begin(), console.events.end(), ours); }));
    auto found = *std::find_if(console.events.begin(), console.events.end(), ours);
    auto event = Norvander::JSON::parse(found.c_str());
    EXPECT_STREQ(event["event"].c_str(), "consumer");
    EXPECT_EQ(std::string(event["address"].c_str()).rfind("127.0.0.1:", 0), 0U) << found;
    EXPECT_STREQ(event["tag"].c_str(), "");
    EXPECT_EQ(event["loaded"].numeric(), 0);
    EXPECT_EQ(event["size"].numeric(), 2);
    hub->relay().remove(&console);
}

// The two cases of a stop come last: the turns they take of the process's one pace are lost, and would hold back
// the declarations of any case after them.

TEST_F(Parking, AStopEndsEveryQueueAtOnceAndLeavesWhatTheyHoldToTheBroker)
{
    // turns far apart: the first queue is declared at once, the others would be seconds later; classic queues,
    // whose counts the broker lists at once
    RabbitMQ::Pacer::interval = 5;
    start({"--temporary-type=classic"});
    std::vector<std::unique_ptr<RabbitMQ::Temporary>> handles;
    for (int i = 0; i < 3; ++i)
    {
        handles.push_back(std::make_unique<RabbitMQ::Temporary>(hub.get(), &receiver, "stop " + std::to_string(i)));
        park(*handles.back(), 10 * i, 2);
    }
    ASSERT_TRUE(until([&] { return origin.acked() >= 2; }));
    hub->stop();
    // what waits for a declaration goes back where it came from, without its turn; the last one's was 10 s away
    ASSERT_TRUE(until([&] { return origin.acked() + origin.read(origin.rejects).size() == 6; }, 8));
    EXPECT_GE(origin.read(origin.rejects).size(), 2U);
    handles.clear();
    settle(main.loop());
    publishers->stop();
    // a declared queue keeps its records, left to its lifetimes; the others were never declared
    size_t kept = 0;
    for (int i = 0; i < 3; ++i)
    {
        const auto found = queues("stop " + std::to_string(i));
        if (found.empty()) continue;
        EXPECT_EQ(found.front().second, 2) << found.front().first;
        kept += 2;
        ASSERT_EQ(node().ctl("delete_queue '" + found.front().first + "'"), 0);
    }
    EXPECT_EQ(kept, origin.acked());
}

TEST_F(Parking, AStopEndsWithinItsGraceWhenTheBrokerStopsAnswering)
{
    RabbitMQ::Publisher::grace = 1;
    start({"--temporary-type=classic"});
    RabbitMQ::Temporary handle(hub.get(), &receiver, "frozen");
    park(handle, 0, 3);
    ASSERT_TRUE(until([&] { return origin.acked() == 3; }));
    handle.qos(10);
    ASSERT_TRUE(until([&] { return receiver.received.size() == 3; }));
    const pid_t beam = std::stoi(Fixtures::readFile(node().dir + "/beam.pid"));
    ASSERT_EQ(kill(beam, SIGSTOP), 0);
    hub->stop();
    // given back, but the broker never hears of it: the settlements wait with everything else
    receiver.received.clear();
    handle.flush();
    auto stopped = std::async(std::launch::async, [&] { publishers->stop(); });
    const bool ended = stopped.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    kill(beam, SIGCONT);
    stopped.wait();
    EXPECT_TRUE(ended) << "the publishers waited for a broker that does not answer";
    // the closed connection gave back what was handed out
    ASSERT_TRUE(until([&] { return queue("frozen").second == 3; }, 60));
    ASSERT_EQ(node().ctl("delete_queue '" + queue("frozen").first + "'"), 0);
}

} // namespace
