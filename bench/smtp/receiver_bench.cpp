// Messages per second that the SMTP server accepts from smtp-source (Debian's postfix), 1 KB each over 8 and 32
// sessions that stay connected, every record published with confirms into a transient queue of a private broker;
// next to smtp-source against smtp-sink on the same machine with the same sessions, sizes and counts. The checks
// line runs SPF and DMARC (DKIM finds no signature in smtp-source's messages) against unbound on 127.0.75.1, inside
// a private mount namespace whose resolv.conf names it. items_per_second is accepted messages per second.
#include "amqp/address.h"
#include "amqp/amqp.h"
#include "amqp/libevhandler.h"
#include "amqp/tcpchannel.h"
#include "amqp/tcpconnection.h"
#include "amqp/transport/node.h"
#include "common/publisherhub.h"
#include "config/file.h"
#include "config/helpers.h"
#include "database/snapshot.h"
#include "fixtures/systemfiles.h"
#include "foundation/event/loop.h"
#include "rabbitmq/check.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/publishers.h"
#include "rabbitmq/watchers.h"
#include "smtp/pool.h"
#include "smtp/server.h"
#include "status/root/root.h"

#include <benchmark/benchmark.h>

#include <ev.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Bench::Node;

const char serverAddress[] = "127.0.75.7";
constexpr uint16_t serverPort = 10277;
const char sinkAddress[] = "127.0.75.8";
constexpr uint16_t sinkPort = 10278;
const char queue[] = "bench.received";

