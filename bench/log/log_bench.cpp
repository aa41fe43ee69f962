// What one append costs the thread that logs, with 8 producers at once while
// the writer thread writes the record file and the text file of every entry:
// the received log (a JSON record) and the download log (a URL), against a
// line of the application log with a file destination in the same run. p50
// and p99 are per-call latencies in nanoseconds, averaged over the threads.
// The argument is the pause between two appends of one producer in
// microseconds: 0 saturates the queue, 20 is a heavy but real load.
#include "config/helpers.h"

#include "config/file.h"
#include "foundation/json/value.h"
#include "foundation/logging/file.h"
#include "foundation/logging/log.h"
#include "log/downloads.h"
#include "log/files.h"
#include "log/received.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int producers = 8;
constexpr int appends = 50000;

void report(benchmark::State &state, std::vector<double> &samples)
{
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[static_cast<size_t>(q * static_cast<double>(samples.size() - 1))]; };
    state.counters["p50_ns"] = benchmark::Counter(at(0.50), benchmark::Counter::kAvgThreads);
    state.counters["p99_ns"] = benchmark::Counter(at(0.99), benchmark::Counter::kAvgThreads);
}

// `prepare` runs outside the measured part and hands its result to `body`.
template <typename Prepare, typename Body> void measure(benchmark::State &state, Prepare &&prepare, Body &&body)
{
    std::vector<double> samples;
    samples.reserve(appends);
    const auto pause = std::chrono::microseconds(state.range(0));
    int i = 0;
    for (auto _ : state)
    {
        auto input = prepare(state.thread_index(), i++);
        auto start = std::chrono::steady_clock::now();
        body(input);
        auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::nano>(end - start).count());
        while (std::chrono::steady_clock::now() - end < pause)
        {
        }
    }
    report(state, samples);
}

/// Every log in a private directory.
struct Setup
{
    ConfigTest::Build build;
    std::unique_ptr<Config::File> config = build();
    Log::Files files;
};

Setup *setup = nullptr;
Log::Received *received = nullptr;
Log::Downloads *downloads = nullptr;

void receivedLog(benchmark::State &state)
{
    if (state.thread_index() == 0)
    {
        setup = new Setup();
        received = new Log::Received(setup->files, setup->config->receivedLog());
    }
    measure(
        state,
        [](int thread, int i)
        {
            const std::string text = R"({"received":"2024-05-01 12:00:00","message-id":"<)" + std::to_string(i) + "." +
                                     std::to_string(thread) +
                                     R"(@example.com>","envelope":"sender@example.com","recipient":"rcpt@example.org",)"
                                     R"("connection":{"remote-ip":"192.0.2.7","local-ip":"198.51.100.1"}})";
            return Norvander::JSON::parse(text.c_str());
        },
        [](const Norvander::JSON::Value &json) { received->append(json); });
    if (state.thread_index() == 0)
    {
        delete received; // writes the rest, outside the measured part
        delete setup;
    }
}

void downloadLog(benchmark::State &state)
{
    if (state.thread_index() == 0)
    {
        setup = new Setup();
        downloads = new Log::Downloads(setup->files, setup->config->downloadLog());
    }
    measure(
        state,
        [](int thread, int i)
        { return "https://cdn.example.com/images/" + std::to_string(thread) + "/" + std::to_string(i) + ".png"; },
        [](const std::string &url) { downloads->append(url, 1714564800.0); });
    if (state.thread_index() == 0)
    {
        delete downloads;
        delete setup;
    }
}

struct Logged
{
    Norvander::Logging::Log log;
    std::string file = "/tmp/kestrom-logbench-" + std::to_string(getpid()) + "-app.log";
    Norvander::Logging::File destination{log, file.c_str()};
    ~Logged() { unlink(file.c_str()); }
};

Logged *logged = nullptr;

void applicationLog(benchmark::State &state)
{
    if (state.thread_index() == 0) logged = new Logged();
    measure(
        state, [](int thread, int i) { return std::make_pair(thread, i); },
        [](std::pair<int, int> at)
        {
            Norvander::Logging::Proxy(logged->log, Norvander::Logging::info)
                << "[Bench] producer " << at.first << " line " << at.second << " of the delivery log";
        });
    if (state.thread_index() == 0)
    {
        delete logged;
        logged = nullptr;
    }
}

} // namespace

BENCHMARK(receivedLog)
    ->Name("Append/8producers/received")
    ->Arg(0)
    ->Arg(20)
    ->Threads(producers)
    ->Iterations(appends)
    ->UseRealTime();
BENCHMARK(downloadLog)
    ->Name("Append/8producers/download")
    ->Arg(0)
    ->Arg(20)
    ->Threads(producers)
    ->Iterations(appends)
    ->UseRealTime();
BENCHMARK(applicationLog)
    ->Name("Append/8producers/applicationLog")
    ->Arg(0)
    ->Arg(20)
    ->Threads(producers)
    ->Iterations(appends)
    ->UseRealTime();

BENCHMARK_MAIN();
