// Outbox consumption into the hub: 100k records of 1 KB (identity and gzip) pre-filled on a private
// RabbitMQ node, consumed by 1 and 2 consumer threads with a window of 1000 into a receiver on the main
// loop that settles each message at once; beside the consume phase of Debian's pika (same window, one
// ack each) and the bare library loop on the same node. Reports messages per second and the process's CPU seconds.
#include "amqp/address.h"
#include "amqp/amqp.h"
#include "amqp/libevhandler.h"
#include "amqp/tcpchannel.h"
#include "amqp/tcpconnection.h"
#include "common/broker.h"
#include "config/helpers.h"
#include "config/rabbit.h"
#include "email/message.h"
#include "foundation/event/loop.h"
#include "log/files.h"
#include "rabbitmq/check.h"
#include "rabbitmq/connection.h"
#include "rabbitmq/consumer.h"
#include "rabbitmq/gzipped.h"
#include "rabbitmq/initialize.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int count = 100000;
constexpr int size = 1024;
constexpr int window = 1000;

using BenchBroker::Handler;
using BenchBroker::Node;
using BenchBroker::now;
using BenchBroker::run;
using RabbitMQTest::gzipped;

double cpu()
{
    return BenchBroker::cpu(RUSAGE_SELF);
}

/// A 1 KB outbox record.
std::string record()
{
    std::string text = R"({"recipient": "someone@example.org", "envelope": "sender@example.com", "mime": ")";
    text += std::string(size - text.size() - 3, 'x');
    return text + "\"}";
}

/// The configuration of `consumers` consumers of `queue`, with the outbox declared as the program does.
std::unique_ptr<Config::File> configuration(const std::string &queue, long consumers)
{
    static ConfigTest::Build build;
    auto config =
        build({"--rabbitmq-address=amqp://guest:guest@127.0.0.1:" + std::to_string(Node::instance().port) + "/",
               "--rabbitmq-outbox=" + queue, "--rabbitmq-qos=" + std::to_string(window),
               "--rabbitmq-consumers=" + std::to_string(consumers), "--delayed-queues=0"});
    RabbitMQ::Check check(config->rabbit().addresses(), false);
    if (!check.run(RabbitMQ::Initialize(config->rabbit(), config->delayed(), config->temporary())))
        throw std::runtime_error("declaring the outbox failed");
    return config;
}

/// A plain library connection to the node on `loop`, ready when built.
struct Plain
{
    Handler handler;
    AMQP::TcpConnection connection;

    explicit Plain(struct ev_loop *loop)
        : handler(loop),
          connection(&handler, AMQP::Address("amqp://127.0.0.1:" + std::to_string(Node::instance().port) + "/"))
    {
        run(loop, [&] { return handler.ready || !handler.error.empty(); });
        if (!handler.ready) throw std::runtime_error(handler.error);
    }
};

/// Fills the queue with `count` records, confirmed, outside the measurement.
void fill(const std::string &queue, bool gzip)
{
    struct ev_loop *own = ev_loop_new(EVFLAG_AUTO);
    {
        Plain plain(own);
        auto &connection = plain.connection;
        AMQP::TcpChannel channel(&connection);
        bool purged = false;
        channel.purgeQueue(queue).onSuccess([&] { purged = true; });
        run(own, [&] { return purged; });
        const std::string body = gzip ? gzipped(record()) : record();
        int confirmed = 0;
        {
            AMQP::Reliable<AMQP::Throttle> publisher(channel, window);
            for (int i = 0; i < count; ++i)
            {
                AMQP::Envelope envelope(body);
                envelope.setContentEncoding(gzip ? "gzip" : "identity");
                publisher.publish("", queue, envelope).onAck([&] { ++confirmed; });
            }
            run(own, [&] { return confirmed == count; });
        }
        connection.close(true);
    }
    ev_loop_destroy(own);
}

/// The application: settles every message at once (finished: acknowledged).
struct Receiver : RabbitMQ::ExtendedHandler
{
    long received = 0;
    std::string error;
    void onReceived(RabbitMQ::Connection *, const std::shared_ptr<Email::Message> &message) override
    {
        message->processed = true;
        ++received;
    }
    void onError(RabbitMQ::Connection *, const char *message) override { error = message; }
    void onClosed(RabbitMQ::Connection *) override {}
};

void BM_Consumers(benchmark::State &state)
{
    const bool gzip = state.range(0) != 0;
    const long consumers = state.range(1);
    const std::string queue = "bench.outbox";
    auto config = configuration(queue, consumers);
    for (auto _ : state)
    {
        state.PauseTiming();
        fill(queue, gzip);
        state.ResumeTiming();
        Norvander::Event::ThreadLoop main;
        Receiver receiver;
        Log::Files files;
        double seconds, used;
        {
            RabbitMQ::Connection hub(&main, &receiver, files, nullptr, nullptr, *config);
            const double start = now(), before = cpu();
            hub.resume();
            run(main.loop(), [&] { return receiver.received == count || !receiver.error.empty(); });
            // the last acknowledgements leave on the consumer threads
            auto settled = [&]
            {
                long inflight = 0;
                for (auto &consumer : hub.consumers())
                    inflight += consumer.inflight();
                return inflight == 0;
            };
            while (!settled())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            seconds = now() - start;
            used = cpu() - before;
            if (!receiver.error.empty()) state.SkipWithError(receiver.error.c_str());
        }
        state.SetIterationTime(seconds);
        state.counters["msgs_per_s"] = count / seconds;
        state.counters["cpu_s"] = used;
    }
}

/// The broker's own ceiling: the bare library loop consuming the same records, one ack each, nothing built.
void BM_BareLibrary(benchmark::State &state)
{
    const std::string queue = "bench.outbox";
    configuration(queue, 1);
    for (auto _ : state)
    {
        state.PauseTiming();
        fill(queue, false);
        state.ResumeTiming();
        struct ev_loop *own = ev_loop_new(EVFLAG_AUTO);
        double seconds, used;
        {
            Plain plain(own);
            auto &connection = plain.connection;
            AMQP::TcpChannel channel(&connection);
            bool qos = false;
            channel.setQos(window).onSuccess([&] { qos = true; });
            run(own, [&] { return qos; });
            int received = 0;
            const double start = now(), before = cpu();
            channel.consume(queue).onMessage(
                [&](const AMQP::Message &, uint64_t tag, bool)
                {
                    channel.ack(tag);
                    ++received;
                });
            run(own, [&] { return received == count; });
            seconds = now() - start;
            used = cpu() - before;
            connection.close(true);
        }
        ev_loop_destroy(own);
        state.SetIterationTime(seconds);
        state.counters["msgs_per_s"] = count / seconds;
        state.counters["cpu_s"] = used;
    }
}

void BM_PikaConsume(benchmark::State &state)
{
    for (auto _ : state)
    {
        auto result = BenchBroker::pika("bench.pika", count, size, window);
        if (!result.ok)
        {
            state.SkipWithError("the pika reference failed (python3-pika under /usr/bin/python3)");
            return;
        }
        state.SetIterationTime(result.consumeSeconds);
        state.counters["msgs_per_s"] = count / result.consumeSeconds;
        state.counters["cpu_s"] = result.consumeCpu;
    }
}

// {gzip, consumers}
BENCHMARK(BM_Consumers)
    ->ArgNames({"gzip", "consumers"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_BareLibrary)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PikaConsume)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
