// How many attempts per second the attempt log's one writer thread writes, record and default line, while 8
// publisher threads feed it, against a floor in the same run: the same lines, rendered beforehand, written with
// fwrite and the same records given to Ferrolyn::Output, on one thread without any hand-over. The floor's
// argument 1 flushes after every line, as the log itself must; 0 leaves the buffering to stdio.
//
// Attempts/monitors/N/M: the same writer with N live console monitors attached through a WebSocket server, each a
// client thread that reads everything and answers every ping at once; M is how many of them match every attempt
// (the others filter every attempt out). N = 0 is the figure without monitors; these runs are timed until the
// text log holds the last line, so all four are measured alike.
#include "../../tests/email/message.h"
#include "../../tests/log/console.h"

#include "config/file.h"
#include "ferrolyn/output.h"
#include "ferrolyn/record.h"
#include "foundation/json/processor.h"
#include "log/attemptjson.h"
#include "log/attemptrecord.h"
#include "log/attempts.h"
#include "log/files.h"
#include "log/json.h"
#include "log/outputfile.h"
#include "tessarin/data.h"
#include "tessarin/template.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int publishers = 8;
constexpr int perPublisher = 4096;
constexpr int total = publishers * perPublisher;
// Every attempt of a run a message of its own, appended once, as the publishers see them.
constexpr int distinct = total;

// Messages with one result each, as a busy outbox gives them: every attempt a message of its own recipient.
struct Attempts
{
    Attempts()
    {
        for (int i = 0; i < distinct; ++i)
        {
            const std::string n = std::to_string(i);
            messages.push_back(
                EmailTest::message(recorder, *config,
                                   (R"({"envelope":"bounces+)" + n + R"(@sender.example","recipient":"user)" + n +
                                    R"(@receiver.example","tags":["newsletter","week-52"]})")
                                       .c_str()));
            results.push_back(Norvander::JSON::parse(
                (R"({"time":"2024-05-01 10:00:0)" + std::to_string(i % 10) +
                 R"(.250","state":"data","result":"accepted","attempt":1,"from":"198.51.100.)" +
                 std::to_string(i % 250) +
                 R"(","to":"192.0.2.25","code":250,"status":"2.0.0","description":"OK queued as )" + n +
                 R"(","messages":1,"size":)" + std::to_string(20000 + i) + "}")
                    .c_str()));
        }
    }

    EmailTest::Recorder recorder;
    ConfigTest::Build build;
    std::unique_ptr<Config::File> config = build();
    std::vector<std::shared_ptr<Email::Message>> messages;
    std::vector<Norvander::JSON::Value> results;
};

Attempts &attempts()
{
    static Attempts made;
    return made;
}

// The publisher threads, each appending its share of the attempts; returns when all are queued.
void publish(Log::Attempts &log)
{
    auto &input = attempts();
    std::vector<std::thread> threads;
    for (int t = 0; t < publishers; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < perPublisher; ++i)
                {
                    const size_t at = static_cast<size_t>(t * perPublisher + i);
                    log.append(input.messages[at], input.results[at]);
                }
            });
    for (auto &thread : threads)
        thread.join();
}

// An attempt log over files of its own, started empty.
std::unique_ptr<Log::Attempts> fresh(Log::Files &files)
{
    auto &input = attempts();
    const std::string prefix = input.build.dir().path("send");
    unlink((prefix + ".bin").c_str());
    unlink((prefix + ".log").c_str());
    return std::make_unique<Log::Attempts>(files, input.config->rabbit().log());
}

void writer(benchmark::State &state)
{
    double written = 0;
    for (auto _ : state)
    {
        Log::Files files;
        auto log = fresh(files);
        const auto start = std::chrono::steady_clock::now();
        publish(*log);
        log.reset(); // the writer writes what is queued, closes both files and ends
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        written += total;
    }
    state.counters["attempts/s"] = benchmark::Counter(written, benchmark::Counter::kIsRate);
}

