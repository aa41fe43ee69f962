// The console-event relay, the once-a-second monitor, and the registry of temporary queue names.
#include "rabbitmq/locks.h"
#include "rabbitmq/monitor.h"
#include "rabbitmq/run.h"
#include "rabbitmq/watchable.h"
#include "rabbitmq/watcher.h"
#include "rabbitmq/watchers.h"

#include "foundation/event/loop.h"
#include "status/base/message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{

class Event : public Events::Message
{
public:
    explicit Event(int n) : Message("consumer") { _json.set("n", Norvander::JSON::Value(int64_t(n))); }
};

/// A subscriber that writes what it got into a shared log, as "name:n".
class Subscriber : public RabbitMQ::Watcher
{
public:
    Subscriber(std::string name, std::vector<std::string> &log) : _name(std::move(name)), _log(log) {}
    void send(const Events::Message &event) override
    {
        _log.push_back(_name + ":" + event.json()["n"].str());
        EXPECT_STREQ(event.json()["event"].c_str(), "consumer");
    }

private:
    std::string _name;
    std::vector<std::string> &_log;
};

TEST(Relay, EverySubscriberGetsEveryEventInOrder)
{
    Norvander::Event::ThreadLoop loop;
    RabbitMQ::Watchers relay(&loop);
    std::vector<std::string> log;
    Subscriber a("a", log), b("b", log);

    // nobody subscribes: events are dropped, and threads are told not to build them
    EXPECT_EQ(relay.count(), 0);
    relay.send(Event(0));
    RabbitMQTest::settle(loop.loop());
    EXPECT_TRUE(log.empty());

    relay.add(&a);
    relay.add(&b);
    EXPECT_EQ(relay.count(), 2);
    std::thread(
        [&]
        {
            for (int n = 1; n <= 3; ++n)
                relay.send(Event(n));
        })
        .join();
    ASSERT_TRUE(RabbitMQTest::runUntil(loop.loop(), [&] { return log.size() == 6; }));
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "a:2", "a:3", "b:1", "b:2", "b:3"}));

    log.clear();
    relay.remove(&a);
    relay.remove(&a);
    EXPECT_EQ(relay.count(), 1);
    relay.send(Event(4));
    ASSERT_TRUE(RabbitMQTest::runUntil(loop.loop(), [&] { return log.size() == 1; }));
    EXPECT_EQ(log, std::vector<std::string>{"b:4"});

    // stopped: what waits is dropped and nothing is delivered any more
    log.clear();
    relay.send(Event(5));
    relay.stop();
    relay.send(Event(6));
    RabbitMQTest::settle(loop.loop());
    EXPECT_TRUE(log.empty());
}

class Counted : public RabbitMQ::Watchable
{
public:
    void onOutdated(RabbitMQ::Watchers &) override { ++outdated; }
    int outdated = 0;
};

TEST(Monitor, ReportsOnlyWhileWatchedAndDoesNotKeepItsLoopAlive)
{
    Norvander::Event::ThreadLoop main;
    RabbitMQ::Watchers relay(&main);
    std::vector<std::string> log;
    Subscriber console("console", log);
    // the owner's own loop: the first expiry is due at once, and the loop ends after it since nothing else
    // keeps it running
    Norvander::Event::ThreadLoop own;
    Counted object;
    RabbitMQ::Monitor monitor(&object, &relay);

    monitor.start(&own);
    ev_run(own.loop(), 0);
    EXPECT_EQ(object.outdated, 0) << "nobody watches";

    relay.add(&console);
    monitor.stop();
    monitor.start(&own);
    ev_run(own.loop(), 0);
    EXPECT_EQ(object.outdated, 1);

    relay.remove(&console);
    monitor.stop();
    monitor.start(&own);
    ev_run(own.loop(), 0);
    EXPECT_EQ(object.outdated, 1);
}

TEST(Locks, ANameIsHeldByOneTakerAtATime)
{
    RabbitMQ::Locks &locks = RabbitMQ::Locks::instance();
    EXPECT_EQ(&locks, &RabbitMQ::Locks::instance());
    constexpr int names = 200, threads = 8;
    std::vector<std::atomic<int>> takers(names);
    std::vector<std::thread> racing;
    for (int t = 0; t < threads; ++t)
        racing.emplace_back(
            [&]
            {
                for (int n = 0; n < names; ++n)
                    if (locks.enter("parking-" + std::to_string(n))) ++takers[n];
            });
    for (auto &thread : racing)
        thread.join();
    for (int n = 0; n < names; ++n)
        EXPECT_EQ(takers[n].load(), 1) << n;

    EXPECT_TRUE(locks.contains("parking-7"));
    locks.leave("parking-7");
    EXPECT_FALSE(locks.contains("parking-7"));
    locks.leave("parking-7");
    EXPECT_TRUE(locks.enter("parking-7"));
    EXPECT_FALSE(locks.enter("parking-7"));
    for (int n = 0; n < names; ++n)
        locks.leave("parking-" + std::to_string(n));
}

} // namespace
