// Cross-thread wake-up round trip: two ThreadLoops handing items through
// SyncWatcher and a locked queue, against bare ev_async_send between two bare
// libev loops. The benchmark thread runs the first loop; a second thread echoes.
#include "foundation/event/watcher.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

using namespace Norvander::Event;
using Clock = std::chrono::steady_clock;

namespace
{

// Sorts the caller's vector in place and picks percentiles by index, without interpolation: 1000
// samples give p50 from index 500 and p99 from index 990, and a single sample serves as both.
void report(benchmark::State &state, std::vector<double> &samples)
{
    // Without this return, an empty vector would be read at index 0.
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    state.counters["p50_ns"] = samples[samples.size() / 2];
    state.counters["p99_ns"] = samples[samples.size() * 99 / 100];
}

// One end of the hand-over, as every component writes it.
class Side : private SyncHandler
{
public:
    Side *peer = nullptr;
    bool echo = false;
    // Set by the benchmark thread and read on the echo thread, hence atomic.
    std::atomic<bool> stop{false};

    ThreadLoop loop;

    void post(std::uint64_t item)
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(item);
        _wakeup.synchronize();
    }

private:
    void onSynchronize() override
    {
        {
            // The swap keeps the lock short: it is released before peer->post() takes the other
            // side's mutex, and the two vectors trade their capacity back and forth instead of
            // allocating for each item.
            std::lock_guard lock(_mutex);
            _taken.swap(_queue);
        }
        for (std::uint64_t item : _taken)
            if (echo) peer->post(item);
        _taken.clear();
        // The near side breaks out after every wake-up, which ends one round trip; the echoing
        // side keeps running until stop is set.
        if (!echo || stop) ev_break(loop.loop(), EVBREAK_ONE);
    }

    // Declared after loop, so it is constructed after the loop it refers to and destroyed before
    // it.
    SyncWatcher _wakeup{&loop, this};
    std::mutex _mutex;
    std::vector<std::uint64_t> _queue, _taken;
};

void SyncWatcherRoundTrip(benchmark::State &state)
{
    Side near, far;
    near.peer = &far;
    far.peer = &near;
    far.echo = true;
    std::thread echo([&] { ev_run(far.loop.loop(), 0); });

    std::vector<double> samples;
    samples.reserve(1 << 20);
    std::uint64_t item = 0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        far.post(item++);
        ev_run(near.loop.loop(), 0);
        // The clock is read before push_back stores the result, so growth past the 1048576
        // reserved samples stays out of the percentiles.
        samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    // stop has to be set before the post: the post wakes the loop, and the handler then sees the
    // flag and breaks. Without it join() would wait forever.
    far.stop = true;
    far.post(0);
    echo.join();
    report(state, samples);
}

struct RawSide
{
    struct ev_loop *loop = ev_loop_new(0);
    ev_async async;
    RawSide *peer = nullptr;
    bool echo = false;
    std::atomic<bool> stop{false};

    RawSide()
    {
        ev_async_init(&async, &RawSide::callback);
        async.data = this;
        ev_async_start(loop, &async);
    }
    ~RawSide()
    {
        ev_async_stop(loop, &async);
        ev_loop_destroy(loop);
    }
    static void callback(struct ev_loop *loop, ev_async *w, int)
    {
        auto *self = static_cast<RawSide *>(w->data);
        // On stop nothing is echoed; the callback only leaves its loop.
        if (self->echo && !self->stop) ev_async_send(self->peer->loop, &self->peer->async);
        if (!self->echo || self->stop) ev_break(loop, EVBREAK_ONE);
    }
};

void RawAsyncRoundTrip(benchmark::State &state)
{
    RawSide near, far;
    near.peer = &far;
    far.peer = &near;
    far.echo = true;
    std::thread echo([&] { ev_run(far.loop, 0); });

    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state)
    {
        auto start = Clock::now();
        ev_async_send(far.loop, &far.async);
        // An echo that arrives before ev_run is entered stays pending in libev, so it is not lost.
        ev_run(near.loop, 0);
        samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    far.stop = true;
    ev_async_send(far.loop, &far.async);
    echo.join();
    report(state, samples);
}

} // namespace

// Real time is used because the measuring thread sleeps while the other one works, which its CPU
// time would miss.
BENCHMARK(RawAsyncRoundTrip)->UseRealTime();
BENCHMARK(SyncWatcherRoundTrip)->UseRealTime();
BENCHMARK(RawAsyncRoundTrip)->UseRealTime();
BENCHMARK(SyncWatcherRoundTrip)->UseRealTime();

BENCHMARK_MAIN();
