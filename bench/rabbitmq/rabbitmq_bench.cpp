// Confirmed publications per second on a private RabbitMQ node: 20000 JSON records of about 1 KB through
// 1 and 4 publisher threads (identity and gzip bodies, throttle 100 and 1000), beside the bare library
// loop (one connection, Reliable<Throttle> with the same window, the same body) and Debian's pika with
// the same window (bench/amqp/transport/reference.py, its publish phase). Each figure is the time from
// the first publication asked for to the last confirmation.
#include "amqp/address.h"
#include "amqp/amqp.h"
#include "amqp/libevhandler.h"
#include "amqp/tcpchannel.h"
#include "amqp/tcpconnection.h"
#include "amqp/transport/node.h"
#include "common/publisherhub.h"
#include "config/helpers.h"
#include "rabbitmq/publishers.h"
#include "rabbitmq/watchers.h"

#include <benchmark/benchmark.h>

#include <ev.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int count = 20000;

using Bench::Node;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// A record of about 1 KB, as incoming mail would carry it.
const std::string &record()
{
    static const std::string text = []
    {
        std::string mime = "From: sender@example.net\r\nTo: someone@example.org\r\nSubject: a benchmark\r\n\r\n";
        while (mime.size() < 900)
            mime += "Lorem ipsum dolor sit amet, consectetur adipiscing elit.\r\n";
        auto json = Norvander::JSON::Value(fjson_type_object);
        json.set("envelope", Norvander::JSON::Value("sender@example.net"));
        json.set("recipient", Norvander::JSON::Value("someone@example.org"));
        json.set("mime", Norvander::JSON::Value(mime));
        return std::string(json.c_str());
    }();
    return text;
}

struct Handler : AMQP::LibEvHandler
{
    bool ready = false;
    bool detached = false;
    std::string error;
    using LibEvHandler::LibEvHandler;
    void onReady(AMQP::TcpConnection *) override { ready = true; }
    void onError(AMQP::TcpConnection *, const char *message) override { error = message; }
    void onDetached(AMQP::TcpConnection *connection) override
    {
        LibEvHandler::onDetached(connection);
        detached = true;
    }
};

void run(struct ev_loop *loop, const std::function<bool()> &done)
{
    while (!done())
        ev_run(loop, EVRUN_ONCE);
}

/// Declares and empties the queue, so that every case starts from nothing.
void purge(const std::string &queue)
{
    struct ev_loop *loop = ev_loop_new(EVFLAG_AUTO);
    {
        Handler handler(loop);
        AMQP::TcpConnection connection(&handler, AMQP::Address(Node::instance().url()));
        AMQP::TcpChannel channel(&connection);
        bool done = false;
        channel.declareQueue(queue);
        channel.purgeQueue(queue).onSuccess([&] { done = true; });
        run(loop, [&] { return done || !handler.error.empty(); });
        connection.close();
        run(loop, [&] { return handler.detached; });
    }
    ev_loop_destroy(loop);
}

void BM_Library(benchmark::State &state)
{
    auto window = static_cast<size_t>(state.range(0));
    purge("bench.library");
    for (auto _ : state)
    {
        struct ev_loop *loop = ev_loop_new(EVFLAG_AUTO);
        double seconds;
        {
            Handler handler(loop);
            AMQP::TcpConnection connection(&handler, AMQP::Address(Node::instance().url()));
            run(loop, [&] { return handler.ready || !handler.error.empty(); });
            if (!handler.ready) throw std::runtime_error(handler.error);
            AMQP::TcpChannel channel(&connection);
            int confirmed = 0;
            double start = now();
            {
                AMQP::Reliable<AMQP::Throttle> publisher(channel, window);
                for (int i = 0; i < count; ++i)
                    publisher.publish("", "bench.library", AMQP::Envelope(record())).onAck([&] { ++confirmed; });
                run(loop, [&] { return confirmed == count; });
            }
            seconds = now() - start;
            connection.close(true);
        }
        ev_loop_destroy(loop);
        state.SetIterationTime(seconds);
        state.counters["confirmed_per_s"] = count / seconds;
    }
}

/// Counts confirmations from every publisher thread; the waiting thread is woken only at the end, as a
/// caller that counts its publications with atomics would be.
struct Confirmations : RabbitMQ::Caller
{
    std::atomic<int> settled = 0;
    std::atomic<int> failed = 0;
    std::atomic<int> target = 0;
    std::mutex mutex;
    std::condition_variable done;

