// Outbox consumption into the hub: 100k records of 1 KB (identity and gzip) pre-filled on a private
// RabbitMQ node, consumed by 1 and 2 consumer threads with a window of 1000 into a receiver on the main
// loop that settles each message at once; beside the consume phase of Debian's pika (same window, one
// ack each) on the same node. Reports messages per second and the process's CPU seconds.
#include "amqp/address.h"
#include "amqp/amqp.h"
#include "amqp/libevhandler.h"
#include "amqp/tcpchannel.h"
#include "amqp/tcpconnection.h"
#include "config/helpers.h"
#include "config/rabbit.h"
#include "email/message.h"
#include "fixtures/freeports.h"
#include "foundation/event/loop.h"
#include "foundation/filter/gzip.h"
#include "foundation/filter/string.h"
#include "rabbitmq/check.h"
#include "rabbitmq/connection.h"
#include "rabbitmq/consumer.h"
#include "rabbitmq/initialize.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int count = 100000;
constexpr int size = 1024;
constexpr int window = 1000;

std::string script()
{
    return std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/rabbitmq";
}

/// The private node, started once and stopped at exit.
struct Node
{
    std::string dir;
    std::vector<int> ports = Fixtures::freePorts(4);
    int port = ports[0];

    Node()
    {
        char pattern[] = "/tmp/kestrom-rabbitmq-consumer-bench-XXXXXX";
        dir = mkdtemp(pattern);
        std::string command = script() + " start " + dir + " " + std::to_string(port) + " " + std::to_string(ports[1]) +
                              " " + std::to_string(ports[2]) + " " + std::to_string(ports[3]) + " 60 " +
                              std::to_string(getpid());
        if (std::system(command.c_str()) != 0) throw std::runtime_error("the broker did not start");
    }
    ~Node()
    {
        std::string command = script() + " stop " + dir + " && rm -rf " + dir;
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "stopping the broker failed\n");
    }
    static Node &instance()
    {
        static Node node;
        return node;
    }
};

double cpu()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Filler : AMQP::LibEvHandler
{
    bool ready = false;
    std::string error;
    using LibEvHandler::LibEvHandler;
    void onReady(AMQP::TcpConnection *) override { ready = true; }
    void onError(AMQP::TcpConnection *, const char *message) override { error = message; }
};

void loop(struct ev_loop *loop, const std::function<bool()> &done)
{
    while (!done())
        ev_run(loop, EVRUN_ONCE);
}

/// A 1 KB outbox record.
std::string record()
{
    std::string text = R"({"recipient": "someone@example.org", "envelope": "sender@example.com", "mime": ")";
    text += std::string(size - text.size() - 3, 'x');
    return text + "\"}";
}

std::string gzipped(const std::string &text)
{
    std::string result;
    Norvander::Filter::String target(&result);
    {
        Norvander::Filter::Gzip gzip(false, &target);
        gzip.process(text.data(), text.size(), false);
    }
    return result;
}

/// Fills the queue with `count` records, confirmed, outside the measurement.
void fill(const std::string &queue, bool gzip)
{
    struct ev_loop *own = ev_loop_new(EVFLAG_AUTO);
    {
        Filler handler(own);
        AMQP::TcpConnection connection(
            &handler, AMQP::Address("amqp://127.0.0.1:" + std::to_string(Node::instance().port) + "/"));
        loop(own, [&] { return handler.ready || !handler.error.empty(); });
        if (!handler.ready) throw std::runtime_error(handler.error);
        AMQP::TcpChannel channel(&connection);
        bool purged = false;
        channel.purgeQueue(queue).onSuccess([&] { purged = true; });
        loop(own, [&] { return purged; });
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
            loop(own, [&] { return confirmed == count; });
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
    static ConfigTest::Build build;
    auto config = build({"--rabbitmq-address=amqp://guest:guest@127.0.0.1:" + std::to_string(Node::instance().port) +
                             "/",
                         "--rabbitmq-outbox=" + queue, "--rabbitmq-qos=" + std::to_string(window),
                         "--rabbitmq-consumers=" + std::to_string(consumers), "--delayed-queues=0"});
    {
        RabbitMQ::Check check(config->rabbit().addresses(), false);
        if (!check.run(RabbitMQ::Initialize(config->rabbit(), config->delayed(), config->temporary())))
            throw std::runtime_error("declaring the outbox failed");
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        fill(queue, gzip);
        state.ResumeTiming();
        Norvander::Event::ThreadLoop main;
        Receiver receiver;
        double seconds, used;
        {
            RabbitMQ::Connection hub(&main, &receiver, nullptr, *config);
            const double start = now(), before = cpu();
            hub.resume();
            loop(main.loop(), [&] { return receiver.received == count || !receiver.error.empty(); });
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

void BM_PikaConsume(benchmark::State &state)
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
        state.SetIterationTime(consumeSeconds);
        state.counters["msgs_per_s"] = count / consumeSeconds;
        state.counters["cpu_s"] = consumeCpu;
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
BENCHMARK(BM_PikaConsume)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
