#include "foundation/logging/log.h"

#include "foundation/logging/capture.h"
#include "foundation/logging/instructions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace Norvander::Logging;
using Texts = std::vector<std::string>;

TEST(Log, OrderFromEightThreads)
{
    Log log;
    Capture capture(log);
    constexpr int threads = 8, each = 2000;
    std::vector<std::thread> producers;
    producers.reserve(threads);
    for (int t = 0; t < threads; ++t)
        producers.emplace_back(
            [&log, t]
            {
                for (int i = 0; i < each; ++i)
                    Proxy(log, info) << t << ' ' << i;
            });
    for (auto &producer : producers)
        producer.join();
    log.flush();
    ASSERT_EQ(capture.lines.size(), size_t(threads * each));
    std::map<int, int> next;
    for (const auto &[level, text] : capture.lines)
    {
        int t = -1, i = -1;
        ASSERT_EQ(sscanf(text.c_str(), "%d %d", &t, &i), 2) << text;
        EXPECT_EQ(i, next[t]++) << "thread " << t << " out of order";
    }
}

TEST(Log, FlushReturnsAfterEveryEarlierMessageWasWritten)
{
    Log log;
    Capture capture(log);
    capture.onWrite = [](const std::string &) { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
    for (int round = 0; round < 5; ++round)
    {
        for (int i = 0; i < 20; ++i)
            Proxy(log, warning) << "m";
        log.flush();
        EXPECT_EQ(capture.lines.size(), size_t(20 * (round + 1)));
    }
}

TEST(Log, AddAndRemoveSeeWhatWasQueuedBefore)
{
    Log log;
    Capture always(log);
    Proxy(log, info) << "before add";
    auto late = std::make_unique<Capture>(log);
    Proxy(log, info) << "between";
    log.add(late.get()); // a second registration writes everything twice
    Proxy(log, info) << "twice";
    Proxy(log, info) << "before remove";
    log.remove(late.get()); // one remove takes both registrations away
    Proxy(log, info) << "after remove";
    log.flush();
    EXPECT_EQ(late->texts(), (Texts{"between", "twice", "twice", "before remove", "before remove"}));
    EXPECT_EQ(always.texts(), (Texts{"before add", "between", "twice", "before remove", "after remove"}));
    late->onWrite = [](const std::string &) { ADD_FAILURE() << "removed listener written"; };
    Proxy(log, info) << "not for late";
    log.flush();
    log.add(late.get()); // so that its destructor has something to remove
}

TEST(Proxy, MessageBoundaries)
{
    Log log;
    Capture capture(log);
    {
        Proxy proxy(log, critical);
        proxy << "a" << 'b' << 3 << std::endl << "after" << 4.5;
    }
    {
        Proxy empty(log, warning);
    }
    {
        Proxy ended(log, info);
        ended << "only" << std::flush;
    }
    // streams are reused per thread: no formatting state passes to the next message,
    // and a proxy built while another lives has its own text
    Proxy(log, info) << std::hex << std::setfill('*') << std::setw(4) << 255 << std::setprecision(2) << 1.2345;
    {
        Proxy outer(log, info);
        outer << "outer " << 255;
        Proxy(log, info) << "inner " << 1.2345;
    }
    log.flush();
    using Line = std::pair<priority, std::string>;
    EXPECT_EQ(capture.lines, (std::vector<Line>{{critical, "ab3"},
                                                {critical, "after4.5"},
                                                {warning, ""},
                                                {info, "only"},
                                                {info, "**ff1.2"},
                                                {info, "inner 1.2345"},
                                                {info, "outer 255"}}));
}

namespace
{

// Logs when its thread ends; made only on the threads that touch it.
struct Farewell
{
    static inline Log *target = nullptr;
    ~Farewell() { Proxy(*target, info) << "farewell"; }
};
thread_local Farewell farewell;

} // namespace

TEST(Proxy, LogsFromTheEndOfAThread)
{
    // Made before the thread's first message, the farewell is destroyed after the
    // thread's reused stream: what it logs then (as atexit handlers and static
    // destructors do on the main thread) must still arrive.
    Log log;
    Capture capture(log);
    Farewell::target = &log;
    std::thread(
        []
        {
            (void)&farewell;
            Proxy(*Farewell::target, info) << "working";
        })
        .join();
    log.flush();
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"working", "farewell"}));
}