    void onPublished(RabbitMQ::PublishOperation *) override { settle(); }
    void onFailed(RabbitMQ::PublishOperation *) override
    {
        ++failed;
        settle();
    }
    void settle()
    {
        if (++settled != target.load()) return;
        std::lock_guard lock(mutex);
        done.notify_all();
    }
    /// Publishes through `publish` `total` times and waits until all are settled.
    void run(int total, const std::function<void()> &publish)
    {
        settled = 0;
        target = total;
        for (int i = 0; i < total; ++i)
            publish();
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return settled.load() >= total; });
        if (failed != 0) throw std::runtime_error("publications failed");
    }
};

/// CPU seconds (user and system) that the threads named "publisher" have used so far.
double publisherCpu()
{
    double total = 0;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "publisher") continue;
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // the fields after the name in parentheses: utime and stime are the 12th and 13th
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 1; i <= 13 && fields >> field; ++i)
            if (i >= 12) ticks += std::stod(field);
        total += ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return total;
}

void BM_Publishers(benchmark::State &state)
{
    auto threads = state.range(0);
    bool gzip = state.range(1) != 0;
    auto throttle = state.range(2);
    static ConfigTest::Build build;
    auto config = build({"--rabbitmq-address=" + Node::instance().url(), "--rabbitmq-inbox=bench.publishers",
                         "--rabbitmq-publishers=" + std::to_string(threads),
                         "--rabbitmq-encoding=" + std::string(gzip ? "gzip" : "identity"),
                         "--rabbitmq-throttle=" + std::to_string(throttle)});
    purge("bench.publishers");
    Norvander::Event::ThreadLoop main;
    RabbitMQ::Watchers relay(&main);
    BenchBroker::PublisherHub hub;
    auto json = Norvander::JSON::parse(record().c_str());
    for (auto _ : state)
    {
        Confirmations confirmations;
        double seconds;
        {
            RabbitMQ::Publishers publishers(&hub, relay, nullptr, nullptr, nullptr, *config, nullptr);
            auto publish = [&] { publishers.next().toInbox(json.clone(true), &confirmations); };
            // connected first: the figure is publishing, not connecting
            confirmations.run(static_cast<int>(threads), publish);
            double start = now(), used = publisherCpu();
            confirmations.run(count, publish);
            seconds = now() - start;
            state.counters["publisher_cpu_s"] = publisherCpu() - used;
        }
        state.SetIterationTime(seconds);
        state.counters["confirmed_per_s"] = count / seconds;
        purge("bench.publishers");
    }
}

void BM_Pika(benchmark::State &state)
{
    auto window = state.range(0);
    for (auto _ : state)
    {
        std::string command = "/usr/bin/python3 " + std::string(KESTROM_SOURCE_DIR) +
                              "/bench/amqp/transport/reference.py 127.0.0.1 " + std::to_string(Node::instance().port) +
                              " bench.pika " + std::to_string(count) + " " + std::to_string(record().size()) + " " +
                              std::to_string(window);
        FILE *child = popen(command.c_str(), "r");
        if (child == nullptr) throw std::runtime_error("cannot run the reference");
        double seconds = 0, cpu = 0, ignored = 0;
        int read = std::fscanf(child, "publish %lf %lf\nconsume %lf %lf", &seconds, &cpu, &ignored, &ignored);
        if (pclose(child) != 0 || read != 4)
        {
            state.SkipWithError("the pika reference failed (python3-pika under /usr/bin/python3)");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["confirmed_per_s"] = count / seconds;
    }
}

// The machine is shared: every case runs five times, and the median is the figure.
void repeated(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseManualTime()->Unit(
        benchmark::kMillisecond);
}

BENCHMARK(BM_Library)->ArgName("throttle")->Arg(100)->Arg(1000)->Apply(repeated);
BENCHMARK(BM_Publishers)
    ->ArgNames({"threads", "gzip", "throttle"})
    ->ArgsProduct({{1, 4}, {0, 1}, {100, 1000}})
    ->Apply(repeated);
BENCHMARK(BM_Pika)->ArgName("throttle")->Arg(100)->Arg(1000)->Apply(repeated);

} // namespace

BENCHMARK_MAIN();
