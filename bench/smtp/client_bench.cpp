// Messages per second from the outgoing client to one smtp-sink over reused connections, next to smtp-source -d
// with the same sessions, sizes and counts against the same sink; and with a 2048-bit RSA DKIM key per message next
// to `openssl speed rsa2048`, the ceiling of one thread's signatures. Our clients all run on this thread's loop, as
// on one SMTP worker. items_per_second is messages per second.
#include "config/helpers.h"

#include "capacity/reduced.h"
#include "capacity/setting.h"
#include "email/handler.h"
#include "email/message.h"
#include "foundation/event/loop.h"
#include "foundation/json/value.h"
#include "mail/message.h"
#include "mime/object.h"
#include "responses/matches.h"
#include "smtp/client.h"
#include "status/mtainfo.h"
#include "status/smtpsender.h"
#include "threads/connections.h"
#include "threads/context.h"

#include <benchmark/benchmark.h>

#include <ev.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

const char sinkAddress[] = "127.0.57.2";
constexpr uint16_t sinkPort = 2801;

/// One smtp-sink for the whole run, and a 2048-bit key made by the openssl tool.
struct Peers
{
    Peers()
    {
        char directory[] = "/tmp/kestrom-client-bench-XXXXXX";
        if (mkdtemp(directory) == nullptr) throw std::runtime_error("mkdtemp");
        _directory = directory;
        std::string keyFile = _directory + "/key.pem";
        if (run({"/usr/bin/openssl", "genrsa", "-out", keyFile, "2048"}) != 0) throw std::runtime_error("openssl");
        std::ifstream file(keyFile);
        pem.assign(std::istreambuf_iterator<char>(file), {});
        _sink = spawn({"/usr/sbin/smtp-sink", "-u", "root", std::string(sinkAddress) + ":" + std::to_string(sinkPort),
                       "256"});
        usleep(300000);
    }
    ~Peers()
    {
        kill(_sink, SIGTERM);
        waitpid(_sink, nullptr, 0);
        std::string command = "rm -rf " + _directory;
        if (system(command.c_str()) != 0) perror("rm");
    }