void floor(benchmark::State &state)
{
    auto &input = attempts();
    const Config::Log &config = input.config->rabbit().log();
    const Tessarin::Template format(config.format());
    std::vector<std::string> lines;
    std::vector<Ferrolyn::Record> records;
    for (int i = 0; i < total; ++i)
    {
        const size_t at = static_cast<size_t>(i) % distinct;
        const Log::AttemptRecord attempt(input.messages[at], input.results[at]);
        Tessarin::Data data;
        attempt.write(data);
        lines.push_back(format.process(data, format.encoding()) + "\n");
        records.push_back(attempt.record());
    }
    const bool flushing = state.range(0) != 0;
    double written = 0;
    for (auto _ : state)
    {
        const std::string text = input.build.dir().path("floor.log");
        const std::string binary = input.build.dir().path("floor.bin");
        unlink(text.c_str());
        unlink(binary.c_str());
        const auto start = std::chrono::steady_clock::now();
        {
            FILE *file = std::fopen(text.c_str(), "ab");
            Ferrolyn::Output output(binary.c_str(),
                                    Ferrolyn::Settings(Log::OutputFile::splitSize, Log::OutputFile::blockSize));
            for (int i = 0; i < total; ++i)
            {
                output.add(records[static_cast<size_t>(i)]);
                std::fwrite(lines[static_cast<size_t>(i)].data(), 1, lines[static_cast<size_t>(i)].size(), file);
                if (flushing) std::fflush(file);
            }
            std::fclose(file);
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        written += total;
    }
    state.counters["attempts/s"] = benchmark::Counter(written, benchmark::Counter::kIsRate);
}

// The size the text log reaches with every attempt written.
off_t textSize()
{
    static const off_t size = []
    {
        auto &input = attempts();
        const Tessarin::Template format(input.config->rabbit().log().format());
        off_t sum = 0;
        for (int i = 0; i < total; ++i)
        {
            const Log::AttemptRecord attempt(input.messages[static_cast<size_t>(i)],
                                             input.results[static_cast<size_t>(i)]);
            Tessarin::Data data;
            attempt.write(data);
            sum += static_cast<off_t>(format.process(data, format.encoding()).size() + 1);
        }
        return sum;
    }();
    return size;
}

// A console client that reads every message and answers each ping at once, until asked to close.
void watch(LogTest::Client &client, const std::atomic<bool> &stop)
{
    bool closing = false;
    for (;;)
    {
        const LogTest::Frame frame = client.next(0.01);
        if (frame.opcode == 9) client.pong();
        if (frame.opcode == 8) return;
        if (frame.opcode < 0 && stop.load() && !closing)
        {
            client.close();
            closing = true;
        }
    }
}

void monitored(benchmark::State &state)
{
    auto &input = attempts();
    const auto count = static_cast<size_t>(state.range(0));
    const auto matching = static_cast<size_t>(state.range(1));
    const off_t expected = textSize();
    double written = 0;
    for (auto _ : state)
    {
        Log::Files files;
        LogTest::Console console;
        auto log = fresh(files);
        console.attempts = log.get();
        std::vector<std::unique_ptr<LogTest::Client>> clients;
        for (size_t i = 0; i < count; ++i)
        {
            clients.push_back(std::make_unique<LogTest::Client>(console.port(),
                                                                i < matching ? "/log" : "/log?domain=nowhere.example"));
            if (!clients.back()->roundtrip()) state.SkipWithError("a monitor did not attach");
        }
        std::atomic<bool> stop{false};
        std::vector<std::thread> readers;
        for (auto &client : clients)
            readers.emplace_back([&client, &stop] { watch(*client, stop); });

        const auto start = std::chrono::steady_clock::now();
        publish(*log);
        struct stat status
        {
        };
        while (stat(input.config->rabbit().log().text(), &status) != 0 || status.st_size < expected)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        written += total;

        stop = true;
        for (auto &reader : readers)
            reader.join();
        clients.clear();
        while (console.connections() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        log.reset();
    }
    state.counters["attempts/s"] = benchmark::Counter(written, benchmark::Counter::kIsRate);
}

// What the writer thread does per attempt besides the I/O, on one thread: the line and the record.
void render(benchmark::State &state)
{
    auto &input = attempts();
    const Tessarin::Template format(input.config->rabbit().log().format());
    size_t i = 0;
    for (auto _ : state)
    {
        const size_t at = i++ % distinct;
        const Log::AttemptRecord attempt(input.messages[at], input.results[at]);
        Tessarin::Data data;
        attempt.write(data);
        benchmark::DoNotOptimize(format.process(data, format.encoding()));
        benchmark::DoNotOptimize(attempt.record());
    }
    state.counters["attempts/s"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
}

// What one monitor adds per attempt besides the socket: the live attempt's JSON, built once for all monitors, and
// its serialisation, once per monitor.
void live(benchmark::State &state)
{
    struct Null : Norvander::JSON::Processor
    {
        size_t process(const char *, size_t size) override { return size; }
    } sink;
    auto &input = attempts();
    const bool serialise = state.range(0) != 0;
    size_t i = 0;
    for (auto _ : state)
    {
        const size_t at = i++ % distinct;
        const auto &result = input.results[at];
        Log::AttemptJson json(*input.messages[at], static_cast<unsigned long>(Log::integer(result["attempt"])), result);
        if (serialise) benchmark::DoNotOptimize(json.json().dumpto(sink));
    }
    state.counters["attempts/s"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(live)->Name("Attempts/live/json")->Arg(0);
BENCHMARK(live)->Name("Attempts/live/json+dump")->Arg(1);
BENCHMARK(render)->Name("Attempts/render");
BENCHMARK(writer)->Name("Attempts/writer/8publishers")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(monitored)
    ->Name("Attempts/monitors")
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({10, 1})
    ->Args({10, 10})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(floor)
    ->Name("Attempts/floor/fwrite+Output")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

BENCHMARK_MAIN();
