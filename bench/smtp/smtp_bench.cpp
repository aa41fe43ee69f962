// Round trips through the SMTP worker pool: the main loop hands a Threads::Function
// to a worker, which reports back to the main loop, which sends the next. With one
// trip in flight per worker the figure is the hand-over latency; with 64 in flight
// it is how many hand-overs the pool carries. The floor is the same traffic through
// a bare queue under a mutex and condition variable between two threads.
// items_per_second is round trips per second.
#include "config/helpers.h"

#include "database/snapshot.h"
#include "foundation/event/loop.h"
#include "smtp/context.h"
#include "smtp/pool.h"
#include "threads/function.h"
#include "threads/reportable.h"

#include <benchmark/benchmark.h>

#include <ev.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int trips = 50000;

// Only handed on to server sessions, which do not run here.
const Status::MtaData &noMtas()
{
    alignas(std::max_align_t) static char storage[64];
    return *reinterpret_cast<const Status::MtaData *>(storage);
}

/// One trip after another on one worker, until the shared count runs out.
struct Ball : Status::Reportable
{
    Smtp::Context *context = nullptr;
    int *remaining = nullptr;
    int *flying = nullptr;

    void send()
    {
        context->transfer(new Threads::Function([this] { context->report(this); }));
    }
    void report() override
    {
        if (*remaining > 0)
        {
            --*remaining;
            return send();
        }
        if (--*flying == 0) ev_break(Norvander::Event::MainLoop::instance()->loop(), EVBREAK_ONE);
    }
};

void PoolRoundTrip(benchmark::State &state)
{
    const int workers = static_cast<int>(state.range(0)), window = static_cast<int>(state.range(1));
    ConfigTest::Build build;
    auto config = build({"--smtp-port=", "--smtp-threads=" + std::to_string(workers)});
    auto *main = Norvander::Event::MainLoop::instance();
    Smtp::Pool pool(main, nullptr, nullptr, nullptr, nullptr, *config,
                    std::make_shared<Database::Snapshot>(Database::Records{}), noMtas());
    std::vector<Ball> balls(static_cast<size_t>(workers * window));
    for (auto _ : state)
    {
        int remaining = trips, flying = static_cast<int>(balls.size());
        for (auto &ball : balls)
        {
            ball.context = pool.get();
            ball.remaining = &remaining;
            ball.flying = &flying;
            --remaining;
            ball.send();
        }
        ev_run(main->loop(), 0);
    }
    state.SetItemsProcessed(state.iterations() * trips);
}

/// The floor: items go to a peer thread through a locked queue and come back through another.
void MutexConditionQueue(benchmark::State &state)
{
    const int window = static_cast<int>(state.range(1));
    std::mutex mutex;
    std::condition_variable toPeer, toMain;
    std::deque<int> there, back;
    bool done = false;
    std::thread peer(
        [&]
        {
            std::unique_lock lock(mutex);
            for (;;)
            {
                toPeer.wait(lock, [&] { return done || !there.empty(); });
                if (done) return;
                while (!there.empty())
                {
                    back.push_back(there.front());
                    there.pop_front();
                }
                toMain.notify_one();
            }
        });
    for (auto _ : state)
    {
        int remaining = trips, flying = 0;
        std::unique_lock lock(mutex);
        for (; flying < window && remaining > 0; ++flying, --remaining)
            there.push_back(remaining);
        toPeer.notify_one();
        while (flying > 0)
        {
            toMain.wait(lock, [&] { return !back.empty(); });
            while (!back.empty())
            {
                back.pop_front();
                --flying;
                if (remaining > 0) there.push_back(remaining--), ++flying;
            }
            toPeer.notify_one();
        }
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    toPeer.notify_one();
    peer.join();
    state.SetItemsProcessed(state.iterations() * trips);
}

BENCHMARK(PoolRoundTrip)
    ->ArgNames({"workers", "window"})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({1, 64})
    ->Args({4, 64})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(MutexConditionQueue)
    ->ArgNames({"threads", "window"})
    ->Args({2, 1})
    ->Args({2, 64})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