    static pid_t spawn(std::vector<std::string> arguments, bool quiet = true)
    {
        pid_t pid = fork();
        if (pid == 0)
        {
            if (quiet)
            {
                freopen("/dev/null", "w", stdout);
                freopen("/dev/null", "w", stderr);
            }
            std::vector<char *> argv;
            for (auto &argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }
    static int run(std::vector<std::string> arguments)
    {
        int status = 0;
        waitpid(spawn(std::move(arguments)), &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string pem;

private:
    std::string _directory;
    pid_t _sink = -1;
};

Peers &peers()
{
    static Peers instance;
    return instance;
}

class Worker : public Threads::Context
{
public:
    void transfer(Threads::Worker *) override {}
    void report(Status::Reportable *) override {}
    void assign(const std::shared_ptr<Database::Snapshot> &) override {}
    Norvander::Event::Loop *loop() const override { return &_loop; }
    Storage::Client *storage() const override { return nullptr; }
    Norvander::Responsive::Resources *resources() const override { return nullptr; }
    DKIM::Cache *dkim() const override { return nullptr; }
    const Config::SMTP &smtp() const override { throw std::logic_error("unused"); }
    mutable Norvander::Event::ThreadLoop _loop;
};

class Surroundings : public Smtp::Environment
{
public:
    Smtp::Connections *connections() const override { return nullptr; }
    const Capacity::ReducedSettings *floods() const override { return nullptr; }
    const Norvander::Dns::IpAddress &local() const override { return _local; }
    const Norvander::Dns::IpAddress &remote() const override { return _remote; }
    const Norvander::Dns::Hostname &reverse() const override { return _reverse; }
    std::shared_ptr<Responses::Matches> patterns(const char *) const override
    {
        return std::make_shared<Responses::Matches>();
    }

private:
    Norvander::Dns::IpAddress _local{"0.0.0.0", false};
    Norvander::Dns::IpAddress _remote{sinkAddress, false};
    Norvander::Dns::Hostname _reverse;
};

class Quiet : public Email::Handler
{
    void ack(unsigned long) override {}
    void reject(unsigned long) override {}
    int type() const override { return 0; }
    void onJob(Threads::Worker *) override {}
    void toOutbox(const std::shared_ptr<Email::Message> &, bool, long) override {}
    void toDeliveryStatusNotifications(const char *, const Norvander::JSON::Value &) override {}
    void toFailures(const std::shared_ptr<Email::Message> &) override {}
    void toSuccess(const std::shared_ptr<Email::Message> &) override {}
};

/// The messages of one run, shared by its connections; each connection sends the next until none is left.
struct Batch
{
    std::string text;
    bool signing = false;
    int remaining = 0;
    int delivered = 0;
    int open = 0;
    int failed = 0;
    struct ev_loop *loop = nullptr;
    std::shared_ptr<Email::Message> message;
    // a signed message is a fresh parse per send: signing changes the tree
    std::vector<std::unique_ptr<Norvander::Mime::Object>> trees;
};

class Connection : public Smtp::Sender
{
public:
    Connection(Batch *batch, const std::shared_ptr<Status::MtaInfo> &info, const Email::Smarthost &smarthost,
               const Capacity::Connection *settings)
        : Sender(info, nullptr, smarthost, Norvander::Dns::Hostname("sink.example.org"), nullptr, settings, {}, true),
          _batch(batch)
    {
    }

    void next()
    {
        if (_batch->remaining == 0) return client->close();
        --_batch->remaining;
        if (_batch->signing)
        {
            _batch->trees.push_back(
                std::make_unique<Norvander::Mime::Object>(_batch->text.data(), _batch->text.size()));
            _batch->message->parsed = std::make_unique<Norvander::Mail::Message>(_batch->trees.back().get());
        }
        client->send(Email::Deliverable(_batch->message, nullptr));
    }

    void onConnected(const Smtp::Client *, const Smtp::Features &) override { next(); }
    void onSecured(const Smtp::Client *, const Norvander::Network::TcpSocket *) override {}
    void onSecureFailed(const Smtp::Client *, const Norvander::Network::TcpSocket *) override {}
    void onConfirmedDelivery(const Smtp::Client *, const Smtp::Multiline &) override { ++_batch->delivered; }
    void onUnconfirmedDelivery(const Smtp::Client *) override { ++_batch->failed; }
    void onReset(const Smtp::Client *) override { next(); }
    void onError(const Smtp::Client *, Result::State, Result::Internal) override { ++_batch->failed; }
    void onError(const Smtp::Client *, Result::State, Result::Type, const Smtp::Multiline &) override
    {
        ++_batch->failed;
    }
    void onError(const Smtp::Client *, Result::State, Result::Type, const char *, size_t) override
    {
        ++_batch->failed;
    }
    void onReschedule(const Smtp::Client *, long) override { ++_batch->failed; }
    void onReusable(const Smtp::Client *) override { next(); }
    void onInvalid(const Smtp::Client *) override { client->reset(); }
    void onPatterns(const Smtp::Client *, const Smtp::Answer &,
                    const std::shared_ptr<const Responses::Matches> &) override
    {
    }
    void onCapacity(const Smtp::Client *, const Smtp::Answer &, const Capacity::Reduced *) override {}
    void onClosed(Smtp::Client *) override { end(); }
    void onLost(Smtp::Client *) override { end(); }

    std::unique_ptr<Smtp::Client> client;

private:
    void end()
    {
        // Deleted from the loop's next pass, never inside its own call.
        if (--_batch->open == 0) ev_break(_batch->loop, EVBREAK_ALL);
    }
    Batch *_batch;
};

std::string messageText(size_t size)
{
    std::string text = "From: bench@example.org\r\nTo: sink@example.net\r\nMessage-ID: <bench@example.org>\r\n"
                       "Subject: bench\r\nContent-Type: text/plain\r\n\r\n";
    std::string line(76, 'x');
    line += "\r\n";
    while (text.size() + line.size() <= size)
        text += line;
    return text;
}

void client(benchmark::State &state)
{
    size_t size = static_cast<size_t>(state.range(0));
    int connections = static_cast<int>(state.range(1));
    bool signing = state.range(2) != 0;
    int count = static_cast<int>(state.range(3));
    peers();
    auto config = ConfigTest::Build()(
        {"--smtp-sink-ip=" + std::string(sinkAddress), "--smtp-sink-port=" + std::to_string(sinkPort)});
    Worker worker;
    Quiet handler;
    Capacity::Connection settings;
    auto info = std::make_shared<Status::MtaInfo>(Norvander::Dns::IpAddress("127.0.0.1", false),
                                                  Norvander::Dns::Hostname("mta.example.org"), true);
    Email::Smarthost smarthost(Norvander::JSON::Value(), config->email());
    Norvander::JSON::Value record =
        Norvander::JSON::parse(R"({"envelope":"bench@example.org","recipient":"sink@example.net"})");
    if (signing)
    {
        Norvander::JSON::Value key = Norvander::JSON::parse(R"({"domain":"example.org","selector":"bench"})");
        key.set("key", Norvander::JSON::Value(peers().pem));
        record.set("dkim", key);
    }
    int total = 0, failed = 0;
    for (auto _ : state)
    {
        Batch batch;
        batch.text = messageText(size);
        batch.signing = signing;
        batch.remaining = count;
        batch.open = connections;
        batch.loop = worker.loop()->loop();
        batch.message = std::make_shared<Email::Message>(&handler, config->rabbit(), config->email(), 0.0,
                                                         Norvander::JSON::parse(record.str().c_str()), 1, 0);
        batch.message->processed = true;
        std::unique_ptr<Norvander::Mime::Object> tree;
        if (!signing)
        {
            tree = std::make_unique<Norvander::Mime::Object>(batch.text.data(), batch.text.size());
            batch.message->parsed = std::make_unique<Norvander::Mail::Message>(tree.get());
        }
        std::vector<std::unique_ptr<Connection>> pipes;
        for (int i = 0; i < connections; ++i)
        {
            pipes.push_back(std::make_unique<Connection>(&batch, info, smarthost, &settings));
            pipes.back()->client = std::make_unique<Smtp::Client>(&worker, config->smtp(), pipes.back().get(),
                                                                  std::make_unique<Surroundings>());
        }
        ev_run(worker.loop()->loop(), 0);
        pipes.clear();
        batch.message->parsed.reset();
        total += batch.delivered;
        failed += batch.failed;
    }
    state.SetItemsProcessed(total);
    state.counters["failed"] = failed;
    state.counters["bytes"] = static_cast<double>(messageText(size).size());
}

/// smtp-source -d: the same sessions, message size and count, to the same sink.
void source(benchmark::State &state)
{
    size_t size = static_cast<size_t>(state.range(0));
    int connections = static_cast<int>(state.range(1));
    int count = static_cast<int>(state.range(3));
    peers();
    int total = 0;
    for (auto _ : state)
    {
        // -l is the body length; our message's header is about 130 bytes, so the body is the rest.
        int status = Peers::run({"/usr/sbin/smtp-source", "-d", "-s", std::to_string(connections), "-m",
                                 std::to_string(count), "-l", std::to_string(size > 130 ? size - 130 : size), "-f",
                                 "bench@example.org", "-t", "sink@example.net", "-S", "bench",
                                 std::string(sinkAddress) + ":" + std::to_string(sinkPort)});
        if (status != 0) state.SkipWithError("smtp-source failed");
        total += count;
    }
    state.SetItemsProcessed(total);
}

/// The ceiling of one thread's 2048-bit RSA signatures, from `openssl speed`.
void opensslSpeed(benchmark::State &state)
{
    double rate = 0;
    for (auto _ : state)
    {
        FILE *pipe = popen("/usr/bin/openssl speed -seconds 2 -mr rsa2048 2>/dev/null", "r");
        char line[512];
        while (pipe != nullptr && fgets(line, sizeof(line), pipe) != nullptr)
        {
            // "+F2:<n>:2048:<sign seconds>:<verify seconds>"
            unsigned bits;
            double sign, verify;
            int n;
            if (sscanf(line, "+F2:%d:%u:%lf:%lf", &n, &bits, &sign, &verify) == 4 && bits == 2048 && sign > 0)
                rate = 1.0 / sign;
        }
        if (pipe != nullptr) pclose(pipe);
    }
    state.counters["signs_per_second"] = rate;
}

// size, connections, DKIM, messages per run
BENCHMARK(client)->Args({1024, 1, 0, 4000})->Args({1024, 8, 0, 8000})->Args({51200, 1, 0, 1000})
    ->Args({51200, 8, 0, 2000})->Args({1024, 1, 1, 500})->Args({1024, 8, 1, 500})
    ->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(source)->Args({1024, 1, 0, 4000})->Args({1024, 8, 0, 8000})->Args({51200, 1, 0, 1000})
    ->Args({51200, 8, 0, 2000})->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(opensslSpeed)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
