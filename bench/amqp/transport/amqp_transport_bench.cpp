// The AMQP library over TCP against a private RabbitMQ node, side by side with Debian's pika on the
// same node: publishing 100k messages of 1 KB with confirms (at most 1000 unconfirmed), then consuming
// them with a prefetch of 1000 and one ack each. Reports messages per second and the client's CPU seconds.
#include "amqp/address.h"
#include "amqp/amqp.h"
#include "amqp/libevhandler.h"
#include "amqp/tcpchannel.h"
#include "amqp/tcpconnection.h"
#include "common/broker.h"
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
// Serves both as the limit on unconfirmed publishes and as the consumer's prefetch, so the two
// phases have equally many messages in flight.
constexpr int window = 1000;

using BenchBroker::cpu;
using BenchBroker::Handler;
using BenchBroker::Node;
using BenchBroker::now;
using BenchBroker::run;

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
        // The inner block below ends before ev_loop_destroy, because the handler and the
        // connection use this loop until they are destroyed.
        struct ev_loop *loop = ev_loop_new(EVFLAG_AUTO);
        double publishSeconds, publishCpu, consumeSeconds, consumeCpu;
        {
            Handler handler(loop);
            AMQP::TcpConnection connection(&handler,
                                           AMQP::Address("amqp://127.0.0.1:" + std::to_string(node.port) + "/"));
            // Also ends on an error, so a refused connection is reported by the throw below
            // instead of being waited for.
            run(loop, [&] { return handler.ready || !handler.error.empty(); });
            if (!handler.ready) throw std::runtime_error(handler.error);
            AMQP::TcpChannel channel(&connection);
            bool declared = false;
            channel.declareQueue("bench.library").onSuccess([&] { declared = true; });
            // Removes messages left by an earlier run, which would upset the count of received
            // ones. Its reply is not awaited: the broker handles a channel's commands in order, so
            // the purge precedes the publishes.
            channel.purgeQueue("bench.library");
            run(loop, [&] { return declared; });

            std::string body(size, 'x');
            int confirmed = 0;
            double start = now(), used = cpu(RUSAGE_SELF);
            {
                // The loop hands over all 100000 messages at once; the throttle sends the first
                // 1000 and releases the others as confirms arrive. The event loop therefore does
                // most of the sending, in the run() after it.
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
            // Waiting here puts the prefetch in force before the consumer starts and keeps this
            // round trip out of the timed phase.
            run(loop, [&] { return qos; });
            start = now();
            used = cpu(RUSAGE_SELF);
            channel.consume("bench.library")
                .onMessage(
                    [&](const AMQP::Message &, uint64_t tag, bool)
                    {
                        // The ack frees a place in the prefetch window; without acks the broker
                        // would stop after 1000 messages.
                        channel.ack(tag);
                        ++received;
                    });
            run(loop, [&] { return received == count; });
            consumeSeconds = now() - start;
            consumeCpu = cpu(RUSAGE_SELF) - used;
            // Closes at once, since the loop is not run again to finish a closing handshake.
            connection.close(true);
        }
        ev_loop_destroy(loop);
        // Manual time covers the two phases only, leaving out connecting, declaring and setting
        // the prefetch.
        state.SetIterationTime(publishSeconds + consumeSeconds);
        report(state, publishSeconds, publishCpu, consumeSeconds, consumeCpu);
    }
}

void BM_Pika(benchmark::State &state)
{
    for (auto _ : state)
    {
        auto result = BenchBroker::pika("bench.pika", count, size, window);
        if (!result.ok)
        {
            state.SkipWithError("the pika reference failed (python3-pika under /usr/bin/python3)");
            return;
        }
        state.SetIterationTime(result.publishSeconds + result.consumeSeconds);
        report(state, result.publishSeconds, result.publishCpu, result.consumeSeconds, result.consumeCpu);
    }
}

BENCHMARK(BM_Library)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Pika)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
