// Messages per second from the outgoing client to one smtp-sink over reused connections, next to smtp-source -d
// with the same sessions, sizes and counts against the same sink; and with a 2048-bit RSA DKIM key per message next
// to `openssl speed rsa2048`, the ceiling of one thread's signatures. Our clients all run on this thread's loop, as
// on one SMTP worker. items_per_second is messages per second. The same without a console spy, with one spy that a
// browser follows (it answers the pings), and with one that also takes the message data ("mime"); "events" is what
// the browser got per message.
#include "common/websockets.h"
#include "config/helpers.h"

#include "database/tables.h"
#include "dkim/cache.h"
#include "dkim/settings.h"
#include "sql/connection.h"
#include "sql/statement.h"

#include "capacity/setting.h"
#include "email/message.h"
#include "email/quiethandler.h"
#include "foundation/event/loop.h"
#include "foundation/json/value.h"
#include "httpd/variables.h"
#include "mail/message.h"
#include "mime/object.h"
#include "smtp/client.h"
#include "smtp/clientworld.h"
#include "status/mtas/mtainfo.h"
#include "status/pipes/smtpsender.h"
#include "web/sockets/pool.h"
#include "web/sockets/spy.h"

#include <benchmark/benchmark.h>

#include <ev.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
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
        _sink = spawn(
            {"/usr/sbin/smtp-sink", "-u", "root", std::string(sinkAddress) + ":" + std::to_string(sinkPort), "256"});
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

using NullHandler = EmailTest::QuietHandler;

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
    /// A signed message is a message of its own per send, as in the delivery state.
    std::function<std::shared_ptr<Email::Message>()> make;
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
        std::shared_ptr<Email::Message> message = _batch->message;
        if (_batch->signing)
        {
            message = _batch->make();
            _batch->trees.push_back(
                std::make_unique<Norvander::Mime::Object>(_batch->text.data(), _batch->text.size()));
            message->parsed = std::make_unique<Norvander::Mail::Message>(_batch->trees.back().get());
        }
        client->send(Email::Deliverable(message, nullptr));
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
    void onError(const Smtp::Client *, Result::State, Result::Type, const char *, size_t) override { ++_batch->failed; }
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

/// The settings' key: parsed and checked once, kept by the worker's cache for every message of its From domain.
std::shared_ptr<const DKIM::Settings> settingsKey(const Config::File &config)
{
    Database::Tables(config.database()).create();
    Norvander::Sql::Connection db(config.database().dsn());
    Norvander::Sql::Statement key(&db, "insert into dkim_keys (id, domain, selector, privatekey, enforce) values "
                                       "(1, 'example.org', 'bench', ?, 1)");
    key << peers().pem;
    Norvander::Sql::Statement pattern(&db, "insert into dkim_patterns (key_id, sign, type) values (1, '', 'global')");
    if (!key.execute() || !pattern.execute()) throw std::runtime_error("dkim rows");
    return std::make_shared<const DKIM::Settings>(db, nullptr);
}

