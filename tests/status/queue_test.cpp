// The message queue on a private broker at chosen seconds: its limit from the outflow, parking by limit, low mark and
// pause with the prefetch of its broker queue, the idle pass that tries one message per key, and the hand-over of its
// parking place.
#include "status/doubles/journal.h"
#include "status/queuefixture.h"

#include "dns/ipaddress.h"
#include "foundation/toolbox/datetime.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

using Norvander::Dns::IpAddress;
using Strings = std::vector<std::string>;
using Tests::QueueTest;
using Broker = std::vector<std::pair<int, int>>;

/// The "n" of the messages that were parked (a parked message is marked processed).
std::vector<int> parked(const std::vector<Email::Deliverable> &messages)
{
    std::vector<int> result;
    for (const auto &deliverable : messages)
        if (deliverable.message()->processed)
            result.push_back(static_cast<int>(deliverable.message()->record.value()["n"].numeric()));
    return result;
}

TEST_F(QueueTest, WithoutOutflowTheLimitFallsToOneAtTheFirstTick)
{
    Status::Queue &queue = this->queue(100);
    std::vector<Email::Deliverable> messages;
    for (int n = 1; n <= 5; ++n)
        queue.append(messages.emplace_back(message(n)));
    EXPECT_EQ(queue.limit(), 100u);
    EXPECT_FALSE(queue.parking().exists());

    tick(queue, 1);
    EXPECT_EQ(queue.limit(), 1u);
    EXPECT_EQ(queue.low(), 1u);
    EXPECT_EQ(numbers(queue), std::vector<int>{1});
    EXPECT_EQ(parked(messages), (std::vector<int>{2, 3, 4, 5})) << "the newest go first";
    EXPECT_EQ(heard.back().overflows, 1);
}

TEST_F(QueueTest, FiveASecondForAMinuteKeepFiftyInMemory)
{
    Status::Queue &queue = this->queue(1000);
    for (long second = 0; second < 60; ++second)
    {
        // the made second has no tick: the first comes a second later
        if (second > 0) tick(queue, second);
        for (int n = 0; n < 5; ++n)
            queue.append(message(n));
        for (int n = 0; n < 5; ++n)
            EXPECT_FALSE(queue.extract_front().empty());
    }
    tick(queue, 60);
    EXPECT_EQ(queue.limit(), 50u);
    EXPECT_EQ(queue.low(), 40u);
    EXPECT_FALSE(queue.parking().exists()) << "never more than the limit in memory";
}

TEST_F(QueueTest, WithoutMaximumOnlyAPauseParks)
{
    Status::Queue &queue = this->queue(0);
    std::vector<Email::Deliverable> messages;
    for (int n = 1; n <= 20; ++n)
        queue.append(messages.emplace_back(message(n)));
    tick(queue, 1);
    EXPECT_EQ(queue.size(), 20u);
    EXPECT_TRUE(parked(messages).empty());

    queue.paused(true);
    queue.append(messages.emplace_back(message(21)));
    EXPECT_EQ(parked(messages), std::vector<int>{21});
    ASSERT_TRUE(until([] { return broker("from:192.0.2.7 to:q.test") == Broker{{1, 0}}; }));
    // no limit opens the broker queue again once the pause is lifted: it is flushed instead of left behind
    queue.paused(false);
    EXPECT_FALSE(queue.parking().exists());
    EXPECT_EQ(heard.back().flushes, 1);
    ASSERT_TRUE(until([] { return drained("from:192.0.2.7 to:q.test"); }));

    // a maximum that goes to 0 flushes what the limit parked
    Status::Queue &limited = this->queue(10, "192.0.2.8");
    limited.paused(true);
    limited.append(message(22));
    ASSERT_TRUE(limited.parking().exists());
    limited.limit(0);
    EXPECT_FALSE(limited.parking().exists());
    EXPECT_EQ(heard.back().flushes, 1);
}

