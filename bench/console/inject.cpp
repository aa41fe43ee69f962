// POST /v1/inject of a 2 KB record with a bearer token under wrk (Debian's), beside the same records handed straight
// to RabbitMQ::Publisher::toInbox on the same broker: records per second, wrk's p99 and the records counted on the
// inbox queue. The application is the console tests' one (private broker, SQLite settings), in this process.
#include "web/console/console.h"

#include "common/wrk.h"

#include "foundation/json/value.h"
#include "rabbitmq/connection.h"
#include "rabbitmq/publishers.h"
#include "rabbitmq/topology/broker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{

using ConsoleTest::Console;

constexpr const char *inbox = "bench-inbox";
const double seconds = std::getenv("BENCH_SECONDS") ? std::atof(std::getenv("BENCH_SECONDS")) : 5;

const bool configured = []
{
    Console::options({std::string("--rabbitmq-inbox=") + inbox});
    return true;
}();

/// The records that reach the queue until none came for two seconds, and when the last one did.
size_t arrived(RabbitMQTest::Client &client, std::chrono::steady_clock::time_point &last)
{
    size_t count = 0;
    while (client.next(2))
    {
        ++count;
        last = std::chrono::steady_clock::now();
    }
    return count;
}

TEST(InjectBench, WrkBesideToInbox)
{
    Console &console = Console::get();
    console.token("bench", "bench token");
    RabbitMQTest::ctl(std::string("purge_queue ") + inbox);
    RabbitMQTest::Client client(RabbitMQTest::node().url(false));
    client.consume(inbox);

    // the console's work on the main loop needs it to run meanwhile
    std::atomic<bool> done = false;
    std::string report;
    std::thread wrk(
        [&]
        {
            // the main loop reaps every child, so wrk's exit status is not to be had
            const std::string command = "wrk -t2 -c32 -d" + std::to_string(int(seconds)) + "s --latency -s " +
                                        KESTROM_SOURCE_DIR "/bench/console/inject.lua " + console.url("/v1/inject") +
                                        " 2>&1";
            if (FILE *pipe = popen(command.c_str(), "r"))
            {
                char buffer[4096];
                for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                    report.append(buffer, got);
                pclose(pipe);
            }
            done = true;
        });
    console.until([&] { return done.load(); }, seconds + 60);
    wrk.join();
    auto last = std::chrono::steady_clock::now();
    const size_t injected = arrived(client, last);
    std::printf("%s\n", report.c_str());

    // the floor: the same record, parsed afresh for each, straight to the publishers in turn
    const std::string record =
        R"({"envelope": "bench@example.com", "subject": "inject", "text": ")" + std::string(1980, 'x') + "\"}";
    RabbitMQ::Publishers *publishers = console.application().rabbit()->publishers();
    const size_t count = injected > 0 ? injected : 50000;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < count; ++i)
        publishers->next().toInbox(Norvander::JSON::parse(record.c_str(), record.size()), nullptr);
    auto end = start;
    const size_t direct = arrived(client, end);
    const double floor = double(direct) / std::chrono::duration<double>(end - start).count();

    // the rate stands for the records only when every request was taken and its record reached the queue
    const Bench::Wrk run = Bench::wrkReport(report);
    std::printf("REST /v1/inject: %s requests/s, p99 %s, %ld requests, %ld wrong answers, %zu records on the queue\n",
                run.rate.c_str(), run.p99.c_str(), run.requests, run.errors, injected);
    std::printf("toInbox floor:   %.0f records/s (%zu records on the queue)\n", floor, direct);
    EXPECT_EQ(direct, count);
    EXPECT_GT(injected, 0u);
    EXPECT_EQ(run.errors, 0) << report;
    // wrk does not count the requests still in flight when it stops, the queue does
    EXPECT_GE(long(injected), run.requests) << report;
}

} // namespace