/// A console pool with one spy on the outgoing connections, followed by a browser on a server of its own.
struct Watcher
{
    explicit Watcher(bool mime)
        : site(
              [this, mime](const Norvander::Httpd::Header &) -> Norvander::Httpd::Endpoint *
              {
                  // no delivery state: the spy names no pool and no domain
                  return new Web::Spy(nullptr, &pool, Norvander::Httpd::Variables(mime ? "mime=1" : "", mime ? 6 : 0));
              }),
          reader(site.port)
    {
        while (!reader.open.load() || pool.count() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // the stream reaches the websockets thread after its head
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    // the websockets thread ends before the server its streams count against
    Bench::WebSite site;
    Web::Pool pool;
    Bench::Reader reader;
};

// Signing: 0 none, 1 the record's key (read and checked for every message), 2 the settings' key (cached).
// Spies: 0 none, 1 one, 2 one with "mime".
void client(benchmark::State &state)
{
    size_t size = static_cast<size_t>(state.range(0));
    int connections = static_cast<int>(state.range(1));
    bool signing = state.range(2) != 0;
    int count = static_cast<int>(state.range(3));
    const long spies = state.range(4);
    peers();
    std::unique_ptr<Watcher> watcher;
    if (spies > 0) watcher = std::make_unique<Watcher>(spies == 2);
    ConfigTest::Build build;
    auto config = build({"--smtp-sink-ip=" + std::string(sinkAddress), "--smtp-sink-port=" + std::to_string(sinkPort)});
    SmtpTest::Worker worker;
    if (watcher) worker.pool = &watcher->pool;
    NullHandler handler;
    Capacity::Connection settings;
    auto info = std::make_shared<Status::MtaInfo>(Norvander::Dns::IpAddress("127.0.0.1", false),
                                                  Norvander::Dns::Hostname("mta.example.org"), true);
    Email::Smarthost smarthost(Norvander::JSON::Value(), config->email());
    Norvander::JSON::Value record =
        Norvander::JSON::parse(R"({"envelope":"bench@example.org","recipient":"sink@example.net"})");
    std::shared_ptr<const DKIM::Settings> keys;
    DKIM::Cache cache;
    if (state.range(2) == 2)
    {
        keys = settingsKey(*config);
        cache = keys.get();
        worker.keys = &cache;
    }
    if (state.range(2) == 1)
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
        batch.make = [&]
        {
            auto message = std::make_shared<Email::Message>(&handler, config->rabbit(), config->email(), 0.0,
                                                            Norvander::JSON::parse(record.str().c_str()), 1, 0);
            message->processed = true;
            return message;
        };
        batch.message = batch.make();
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
            pipes.back()->client =
                std::make_unique<Smtp::Client>(&worker, config->smtp(), pipes.back().get(),
                                               std::make_unique<SmtpTest::Surroundings>(nullptr, nullptr, sinkAddress));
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
    if (!watcher) return;
    state.counters["events"] = total > 0 ? static_cast<double>(watcher->reader.messages.load()) / total : 0;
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
        int status =
            Peers::run({"/usr/sbin/smtp-source", "-d", "-s", std::to_string(connections), "-m", std::to_string(count),
                        "-l", std::to_string(size > 130 ? size - 130 : size), "-f", "bench@example.org", "-t",
                        "sink@example.net", "-S", "bench", std::string(sinkAddress) + ":" + std::to_string(sinkPort)});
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
            // "+F2:<n>:2048:<signs per second>:<verifications per second>"
            unsigned bits;
            double sign, verify;
            int n;
            if (sscanf(line, "+F2:%d:%u:%lf:%lf", &n, &bits, &sign, &verify) == 4 && bits == 2048) rate = sign;
        }
        if (pipe != nullptr) pclose(pipe);
    }
    state.counters["signs_per_second"] = rate;
}

// size, connections, DKIM, messages per run, spies
BENCHMARK(client)
    ->Args({1024, 1, 0, 4000, 0})
    ->Args({1024, 1, 0, 4000, 1})
    ->Args({1024, 1, 0, 4000, 2})
    ->Args({1024, 8, 0, 8000, 0})
    ->Args({1024, 8, 0, 8000, 1})
    ->Args({1024, 8, 0, 8000, 2})
    ->Args({51200, 1, 0, 1000, 0})
    ->Args({51200, 1, 0, 1000, 2})
    ->Args({51200, 8, 0, 2000, 0})
    ->Args({1024, 1, 1, 200, 0})
    ->Args({1024, 8, 1, 200, 0})
    ->Args({1024, 1, 2, 1000, 0})
    ->Args({1024, 8, 2, 1000, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(source)
    ->Args({1024, 1, 0, 4000})
    ->Args({1024, 8, 0, 8000})
    ->Args({51200, 1, 0, 1000})
    ->Args({51200, 8, 0, 2000})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(opensslSpeed)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
