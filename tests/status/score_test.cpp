#include "status/base/deliverable.h"
#include "status/root/score.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace
{

using Status::Score;

Score scored(int32_t level, double time, double key)
{
    Score score;
    score.level = level;
    score.time = time;
    score.key = key;
    return score;
}

TEST(Score, TheBestCandidate)
{
    struct Case
    {
        Score candidate;
        bool replaces;
    };
    const Score best = scored(Score::connect, 100.0, 5.0);
    const Case cases[] = {
        {scored(Score::reuse, 200.0, 9.0), true},    // a higher level, however late
        {scored(Score::queue, 50.0, 0.0), false},    // a lower level, however early
        {scored(Score::connect, 99.5, 9.0), true},   // the same level, earlier
        {scored(Score::connect, 100.5, 0.0), false}, // the same level, later
        {scored(Score::connect, 100.0, 4.0), true},  // a lower key
        {scored(Score::connect, 100.0, 5.0), true},  // an exact tie goes to the later candidate
        {scored(Score::connect, 100.0, 6.0), false}, // a higher key
    };
    for (const Case &c : cases)
        EXPECT_EQ(best.yields(c.candidate), c.replaces)
            << c.candidate.level << " at " << c.candidate.time << " key " << c.candidate.key;
    // The empty best score gives way to anything possible, and nothing to nothing better.
    EXPECT_TRUE(Score().yields(scored(Score::queue, 1e9, 1e9)));
}

TEST(CalculatedScore, FreePlacesBehindBusyConnections)
{
    struct Case
    {
        int minmessages;
        std::initializer_list<std::pair<uint64_t, uint64_t>> connections; // sent, waiting
        uint64_t free;
    };
    const Case cases[] = {
        {0, {{0, 0}}, 1},                  // no minimum set: a share of one
        {5, {{2, 1}, {0, 0}}, 2 + 5},      // the rest of each share, less what already waits
        {5, {{6, 0}, {5, 0}}, 0},          // past its share or exactly at it: nothing
        {5, {{1, 0}, {0, 9}}, 0},          // one overfull queue outweighs the room of the other
        {3, {{0, 9}}, 0},                  // a total below zero is none, never a huge count
        {3, {{0, UINT64_MAX}, {0, 0}}, 0}, // an absurd queue cannot wrap the sum either
    };
    for (const Case &c : cases)
    {
        Capacity::Setting setting;
        setting.connection.connection_minmessages = c.minmessages;
        const Email::Deliverable deliverable;
        Status::CalculatedScore score(setting, deliverable);
        for (const auto &[sent, waiting] : c.connections)
            score.busy(sent, waiting);
        EXPECT_EQ(score.free(), c.free) << "minimum " << c.minmessages;
        EXPECT_EQ(score.level, Score::none);
    }
}

class Sender : public Status::Sender
{
public:
    const Capacity::Setting &capacity() const override { return setting; }
    double lastConnect() const override { return connect; }
    double lastAttempt() const override { return attempt; }
    bool mayConnect() const override { return may; }
    uint64_t bytes() const override { return sent; }

    Capacity::Setting setting;
    double connect = 10.5;
    double attempt = 12.25;
    bool may = true;
    uint64_t sent = 4096;
};

TEST(CachedSender, KeepsTheFiguresItWasTaken)
{
    Sender live;
    live.setting.connection.connection_minmessages = 7;
    const Status::CachedSender cached(live);
    live.setting.connection.connection_minmessages = 1;
    live.connect = 99;
    live.attempt = 99;
    live.may = false;
    live.sent = 0;
    EXPECT_EQ(cached.capacity().connection.connection_minmessages.value(), 7);
    EXPECT_EQ(cached.lastConnect(), 10.5);
    EXPECT_EQ(cached.lastAttempt(), 12.25);
    EXPECT_TRUE(cached.mayConnect());
    EXPECT_EQ(cached.bytes(), 4096u);
}

} // namespace