pid_t spawn(const std::vector<std::string> &arguments)
{
    pid_t pid = fork();
    if (pid == 0)
    {
        if (freopen("/dev/null", "w", stdout) == nullptr || freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
        std::vector<char *> argv;
        for (const auto &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int run(const std::vector<std::string> &arguments)
{
    int status = 0;
    waitpid(spawn(arguments), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// smtp-sink, and unbound with the sender domain's SPF and DMARC records, for the whole run.
struct Peers
{
    Peers()
    {
        char directory[] = "/tmp/kestrom-receiver-bench-XXXXXX";
        if (mkdtemp(directory) == nullptr) throw std::runtime_error("mkdtemp");
        _directory = directory;
        FILE *zone = fopen((_directory + "/zone").c_str(), "w");
        if (zone == nullptr) throw std::runtime_error("zone");
        fputs("  local-data: 'example.test 60 IN TXT \"v=spf1 ip4:127.0.0.0/8 -all\"'\n"
              "  local-data: '_dmarc.example.test 60 IN TXT \"v=DMARC1; p=none; adkim=s; aspf=s\"'\n",
              zone);
        fclose(zone);
        const std::string start = "SMTP_CHECK_NET=127.0.75 bash " KESTROM_SOURCE_DIR
                                  "/tests/fixtures/smtp-check-servers dns " +
                                  _directory + " " + std::to_string(getpid());
        if (std::system(start.c_str()) != 0) throw std::runtime_error("unbound did not start");
        Fixtures::SystemFiles::install("nameserver 127.0.75.1\n", "127.0.0.1 localhost\n");
        _sink = spawn(
            {"/usr/sbin/smtp-sink", "-u", "root", std::string(sinkAddress) + ":" + std::to_string(sinkPort), "256"});
        usleep(300000);
    }
    ~Peers()
    {
        kill(_sink, SIGTERM);
        waitpid(_sink, nullptr, 0);
        const std::string stop = "SMTP_CHECK_NET=127.0.75 bash " KESTROM_SOURCE_DIR
                                 "/tests/fixtures/smtp-check-servers stop " +
                                 _directory + "; rm -rf " + _directory;
        if (std::system(stop.c_str()) != 0) perror("stop");
    }
    static Peers &instance()
    {
        static Peers peers;
        return peers;
    }

private:
    std::string _directory;
    pid_t _sink = 0;
};

/// No local address is a sending MTA: the greeting uses "smtp-hostname".
struct NoMtas : Status::MtaData
{
    std::shared_ptr<Status::MtaInfo> info(const Norvander::Dns::IpAddress &) const override { return nullptr; }
};

/// Empties the queue between runs, so that the broker holds no more than one run's records.
void purge()
{
    Norvander::Event::ThreadLoop loop;
    AMQP::LibEvHandler handler(loop.loop());
    AMQP::TcpConnection connection(&handler, AMQP::Address(Node::instance().url()));
    AMQP::TcpChannel channel(&connection);
    bool done = false;
    channel.purgeQueue(queue).onSuccess([&] { done = true; }).onError([&](const char *) { done = true; });
    while (!done)
        ev_run(loop.loop(), EVRUN_ONCE);
    connection.close();
    ev_run(loop.loop(), EVRUN_NOWAIT);
}

int source(const char *address, uint16_t port, int sessions, int count)
{
    // -l is the body length; smtp-source's header is about 130 bytes, so the message is 1 KB
    return run({"/usr/sbin/smtp-source", "-d", "-s", std::to_string(sessions), "-m", std::to_string(count), "-l", "894",
                "-f", "bench@example.test", "-t", "inbox@example.net", "-S", "bench",
                std::string(address) + ":" + std::to_string(port)});
}

/// The server with one worker (smtp-sink is one process too), publishing every record with confirms.
void server(benchmark::State &state)
{
    const int sessions = static_cast<int>(state.range(0));
    const bool checks = state.range(1) != 0;
    const int count = static_cast<int>(state.range(2));
    Peers::instance();
    static ConfigTest::Build build;
    auto config = build({"--rabbitmq-address=" + Node::instance().url(), std::string("--rabbitmq-inbox=") + queue,
                         "--rabbitmq-durable=0", std::string("--smtp-ip=") + serverAddress,
                         "--smtp-port=" + std::to_string(serverPort), "--smtp-secure-port=", "--smtp-threads=1",
                         "--smtp-hostname=mx.kestrom.test", "--smtp-range=127.0.0.0/8",
                         std::string("--smtp-check=") + (checks ? "spf,dkim,dmarc" : "")});
    RabbitMQ::Check check(config->rabbit().addresses(), true);
    if (!check.run(RabbitMQ::Initialize(config->rabbit(), config->delayed(), config->temporary())))
        throw std::runtime_error("the queue was not declared");
    Norvander::Event::ThreadLoop main;
    RabbitMQ::Watchers relay(&main);
    BenchBroker::PublisherHub hub;
    NoMtas mtas;
    auto snapshot = std::make_shared<Database::Snapshot>(Database::Records{});
    RabbitMQ::Publishers publishers(&hub, relay, nullptr, nullptr, nullptr, *config, nullptr);
    int total = 0;
    {
        Smtp::Pool pool(Norvander::Event::MainLoop::instance(), nullptr, nullptr, nullptr, nullptr, *config, snapshot,
                        mtas);
        pool.server().publishers(&publishers);
        // connected publishers first: the figure is the sessions', not the broker's start
        if (source(serverAddress, serverPort, 1, 10) != 0) state.SkipWithError("smtp-source failed");
        for (auto _ : state)
        {
            if (source(serverAddress, serverPort, sessions, count) != 0) state.SkipWithError("smtp-source failed");
            total += count;
            state.PauseTiming();
            purge();
            state.ResumeTiming();
        }
        pool.stop();
    }
    state.SetItemsProcessed(total);
}

/// smtp-source against smtp-sink: the same sessions, sizes and counts.
void sink(benchmark::State &state)
{
    const int sessions = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(2));
    Peers::instance();
    int total = 0;
    for (auto _ : state)
    {
        if (source(sinkAddress, sinkPort, sessions, count) != 0) state.SkipWithError("smtp-source failed");
        total += count;
    }
    state.SetItemsProcessed(total);
}

// sessions, checks, messages per run
BENCHMARK(server)
    ->ArgNames({"sessions", "checks", "messages"})
    ->Args({8, 0, 20000})
    ->Args({32, 0, 20000})
    ->Args({8, 1, 5000})
    ->Args({32, 1, 5000})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(sink)
    ->ArgNames({"sessions", "checks", "messages"})
    ->Args({8, 0, 20000})
    ->Args({32, 0, 20000})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
