#include "status/queues/throughput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

using Status::QueueLimits;
using Status::Throughput;

// What a queue's timer sees: the tick folds the second that ended, then `perSecond` messages leave.
float steady(Throughput<10> &throughput, int64_t from, int64_t seconds, unsigned perSecond)
{
    for (int64_t t = from; t < from + seconds; ++t)
    {
        throughput.fold(t);
        for (unsigned i = 0; i < perSecond; ++i)
            throughput.counted(t);
    }
    throughput.fold(from + seconds);
    return throughput.estimate(from + seconds);
}

TEST(Throughput, ANewQueueWithoutOutflowFallsToOne)
{
    Throughput<10> throughput(1000);
    EXPECT_EQ(throughput.estimate(1000), 0.0f);
    throughput.fold(1001);
    EXPECT_EQ(throughput.estimate(1001), 0.0f);
    const QueueLimits limits = Status::queueLimits(throughput.estimate(1001), 100);
    EXPECT_EQ(limits.limit, 1u);
    EXPECT_EQ(limits.low, 1u);
}

TEST(Throughput, FiveAMinuteSettlesOnFiftyAndForty)
{
    Throughput<10> throughput(1000);
    const float rate = steady(throughput, 1000, 60, 5);
    EXPECT_NEAR(rate, 5.0f, 0.01f);
    const QueueLimits limits = Status::queueLimits(rate, 1000);
    EXPECT_EQ(limits.limit, 50u);
    EXPECT_EQ(limits.low, 40u);
}

TEST(Throughput, AMessageOpeningASecondCountsInTheOneThatEnded)
{
    Throughput<10> throughput(1000);
    throughput.counted(1000);
    throughput.counted(1000);
    // Young and still in its first second: what it saw, as a rate.
    EXPECT_EQ(throughput.estimate(1000), 2.0f);
    throughput.counted(1001);
    EXPECT_EQ(throughput.count, 0u);
    EXPECT_EQ(throughput.second, 1001);
    EXPECT_FLOAT_EQ(throughput.average, 0.3f);
    // One second old: the average over the tenth of the window it has lived.
    EXPECT_FLOAT_EQ(throughput.estimate(1001), 3.0f);
    throughput.counted(1001);
    EXPECT_FLOAT_EQ(throughput.estimate(1001), 3.1f);
}

TEST(Throughput, GapsOfTheWindowAndBeyond)
{
    Throughput<10> throughput(1000);
    steady(throughput, 1000, 30, 4);
    throughput.counted(1030);
    throughput.counted(1030);
    // Exactly the window: the last second's count replaces the average.
    throughput.fold(1040);
    EXPECT_FLOAT_EQ(throughput.estimate(1040), 2.0f);
    // Past the window: nothing left of it.
    throughput.counted(1040);
    throughput.fold(1051);
    EXPECT_EQ(throughput.estimate(1051), 0.0f);
    EXPECT_EQ(throughput.count, 0u);
}

TEST(Throughput, AClockSetBackKeepsTheAverage)
{
    Throughput<10> throughput(1000);
    const float rate = steady(throughput, 1000, 20, 3);
    throughput.counted(995);
    EXPECT_EQ(throughput.second, 995);
    EXPECT_FLOAT_EQ(throughput.average, rate);
    EXPECT_GE(throughput.estimate(995), 0.0f);
}

TEST(Throughput, Merge)
{
    struct Case
    {
        int64_t second, otherSecond;
        float expected;
        int64_t expectedSecond;
    };
    // This queue's average 4, the other's 2.
    const Case cases[] = {
        {1100, 1103, 2.0f + 3 * 4.0f / 10, 1103}, // this one lags: weighted by the lag over the window
        {1100, 1100, 6.0f, 1100},                 // same second: summed
        {1105, 1100, 2.0f * 5 / 10 + 4.0f, 1105}, // the other lags: its average weighted, its second moves on
    };
    for (const Case &c : cases)
    {
        Throughput<10> mine(1000), other(1050);
        mine.average = 4;
        mine.second = c.second;
        other.average = 2;
        other.second = c.otherSecond;
        mine.merge(other);
        EXPECT_FLOAT_EQ(other.average, c.expected) << c.second << " into " << c.otherSecond;
        EXPECT_EQ(other.second, c.expectedSecond);
        EXPECT_EQ(other.start, 1000);
        Throughput<10> younger(1200);
        other.merge(younger);
        EXPECT_EQ(younger.start, 1000);
    }
}

TEST(Throughput, Limits)
{
    struct Case
    {
        float estimate;
        uint64_t maximum, limit, low;
    };
    const Case cases[] = {
        {0.0f, 100, 1, 1},  // no outflow: one in memory
        {0.04f, 100, 1, 1}, // rounds to none
        {0.05f, 100, 1, 1}, // rounds to one; the low mark never below one
        {5.0f, 1000, 50, 40},
        {4.96f, 1000, 50, 40},    // nearest whole message
        {5.0f, 30, 30, 24},       // the maximum caps it
        {1e30f, 1000, 1000, 800}, // no overflow on the way
        {std::numeric_limits<float>::quiet_NaN(), 1000, 1, 1},
        {-3.0f, 1000, 1, 1},
    };
    for (const Case &c : cases)
    {
        const QueueLimits limits = Status::queueLimits(c.estimate, c.maximum);
        EXPECT_EQ(limits.limit, c.limit) << c.estimate << " of " << c.maximum;
        EXPECT_EQ(limits.low, c.low) << c.estimate << " of " << c.maximum;
    }
}

} // namespace