TEST_F(QueueTest, OnceItParksTheOutboxStopsAtTheLowMarkAndReturnsFillToTheLimit)
{
    Status::Queue &queue = this->queue(100);
    // one message a second leaves in the made second: limit 10, low mark 8
    queue.append(message(1));
    queue.extract_front();
    queue.onExpired();
    ASSERT_EQ(queue.limit(), 10u);
    ASSERT_EQ(queue.low(), 8u);

    std::vector<Email::Deliverable> messages;
    for (int n = 2; n <= 12; ++n)
        queue.append(messages.emplace_back(message(n)));
    EXPECT_EQ(parked(messages), std::vector<int>{2}) << "full: the oldest from the outbox makes room";
    EXPECT_EQ(heard.back().overflows, 1);
    for (int i = 0; i < 3; ++i)
        queue.extract_front();
    ASSERT_EQ(queue.size(), 7u);

    struct Step
    {
        const char *shows;
        int n;
        bool returned;
        size_t size;
        std::vector<int> parked;
    } steps[] = {
        {"below the low mark: kept", 13, false, 8, {2}},
        {"at the low mark, from the outbox: parked", 14, false, 8, {2, 14}},
        {"back from parking: kept up to the limit", 15, true, 9, {2, 14}},
        {"back from parking: kept up to the limit", 16, true, 10, {2, 14}},
        {"full: the oldest fresh one from the outbox makes room", 17, true, 10, {2, 6, 14}},
    };
    for (const auto &step : steps)
    {
        queue.append(messages.emplace_back(step.returned ? returned(step.n) : message(step.n)));
        EXPECT_EQ(queue.size(), step.size) << step.shows;
        EXPECT_EQ(parked(messages), step.parked) << step.shows;
    }
    EXPECT_EQ(numbers(queue), (std::vector<int>{7, 8, 9, 10, 11, 12, 13, 15, 16, 17}));

    // nothing fresh left to make room with: a full queue takes one more back from parking
    Status::Queue &full = this->queue(100, "192.0.2.8");
    tick(full, 1);
    full.append(returned(1));
    full.append(returned(2));
    EXPECT_EQ(numbers(full), (std::vector<int>{1, 2}));
}

TEST_F(QueueTest, APauseStopsTheBrokerQueueHandingBackAndEmptyingTheQueueEndsParking)
{
    const std::string name = "from:192.0.2.7 to:q.test";
    Status::Queue &queue = this->queue(100);
    queue.append(message(1));
    queue.paused(true);
    std::vector<Email::Deliverable> messages{message(2)};
    queue.append(messages.back());
    EXPECT_EQ(parked(messages), std::vector<int>{2});
    ASSERT_TRUE(until([&] { return broker(name) == Broker{{1, 0}}; })) << "no consumer while paused";

    // resumed: the limit (1 without outflow) is the prefetch again, and the parked message comes back to the root
    queue.paused(false);
    EXPECT_EQ(queue.limit(), 1u);
    ASSERT_TRUE(until([&] { return broker(name) == Broker{{0, 1}}; }));
    EXPECT_EQ(heard.back().flushes, 0) << "a message in memory keeps the parking place";
    queue.paused(true);
    ASSERT_TRUE(until([&] { return broker(name) == Broker{{0, 0}}; }));
    queue.paused(false);
    ASSERT_TRUE(until([&] { return broker(name) == Broker{{0, 1}}; }));

    // the last message in memory leaves, nothing is parked: parking ends
    EXPECT_FALSE(queue.extract_front().empty());
    EXPECT_EQ(heard.back().flushes, 1);
    EXPECT_FALSE(queue.parking().exists());
    ASSERT_TRUE(until([&] { return drained(name); }));
}

TEST_F(QueueTest, AParkedMessageReturningToAnEmptyQueueEndsParking)
{
    Status::Queue &queue = this->queue(100);
    queue.paused(true);
    queue.append(message(1));
    EXPECT_EQ(heard.back().overflows, 1);
    queue.paused(false);
    ASSERT_TRUE(until([&] { return heard.back().flushes == 1; }));
    EXPECT_FALSE(queue.parking().exists());
    ASSERT_TRUE(until([] { return drained("from:192.0.2.7 to:q.test"); }));
}

TEST_F(QueueTest, AFullPrependParksTheLast)
{
    Status::Queue &queue = this->queue(3);
    std::vector<Email::Deliverable> messages;
    for (int n = 1; n <= 2; ++n)
        queue.append(messages.emplace_back(message(n)));
    EXPECT_TRUE(queue.prepend(messages.emplace_back(message(3))));
    EXPECT_TRUE(parked(messages).empty()) << "room left";
    EXPECT_TRUE(queue.prepend(messages.emplace_back(message(4))));
    EXPECT_EQ(numbers(queue), (std::vector<int>{4, 3, 1}));
    EXPECT_EQ(parked(messages), std::vector<int>{2});
    EXPECT_EQ(heard.back().overflows, 1);
}

