// What one log line costs the thread that logs it, with 8 producers at once
// while a file destination writes every line: through the log (queue and
// wake-up; the log's thread does the I/O) against the same line written to
// the file by the producer itself (a synchronous logger, under one lock).
// p50 and p99 are per-call latencies in nanoseconds, averaged over the threads.
// The argument is the pause between two lines of one producer in microseconds:
// 0 saturates the queue (all eight contend for it), 20 is a heavy but real load.
#include "foundation/logging/file.h"
#include "foundation/logging/log.h"
#include "foundation/logging/stream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Norvander::Logging;

namespace
{

constexpr int producers = 8;
constexpr int lines = 50000;

std::string path(const char *name)
{
    return std::string("/tmp/kestrom-bench-") + std::to_string(getpid()) + name;
}

void report(benchmark::State &state, std::vector<double> &samples)
{
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[static_cast<size_t>(q * static_cast<double>(samples.size() - 1))]; };
    state.counters["p50_ns"] = benchmark::Counter(at(0.50), benchmark::Counter::kAvgThreads);
    state.counters["p99_ns"] = benchmark::Counter(at(0.99), benchmark::Counter::kAvgThreads);
}

template <typename Body> void measure(benchmark::State &state, Body &&body)
{
    std::vector<double> samples;
    samples.reserve(lines);
    const auto pause = std::chrono::microseconds(state.range(0));
    int i = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        body(state.thread_index(), i++);
        auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::nano>(end - start).count());
        while (std::chrono::steady_clock::now() - end < pause)
        {
        }
    }
    report(state, samples);
}

struct Logged
{
    Log log;
    std::string file = path("-log.log");
    File destination{log, file.c_str()};
    ~Logged() { unlink(file.c_str()); }
};

Logged *logged = nullptr;

void throughLog(benchmark::State &state)
{
    if (state.thread_index() == 0) logged = new Logged();
    measure(state, [](int thread, int i)
            { Proxy(logged->log, info) << "[Bench] producer " << thread << " line " << i << " of the delivery log"; });
    if (state.thread_index() == 0)
    {
        delete logged; // writes the rest, outside the measured part
        logged = nullptr;
    }
}

struct Direct
{
    std::string file = path("-direct.log");
    FILE *out = fopen(file.c_str(), "a");
    std::mutex mutex;
    ~Direct()
    {
        fclose(out);
        unlink(file.c_str());
    }
};

Direct *direct = nullptr;

void writtenByProducer(benchmark::State &state)
{
    if (state.thread_index() == 0) direct = new Direct();
    measure(state,
            [](int thread, int i)
            {
                std::string text = "[Bench] producer " + std::to_string(thread) + " line " + std::to_string(i) +
                                   " of the delivery log";
                std::string line = Stream::line(info, text);
                std::lock_guard lock(direct->mutex);
                fwrite(line.data(), 1, line.size(), direct->out);
                fflush(direct->out);
            });
    if (state.thread_index() == 0)
    {
        delete direct;
        direct = nullptr;
    }
}

} // namespace

BENCHMARK(throughLog)
    ->Name("LogLine/8producers/throughLog")
    ->Arg(0)
    ->Arg(20)
    ->Threads(producers)
    ->Iterations(lines)
    ->UseRealTime();
BENCHMARK(writtenByProducer)
    ->Name("LogLine/8producers/writtenByProducer")
    ->Arg(0)
    ->Arg(20)
    ->Threads(producers)
    ->Iterations(lines)
    ->UseRealTime();

BENCHMARK_MAIN();
