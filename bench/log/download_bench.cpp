// Reading a 100 MB attempt record file backwards for a console download, records per second, against reading the
// same file forwards with Ferrolyn::Input in the same run:
//   Download/forward/Input          the reference: every record decoded, nothing else;
//   Download/forward/Input+json     the same plus the filter's view and the JSON object a download sends;
//   Download/reverse/ReverseInput   the download's reader alone (one split at a time, filter, JSON objects);
//   Download/reverse/websocket      a whole download through "/logfile" to a client that asks for everything.
// The file is written once per run like the attempt log writes it (10 MiB splits, 1 MiB blocks, LZ4 HC).
#include "../../tests/config/helpers.h"
#include "../../tests/log/console.h"

#include "ferrolyn/input.h"
#include "ferrolyn/output.h"
#include "ferrolyn/record.h"
#include "httpd/variables.h"
#include "log/attemptqrv.h"
#include "log/attemptrecord.h"
#include "log/files.h"
#include "log/filter.h"
#include "log/outputfile.h"
#include "log/reverseinput.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <climits>
#include <memory>
#include <string>

namespace
{

struct File
{
    File()
    {
        Ferrolyn::Output output(path.c_str(),
                                Ferrolyn::Settings(Log::OutputFile::splitSize, Log::OutputFile::blockSize));
        for (;;)
        {
            for (int i = 0; i < 10000; ++i, ++records)
            {
                const std::string n = std::to_string(records);
                Ferrolyn::Record record(Log::AttemptRecord::identifier);
                record.add("2024-05-01 10:00:0" + std::to_string(records % 10) + ".250").add("data").add("accepted");
                record.add(int64_t(1)).add("bounces+" + n + "@sender.example").add("user" + n + "@receiver.example");
                record.add("198.51.100." + std::to_string(records % 250)).add("192.0.2.25");
                record.add("[ \"newsletter\", \"week-52\" ]").add(int64_t(250)).add("2.0.0");
                record.add("OK queued as " + n).add(int64_t(1)).add(int64_t(20000 + records % 5000));
                output << record;
            }
            output.flush();
            struct stat status
            {
            };
            if (stat(path.c_str(), &status) == 0 && status.st_size >= 100LL * 1024 * 1024) break;
        }
    }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> config = build();
    std::string path = build.dir().path("send.bin");
    int64_t records = 0;
};

File &file()
{
    static File made;
    return made;
}

const Log::Filter &everything()
{
    static const Log::Filter filter(Norvander::Httpd::Variables(), nullptr);
    return filter;
}

void forward(benchmark::State &state)
{
    auto &input = file();
    const bool json = state.range(0) != 0;
    int64_t read = 0;
    for (auto _ : state)
    {
        Ferrolyn::Input reader(input.path);
        for (const Ferrolyn::Record &record : reader)
        {
            if (json)
            {
                benchmark::DoNotOptimize(everything().match(Log::AttemptQrv(record)));
                benchmark::DoNotOptimize(Log::ReverseInput::json(record));
            }
            ++read;
        }
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsRate);
    state.counters["records"] = static_cast<double>(input.records);
}

void reverse(benchmark::State &state)
{
    auto &input = file();
    int64_t read = 0;
    for (auto _ : state)
    {
        Log::ReverseInput reader(input.path.c_str(), everything());
        while (!reader.empty())
        {
            benchmark::DoNotOptimize(reader.current());
            ++read;
            if (reader.previous()) continue;
            if (!reader.nextsplit()) break;
        }
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsRate);
}

void websocket(benchmark::State &state)
{
    auto &input = file();
    Log::Files files;
    LogTest::Console console;
    Log::Attempts attempts(files, input.path.c_str(), nullptr, input.config->rabbit().log().format(), "");
    console.attempts = &attempts;
    int64_t read = 0;
    for (auto _ : state)
    {
        LogTest::Client client(console.port(), "/logfile");
        client.text(std::to_string(INT_MAX));
        for (;;)
        {
            const LogTest::Frame frame = client.next(30);
            if (frame.opcode == 8 || frame.opcode < 0) break;
            if (frame.opcode == 0 && frame.final) ++read;
        }
        client.close();
        client.ends();
    }
    while (console.connections() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(forward)->Name("Download/forward/Input")->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(forward)->Name("Download/forward/Input+json")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(reverse)->Name("Download/reverse/ReverseInput")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(websocket)->Name("Download/reverse/websocket")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