TEST_F(QueueTest, AnIdlePassTriesEachKeyOnceAndStops)
{
    Status::Queue &queue = this->queue(0);
    EXPECT_FALSE(queue.run()) << "nothing to run";
    const char *pair = R"(,"ips":["192.0.2.7","192.0.2.8"])";
    struct Queued
    {
        int n;
        std::string members;
        bool tried;
    } queued[] = {
        {1, pair, false},
        {2, pair, false},                                  // the same set: skipped
        {3, R"(,"ips":["192.0.2.7"])", false},             // another set
        {4, "", false},                                    // no set
        {5, "", false},                                    // skipped
        {6, R"(,"ips":["192.0.2.8","192.0.2.7"])", false}, // the first set in another order: skipped
        {7, "", true},                                     // no set, but a pair tried already
    };
    for (const auto &q : queued)
    {
        Email::Deliverable deliverable = message(q.n, q.members);
        if (q.tried) deliverable.message()->results.tried(IpAddress("192.0.2.7"), IpAddress("198.51.100.1"));
        queue.append(deliverable);
    }
    Doubles::journal().clear();
    EXPECT_TRUE(queue.run());
    EXPECT_TRUE(queue.running());
    // the pass runs in an idle moment of the loop, which a busy machine's late timers may put off for some turns
    ASSERT_TRUE(until([&] { return !queue.running(); }));
    EXPECT_EQ(Doubles::journal(),
              (Strings{"queue.process(1)", "queue.process(3)", "queue.process(4)", "queue.process(7)"}));
    EXPECT_FALSE(queue.running());
    EXPECT_EQ(heard.back().stops, 1);
    EXPECT_EQ(queue.size(), 7u);

    // without a group nothing can be routed
    Tests::Heard none;
    Status::Queue groupless(root.get(), &none, 0);
    groupless.append(message(8));
    EXPECT_FALSE(groupless.run());
    groupless.release(false);
}

TEST_F(QueueTest, WhatWaitsInMemoryPastItsDeadlineFailsAtTheNextTickWhateverHoldsItBack)
{
    // at second 10 after the start; the others may wait for years
    const std::string ends =
        R"(,"maxdelivertime":")" + std::string(Norvander::Toolbox::DateTime(double(start + 10)).sql()) + R"(")";
    // without a maximum, so that no limit parks them
    Status::Queue &held = queue(0);
    Status::Queue &paused = queue(0, "192.0.2.8");
    paused.paused(true);
    std::vector<Email::Deliverable> messages{message(1, ends), message(2), message(3, ends)};
    for (const auto &deliverable : messages)
        held.append(deliverable);
    held.prepend(message(4, ends));
    tick(held, 10);
    EXPECT_EQ(numbers(held), (std::vector<int>{4, 1, 2, 3})) << "not before its deadline";
    EXPECT_TRUE(outcomes.published.empty());

    tick(held, 11);
    EXPECT_EQ(numbers(held), std::vector<int>{2});
    const std::string expired = "failure: Message expired before delivery (5.4.7)";
    EXPECT_EQ(outcomes.published, (std::vector<std::string>{expired, expired, expired}));

    // a message of a paused queue stays in memory until the pause ends, but not past its deadline
    paused.prepend(message(5, ends));
    tick(paused, 11);
    EXPECT_TRUE(paused.empty());
    EXPECT_EQ(outcomes.published.size(), 4u);
    EXPECT_FALSE(paused.parking().exists());
}

TEST_F(QueueTest, ATransferHandsTheParkingPlaceOverOnlyToAQueueThatDoesNotPark)
{
    const std::string a = "from:192.0.2.7 to:q.test", b = "from:192.0.2.8 to:q.test";
    Status::Queue &from = queue(100, "192.0.2.7");
    Tests::Heard &fromHeard = heard.back();
    Status::Queue &parking = queue(100, "192.0.2.8");
    from.paused(true);
    parking.paused(true);
    from.append(message(1));
    parking.append(message(2));
    from.prepend(message(3));
    ASSERT_TRUE(until([&] { return broker(a) == Broker{{1, 0}} && broker(b) == Broker{{1, 0}}; }));
    from.transfer(parking);
    EXPECT_EQ(fromHeard.flushes, 1) << "flushed, not handed over";
    EXPECT_TRUE(from.empty());
    EXPECT_FALSE(from.parking().exists());
    ASSERT_TRUE(until([&] { return drained(a); }));
    EXPECT_EQ(broker(b), (Broker{{1, 0}}));

    // a queue made later, not parking, takes the broker queue over with its own prefetch, and the earlier start
    Status::Queue &giving = queue(100, "192.0.2.9");
    Tests::Heard &givingHeard = heard.back();
    giving.paused(true);
    giving.append(message(4));
    loop.at(double(start + 3));
    Status::Queue &taking = queue(100, "192.0.2.10");
    Tests::Heard &takingHeard = heard.back();
    ASSERT_EQ(taking.throughput().start, start + 3);
    giving.transfer(taking);
    EXPECT_EQ(givingHeard.flushes, 1) << "its own parking ended";
    EXPECT_FALSE(giving.parking().exists());
    EXPECT_TRUE(taking.parking().exists());
    EXPECT_EQ(taking.throughput().start, start);
    // the taker is not paused: the message comes back to it, and its own parking ends
    ASSERT_TRUE(until([&] { return takingHeard.flushes == 1; }));
    ASSERT_TRUE(until([] { return drained("from:192.0.2.9 to:q.test"); }));
}

} // namespace
