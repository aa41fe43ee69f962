#include "threads/connections.h"

#include "config/helpers.h"
#include "foundation/event/loop.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <ev.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

/// What the counter told, in order; from any thread.
class Recorder : public Smtp::Handler
{
public:
    struct Call
    {
        bool available;
        bool incoming;
        bool outgoing;
        bool operator==(const Call &) const = default;
    };

    void onOutOfConnections(Smtp::Connections *, bool incoming, bool outgoing) override
    {
        // A real handler logs and queues a pause on every worker: it takes a while,
        // and the main loop may look at the counts meanwhile.
        std::this_thread::yield();
        std::lock_guard lock(_mutex);
        _calls.push_back({false, incoming, outgoing});
    }

    void onConnectionsAvailable(Smtp::Connections *, bool incoming, bool outgoing) override
    {
        std::lock_guard lock(_mutex);
        _calls.push_back({true, incoming, outgoing});
    }

    /// The calls since the last take.
    std::vector<Call> take()
    {
        std::lock_guard lock(_mutex);
        std::vector<Call> calls;
        calls.swap(_calls);
        return calls;
    }

private:
    std::mutex _mutex;
    std::vector<Call> _calls;
};

const Recorder::Call out(bool incoming, bool outgoing)
{
    return {false, incoming, outgoing};
}

const Recorder::Call available(bool incoming, bool outgoing)
{
    return {true, incoming, outgoing};
}

/// A counter over the given SMTP options, with the main loop run by hand.
struct Counter
{
    ConfigTest::Build build;
    explicit Counter(const std::vector<std::string> &options)
        : config(build(options)), connections(&loop, config->smtp(), &recorder)
    {
    }

    /// Runs what the wake-ups of the counting threads asked for.
    void wake() { ev_run(loop.loop(), EVRUN_NOWAIT); }

    std::unique_ptr<Config::File> config;
    Norvander::Event::ThreadLoop loop;
    Recorder recorder;
    Smtp::Connections connections;
};

uint64_t openFilesLessReserve()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur - 64;
}

TEST(Connections, LimitsFromTheSection)
{
    const uint64_t files = openFilesLessReserve();
    struct Row
    {
        const char *what;
        std::vector<std::string> options;
        uint64_t total, out, in;
    } rows[] = {
        {"a total alone limits each direction", {"--smtp-connections=10"}, 10, 10, 10},
        {"one direction of its own", {"--smtp-connections=100", "--smtp-connections-out=3"}, 100, 3, 100},
        {"a direction above the total is capped", {"--smtp-connections=10", "--smtp-connections-in=50"}, 10, 10, 10},
        {"without a total the open files limit the rest", {"--smtp-connections-out=5"}, files, 5, files},
    };
    for (const Row &row : rows)
    {
        Counter counter(row.options);
        EXPECT_EQ(counter.connections.limit(), row.total) << row.what;
        EXPECT_EQ(counter.connections.outgoingLimit(), row.out) << row.what;
        EXPECT_EQ(counter.connections.incomingLimit(), row.in) << row.what;
    }
}

TEST(Connections, OpenFileLimitOf1024Gives960Each)
{
    std::string limits = ConfigTest::isolated(
        []
        {
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = 1024;
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("setrlimit failed");
            Counter counter({});
            return std::to_string(counter.connections.limit()) + " " +
                   std::to_string(counter.connections.outgoingLimit()) + " " +
                   std::to_string(counter.connections.incomingLimit());
        });
    EXPECT_EQ(limits, "960 960 960");
}

TEST(Connections, TotalLimitBlocksBothDirections)
{
    Counter counter({"--smtp-connections=10"});
    auto &connections = counter.connections;
    for (int i = 0; i < 5; ++i)
        connections.outgoing(1);
    for (int i = 0; i < 4; ++i)
        connections.incoming(1);
    EXPECT_TRUE(counter.recorder.take().empty());

    EXPECT_EQ(connections.incoming(1), 5u);
    EXPECT_EQ(counter.recorder.take(), std::vector{out(true, true)}) << "the tenth, of either direction";
    connections.outgoing(1);
    EXPECT_TRUE(counter.recorder.take().empty()) << "the eleventh calls nothing";

    connections.outgoing(-1);
    connections.incoming(-1);
    counter.wake();
    EXPECT_EQ(counter.recorder.take(), std::vector{available(true, true)}) << "dropping to 9, one report";
    connections.outgoing(1);
    EXPECT_EQ(counter.recorder.take(), std::vector{out(true, true)}) << "both flags were cleared";
}

