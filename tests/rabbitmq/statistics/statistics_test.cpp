// The retry statistics: the per-second ring, the console event built from it, and the statistics thread
// reporting through the relay while the console watches.
#include "../../config/helpers.h"
#include "config/file.h"
#include "rabbitmq/outboxes.h"
#include "rabbitmq/run.h"
#include "rabbitmq/statistics.h"
#include "rabbitmq/watcher.h"
#include "rabbitmq/watchers.h"

#include <gtest/gtest.h>

#include <ev.h>

#include <cmath>
#include <thread>

namespace
{

Status::Tags tags(const char *json)
{
    return Status::Tags(Norvander::JSON::parse(json));
}

/// The "totals" entries that are not 0, as offset: count.
std::map<int, int64_t> counted(const Events::Message &event)
{
    std::map<int, int64_t> result;
    auto totals = event.json()["totals"];
    for (int i = 0; i < static_cast<int>(totals.size()); ++i)
        if (totals.get(i).numeric() != 0) result[i] = totals.get(i).numeric();
    return result;
}

TEST(Counter, AdvancesAndCounts)
{
    Norvander::Event::ThreadLoop clock;
    struct Case
    {
        const char *what;
        std::vector<long> items;      // offsets from the first current second
        long advance;                 // update to current + advance
        std::map<int, int64_t> slots; // offsets from the new current second
        int64_t total;
    } cases[] = {
        {"two items", {2, 5}, 0, {{2, 1}, {5, 1}}, 2},
        {"two seconds later", {2, 5}, 2, {{0, 1}, {3, 1}}, 2},
        {"due now counts, a second earlier not", {0, -1}, 0, {{0, 1}}, 1},
        {"1023 seconds keep the new current second only", {0, 5, 1023}, 1023, {{0, 1}}, 1},
        {"1024 seconds clear", {0, 5, 1023}, 1024, {}, 0},
        {"beyond the window: an earlier second's slot", {1024 + 3}, 0, {{3, 1}}, 1},
    };
    for (const auto &row : cases)
    {
        RabbitMQ::Counter counter(&clock);
        long base = counter.current();
        for (long item : row.items)
            counter.increment(base + item);
        counter.update(base + row.advance);
        std::map<int, int64_t> slots;
        for (int offset = 0; offset < RabbitMQ::Counter::window; ++offset)
            if (counter.at(offset) != 0) slots[offset] = counter.at(offset);
        EXPECT_EQ(slots, row.slots) << row.what;
        EXPECT_EQ(counter.total(), row.total) << row.what;
        EXPECT_EQ(counter.current(), base + row.advance) << row.what;
    }
}

struct Statistics : ::testing::Test
{
    std::unique_ptr<Config::File> config = ConfigTest::Build()();
    RabbitMQ::Outboxes outboxes{config->rabbit(), config->delayed()};
    Norvander::Event::ThreadLoop main;
    RabbitMQ::Watchers relay{&main};
};

TEST_F(Statistics, EventFromTheCounters)
{
    RabbitMQ::Statistics statistics(&outboxes, relay);
    // without the thread, the statistics loop is this thread's to run
    auto run = [&] { ev_run(statistics.loop()->loop(), EVRUN_NOWAIT); };

    Events::Statistics empty(statistics.totals(), statistics.domains(), statistics.tags());
    EXPECT_EQ(empty.json()["event"].str(), "rabbit-statistics");
    EXPECT_EQ(empty.json()["totals"].size(), 1024U);
    EXPECT_TRUE(counted(empty).empty());
    EXPECT_EQ(empty.json()["domains"].type(), fjson_type_object);
    EXPECT_EQ(empty.json()["domains"].size(), 0U);
    EXPECT_EQ(empty.json()["tags"].type(), fjson_type_object);
    EXPECT_EQ(empty.json()["tags"].size(), 0U);

    long base = static_cast<long>(std::floor(ev_now(statistics.loop()->loop())));
    statistics.add(Norvander::Dns::Hostname("Example.ORG"), tags(R"(["b", "a"])"), base + 2);
    statistics.add(Norvander::Dns::Hostname("example.org"), tags(R"(["a"])"), base + 5);
    statistics.add(Norvander::Dns::Hostname("late.test"), tags(R"(["gone"])"), base - 1);
    run();
    long current = statistics.totals().current();

    Events::Statistics event(statistics.totals(), statistics.domains(), statistics.tags());
    EXPECT_EQ(counted(event), (std::map<int, int64_t>{{base + 2 - current, 1}, {base + 5 - current, 1}}));
    EXPECT_EQ(event.json()["domains"].str(), R"({ "Example.ORG": 2 })");
    EXPECT_EQ(event.json()["tags"].str(), R"({ "a": 2, "b": 1 })");
    // the entries of the late item exist but count nothing
    EXPECT_EQ(statistics.domains().size(), 2U);
    EXPECT_EQ(statistics.tags().size(), 3U);

    for (const auto *counter : {&statistics.totals(), &statistics.domains().begin()->second})
        counter->update(current + 2);
    for (const auto &[tag, counter] : statistics.tags())
        counter.update(current + 2);
    Events::Statistics later(statistics.totals(), statistics.domains(), statistics.tags());
    EXPECT_EQ(counted(later), (std::map<int, int64_t>{{base - current, 1}, {base + 3 - current, 1}}));
}

/// The console: collects the events the relay passes on.
struct Console : RabbitMQ::Watcher
{
    void send(const Events::Message &event) override { events.push_back(event); }
    std::vector<Events::Message> events;
};

TEST_F(Statistics, ThreadReportsOnlyWhileWatched)
{
    Console console;
    {
        RabbitMQ::Statistics statistics(&outboxes, relay);
        statistics.start();
        long due = static_cast<long>(std::floor(ev_time())) + 600;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(
                [&, t]()
                {
                    for (int i = 0; i < 100; ++i)
                        statistics.add(Norvander::Dns::Hostname(t % 2 == 0 ? "even.test" : "odd.test"),
                                       tags(R"(["t"])"), due);
                });
        for (auto &thread : threads)
            thread.join();

        // nobody watches: no event in a second and a half
        EXPECT_FALSE(RabbitMQTest::runUntil(
            main.loop(), [&] { return !console.events.empty(); }, 1.5));

        relay.add(&console);
        auto complete = [&]
        {
            for (const auto &event : console.events)
                if (event.json()["tags"]["t"].numeric() == 400) return true;
            return false;
        };
        ASSERT_TRUE(RabbitMQTest::runUntil(main.loop(), complete, 10.0));
        const auto &last = console.events.back();
        EXPECT_EQ(last.json()["domains"].str(), R"({ "even.test": 200, "odd.test": 200 })");
        relay.remove(&console);
    }
}

} // namespace