TEST(Log, ForwardPassesTargetLevelWithPrefix)
{
    Log target(warning);
    Capture received(target);
    {
        Log source;
        source.forwardto(target, "[Source] ");
        Proxy(source, info) << "dropped";
        Proxy(source, warning) << "careful";
        Proxy(source, critical) << "broken";
        source.flush();
    }
    target.flush();
    using Line = std::pair<priority, std::string>;
    EXPECT_EQ(received.lines, (std::vector<Line>{{warning, "[Source] careful"}, {critical, "[Source] broken"}}));
}

TEST(Log, Preprocessors)
{
    // the log's preprocessor sees every message first; a listener's only its own
    struct DropInfoDoubleCritical : Preprocessor
    {
        void preprocess(Writer *writer, const priority &level, const std::string &text) override
        {
            if (level == info) return;
            writer->write(level, text);
            if (level == critical) writer->write(level, text + " again");
        }
    } logLevel;
    struct Shout : Preprocessor
    {
        void preprocess(Writer *writer, const priority &level, const std::string &text) override
        {
            writer->write(level, text + "!");
        }
    } listenerLevel;
    Log log(info, &logLevel);
    Capture plain(log), shouted(log, &listenerLevel);
    Proxy(log, info) << "quiet";
    Proxy(log, warning) << "warn";
    Proxy(log, critical) << "fail";
    log.flush();
    EXPECT_EQ(plain.texts(), (Texts{"warn", "fail", "fail again"}));
    EXPECT_EQ(shouted.texts(), (Texts{"warn!", "fail!", "fail again!"}));
}

TEST(Log, WorkOnTheLogThreadRunsAtOnce)
{
    Log log;
    Capture capture(log);
    int flushed = 0;
    // a destination that flushes or changes listeners from its own write must not wait for itself
    capture.onWrite = [&](const std::string &text)
    {
        if (text != "flush") return;
        log.flush();
        log.execute([&] { ++flushed; });
    };
    Proxy(log, info) << "flush";
    log.flush();
    EXPECT_EQ(flushed, 1);
}

TEST(Log, FailuresStayOnTheLogThread)
{
    Log log;
    Capture throwing(log), after(log);
    throwing.onWrite = [](const std::string &text)
    {
        if (text == "bad") throw std::runtime_error("disk full");
    };
    Proxy(log, info) << "bad";
    Proxy(log, info) << "good";
    // empty work raises on the log's thread; the caller is woken all the same
    log.execute(std::function<void()>(), true);
    log.flush();
    EXPECT_EQ(after.texts(), (Texts{"bad", "good"}));
    EXPECT_EQ(throwing.texts(), (Texts{"bad", "good"}));
}

TEST(Log, DestructionWritesWhatIsQueued)
{
    // outlives the log, so it must not deregister
    struct Kept : Listener
    {
        explicit Kept(Log &log) : Listener(log) { add(); }
        void write(const priority &, const std::string &text) override { texts.push_back(text); }
        Texts texts;
    };
    auto log = std::make_unique<Log>();
    Kept kept(*log);
    for (int i = 0; i < 100; ++i)
        Proxy(*log, info) << i;
    log.reset();
    ASSERT_EQ(kept.texts.size(), 100u);
    EXPECT_EQ(kept.texts.back(), "99");
}

TEST(Instructions, DroppedWorkWakesItsWaiter)
{
    // a loop that never runs: nothing queued here is ever worked on
    Norvander::Event::ThreadLoop loop;
    auto instructions = std::make_unique<Instructions>(&loop);
    std::atomic<int> ran{0}, added{0}, returned{0};
    std::vector<std::thread> waiters;
    waiters.reserve(4);
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back(
            [&]
            {
                auto instruction = std::make_shared<Instruction>([&] { ++ran; });
                instructions->add(instruction);
                ++added;
                instruction->wait();
                ++returned;
            });
    while (added < 4)
        std::this_thread::yield();
    instructions.reset();
    for (auto &waiter : waiters)
        waiter.join();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(returned, 4);

    // after close, new work is refused at once instead of waiting forever
    Instructions closed(&loop);
    closed.close();
    auto late = std::make_shared<Instruction>([&] { ++ran; });
    closed.add(late);
    late->wait();
    EXPECT_EQ(ran, 0);
}