TEST(Connections, OneDirectionAloneBlocks)
{
    Counter counter({"--smtp-connections=100", "--smtp-connections-out=3"});
    auto &connections = counter.connections;
    connections.outgoing(1);
    connections.outgoing(1);
    EXPECT_TRUE(counter.recorder.take().empty());
    EXPECT_EQ(connections.outgoing(1), 3u);
    EXPECT_EQ(counter.recorder.take(), std::vector{out(false, true)});

    for (int i = 0; i < 5; ++i)
        connections.incoming(1);
    connections.incoming(-1);
    counter.wake();
    EXPECT_EQ(counter.recorder.take(), std::vector{available(false, false)})
        << "incoming is not affected; a wake-up with no outgoing room reports nothing free";

    connections.outgoing(-1);
    counter.wake();
    EXPECT_EQ(counter.recorder.take(), std::vector{available(false, true)});
}

TEST(Connections, WakeUpAtTheLimitAgainKeepsTheFlags)
{
    Counter counter({"--smtp-connections=10"});
    auto &connections = counter.connections;
    for (int i = 0; i < 10; ++i)
        connections.incoming(1);
    EXPECT_EQ(counter.recorder.take(), std::vector{out(true, true)});

    connections.incoming(-1);
    connections.incoming(1);
    counter.wake();
    EXPECT_EQ(counter.recorder.take(), std::vector{available(false, false)});
    connections.incoming(1);
    EXPECT_TRUE(counter.recorder.take().empty()) << "still blocked: nobody is told twice";

    connections.incoming(-1);
    connections.incoming(-1);
    counter.wake();
    EXPECT_EQ(counter.recorder.take(), std::vector{available(true, true)});
}

// The flag is set before the handler hears of the limit: a connection that ends
// while the handler is being told must find it set and wake the main loop, or
// the direction would stay blocked with room to spare.
TEST(Connections, ConnectionEndingWhileTheHandlerIsToldFreesTheDirection)
{
    struct Ending : Recorder
    {
        Smtp::Connections *connections = nullptr;
        void onOutOfConnections(Smtp::Connections *counter, bool incoming, bool outgoing) override
        {
            Recorder::onOutOfConnections(counter, incoming, outgoing);
            connections->incoming(-1);
        }
    } ending;
    ConfigTest::Build build;
    auto config = build({"--smtp-connections=100", "--smtp-connections-in=2"});
    Norvander::Event::ThreadLoop loop;
    Smtp::Connections connections(&loop, config->smtp(), &ending);
    ending.connections = &connections;

    connections.incoming(1);
    EXPECT_EQ(connections.incoming(1), 2u);
    EXPECT_EQ(connections.incoming(), 1u);
    ev_run(loop.loop(), EVRUN_NOWAIT);
    EXPECT_EQ(ending.take(), (std::vector{out(true, false), available(true, false)}));
}

// Two threads move the incoming count back and forth across its limit while the
// main loop clears the flag whenever it finds room. However the three interleave,
// each time both stop below the limit the last word must be that incoming
// connections may be accepted again: otherwise the pool would stay paused for
// good. Many short rounds, since a lost report only shows when the race falls on
// the last steps of a round.
TEST(Connections, CountsAcrossTheLimitEndWithRoomReported)
{
    Counter counter({"--smtp-connections=100", "--smtp-connections-in=4"});
    auto &connections = counter.connections;
    for (int i = 0; i < 3; ++i)
        connections.incoming(1);

    struct Keep : Norvander::Event::SyncHandler
    {
        struct ev_loop *loop = nullptr;
        void onSynchronize() override { ev_break(loop, EVBREAK_ONE); }
    } keep;
    keep.loop = counter.loop.loop();

    bool paused = false;
    int reports = 0;
    for (int round = 0; round < 300; ++round)
    {
        // referenced, unlike the counter's own: it keeps the main loop running until both are done
        Norvander::Event::SyncWatcher running(&counter.loop, &keep);
        std::atomic<int> finished{0};
        auto move = [&]
        {
            for (int i = 0; i < 100; ++i)
            {
                connections.incoming(1);
                if (i % 3 == 0) connections.incoming(1), connections.incoming(-1);
                connections.incoming(-1);
            }
            if (++finished == 2) running.synchronize();
        };
        std::thread first(move), second(move);
        ev_run(counter.loop.loop(), 0);
        first.join();
        second.join();
        counter.wake();

        ASSERT_EQ(connections.incoming(), 3u);
        for (const Recorder::Call &call : counter.recorder.take())
        {
            if (call.incoming) paused = !call.available;
            ++reports;
        }
        ASSERT_FALSE(paused) << "round " << round << ": left paused below the limit";
    }
    EXPECT_GT(reports, 0) << "the limit was crossed";
    connections.incoming(1);
    EXPECT_EQ(counter.recorder.take(), std::vector{out(true, false)}) << "the flag is clear at the end";
}

} // namespace
