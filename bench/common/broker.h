#pragma once
// What the broker benchmarks share beside their private node: the clocks, a loop runner, a connection
// handler, and the pika reference run on the same node (bench/amqp/transport/reference.py).
#include "amqp/libevhandler.h"
#include "amqp/tcpconnection.h"
#include "amqp/transport/node.h"

#include <ev.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace BenchBroker
{

using Bench::Node;

/// CPU seconds, user and system, of `who` (RUSAGE_SELF, RUSAGE_CHILDREN).
inline double cpu(int who)
{
    struct rusage usage;
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// Runs a loop until `done`.
inline void run(struct ev_loop *loop, const std::function<bool()> &done)
{
    while (!done())
        ev_run(loop, EVRUN_ONCE);
}

/// A connection's handler that notes whether it is ready or why it failed.
struct Handler : AMQP::LibEvHandler
{
    bool ready = false;
    std::string error;
    using LibEvHandler::LibEvHandler;
    void onReady(AMQP::TcpConnection *) override { ready = true; }
    void onError(AMQP::TcpConnection *, const char *message) override { error = message; }
};

/// The pika reference's two phases, as it reports them.
struct Pika
{
    double publishSeconds = 0, publishCpu = 0, consumeSeconds = 0, consumeCpu = 0;
    bool ok = false;
};

/// Publishes `count` messages of `size` octets into `queue` with pika, then consumes them with a prefetch of `window`.
inline Pika pika(const std::string &queue, int count, int size, int window)
{
    std::string command = "/usr/bin/python3 " + std::string(KESTROM_SOURCE_DIR) +
                          "/bench/amqp/transport/reference.py 127.0.0.1 " + std::to_string(Node::instance().port) +
                          " " + queue + " " + std::to_string(count) + " " + std::to_string(size) + " " +
                          std::to_string(window);
    FILE *child = popen(command.c_str(), "r");
    if (child == nullptr) throw std::runtime_error("cannot run the reference");
    Pika result;
    int read = std::fscanf(child, "publish %lf %lf\nconsume %lf %lf", &result.publishSeconds, &result.publishCpu,
                           &result.consumeSeconds, &result.consumeCpu);
    result.ok = pclose(child) == 0 && read == 4;
    return result;
}

} // namespace BenchBroker
