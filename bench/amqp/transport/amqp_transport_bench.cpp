// The AMQP library over TCP against a private RabbitMQ node, side by side with Debian's pika on the
// same node: publishing 100k messages of 1 KB with confirms (at most 1000 unconfirmed), then consuming
// them with a prefetch of 1000 and one ack each. Reports messages per second and the client's CPU seconds.
#include "amqp/address.h"
#include "amqp/amqp.h"
#include "amqp/libevhandler.h"
#include "amqp/tcpchannel.h"
#include "amqp/tcpconnection.h"
#include "amqp/transport/node.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int count = 100000;
constexpr int size = 1024;
constexpr int window = 1000;

using Bench::Node;

double cpu(int who)
{
    struct rusage usage;
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void run(struct ev_loop *loop, const std::function<bool()> &done)
{
    while (!done())
        ev_run(loop, EVRUN_ONCE);
}

struct Handler : AMQP::LibEvHandler
{
    bool ready = false;
    std::string error;
    using LibEvHandler::LibEvHandler;
    void onReady(AMQP::TcpConnection *) override { ready = true; }
    void onError(AMQP::TcpConnection *, const char *message) override { error = message; }
};

void report(benchmark::State &state, double publishSeconds, double publishCpu, double consumeSeconds, double consumeCpu)
{
    state.counters["publish_msgs_per_s"] = count / publishSeconds;
    state.counters["publish_cpu_s"] = publishCpu;
    state.counters["consume_msgs_per_s"] = count / consumeSeconds;
    state.counters["consume_cpu_s"] = consumeCpu;
}

void BM_Library(benchmark::State &state)
{
    auto &node = Node::instance();
    for (auto _ : state)
    {
        struct ev_loop *loop = ev_loop_new(EVFLAG_AUTO);
        double publishSeconds, publishCpu, consumeSeconds, consumeCpu;
        {
            Handler handler(loop);
            AMQP::TcpConnection connection(&handler,
                                           AMQP::Address("amqp://127.0.0.1:" + std::to_string(node.port) + "/"));
            run(loop, [&] { return handler.ready || !handler.error.empty(); });
            if (!handler.ready) throw std::runtime_error(handler.error);
            AMQP::TcpChannel channel(&connection);
            bool declared = false;
            channel.declareQueue("bench.library").onSuccess([&] { declared = true; });
            channel.purgeQueue("bench.library");
            run(loop, [&] { return declared; });

            std::string body(size, 'x');
            int confirmed = 0;
            double start = now(), used = cpu(RUSAGE_SELF);
            {
                AMQP::Reliable<AMQP::Throttle> publisher(channel, window);
                for (int i = 0; i < count; ++i)
                    publisher.publish("", "bench.library", AMQP::Envelope(body)).onAck([&] { ++confirmed; });
                run(loop, [&] { return confirmed == count; });
            }
            publishSeconds = now() - start;
            publishCpu = cpu(RUSAGE_SELF) - used;

            int received = 0;
            bool qos = false;
            channel.setQos(window).onSuccess([&] { qos = true; });
            run(loop, [&] { return qos; });
            start = now();
            used = cpu(RUSAGE_SELF);
            channel.consume("bench.library")
                .onMessage(
                    [&](const AMQP::Message &, uint64_t tag, bool)
                    {
                        channel.ack(tag);
                        ++received;
                    });
            run(loop, [&] { return received == count; });
            consumeSeconds = now() - start;
            consumeCpu = cpu(RUSAGE_SELF) - used;
            connection.close(true);
        }
        ev_loop_destroy(loop);
        state.SetIterationTime(publishSeconds + consumeSeconds);
        report(state, publishSeconds, publishCpu, consumeSeconds, consumeCpu);
    }
}

void BM_Pika(benchmark::State &state)
{
    auto &node = Node::instance();
    for (auto _ : state)
    {
        std::string command = "/usr/bin/python3 " + std::string(KESTROM_SOURCE_DIR) +
                              "/bench/amqp/transport/reference.py 127.0.0.1 " + std::to_string(node.port) +
                              " bench.pika " + std::to_string(count) + " " + std::to_string(size) + " " +
                              std::to_string(window);
        FILE *child = popen(command.c_str(), "r");
        if (child == nullptr) throw std::runtime_error("cannot run the reference");
        double publishSeconds = 0, publishCpu = 0, consumeSeconds = 0, consumeCpu = 0;
        int read = std::fscanf(child, "publish %lf %lf\nconsume %lf %lf", &publishSeconds, &publishCpu, &consumeSeconds,
                               &consumeCpu);
        if (pclose(child) != 0 || read != 4)
        {
            state.SkipWithError("the pika reference failed (python3-pika under /usr/bin/python3)");
            return;
        }
        state.SetIterationTime(publishSeconds + consumeSeconds);
        report(state, publishSeconds, publishCpu, consumeSeconds, consumeCpu);
    }
}

BENCHMARK(BM_Library)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Pika)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
