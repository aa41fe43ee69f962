// Round trips of one pipe between the main loop and its worker through the two flag words: the main loop asks the
// idle connection's session for its idle period, the session answers ready at once, and the report comes back through
// the MtaIp's idle handling. Beside it the same round trip over a plain mutex and condition-variable queue each way.
// Both carry the hand-over over the same kind of queue, so the difference is the pipe's own cost; allocations are
// counted per trip.
#include "common/allocations.h"
#include "identifier/expirabledomain.h"
#include "rabbitmq/hub.h"
#include "smtp/credentials.h"
#include "smtp/features.h"
#include "status/clock.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/ip.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtaip.h"
#include "status/pipes/pipe.h"
#include "status/pipes/smtpsession.h"
#include "status/pools/pool.h"
#include "status/quiet.h"
#include "status/root/root.h"
#include "status/settings.h"
#include "threads/connections.h"
#include "threads/context.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

constexpr double now = double(Tests::Settings::now);
constexpr size_t samples = size_t(1) << 20;

/// One direction of a hand-over: a vector under a mutex, a condition variable, the whole vector taken per wake-up.
template <typename T> class Channel
{
public:
    Channel()
    {
        _items.reserve(64);
        _taken.reserve(64);
    }
    void push(T item)
    {
        {
            std::lock_guard lock(_mutex);
            _items.push_back(item);
        }
        _ready.notify_one();
    }
    /// The items queued since the last call; empty after a stop.
    const std::vector<T> &take()
    {
        _taken.clear();
        std::unique_lock lock(_mutex);
        _ready.wait(lock, [this] { return !_items.empty() || _stopped; });
        _taken.swap(_items);
        return _taken;
    }
    void stop()
    {
        {
            std::lock_guard lock(_mutex);
            _stopped = true;
        }
        _ready.notify_one();
    }

private:
    std::mutex _mutex;
    std::condition_variable _ready;
    std::vector<T> _items, _taken;
    bool _stopped = false;
};

/// The worker: a thread of its own with its loop (for the pipe's timer), fed through a channel.
class Worker final : public Threads::Context
{
public:
    explicit Worker(const Config::SMTP &smtp) : _smtp(smtp)
    {
        _thread = std::thread(
            [this]
            {
                Tests::Clock clock(now);
                _clock = &clock;
                for (;;)
                {
                    const auto &jobs = _jobs.take();
                    if (jobs.empty()) return;
                    for (auto *job : jobs)
                        job->process(this);
                }
            });
    }
    ~Worker()
    {
        _jobs.stop();
        _thread.join();
    }
    void transfer(Threads::Worker *worker) override { _jobs.push(worker); }
    void report(Status::Reportable *reportable) override { reports.push(reportable); }
    void assign(const std::shared_ptr<Database::Snapshot> &) override {}
    Norvander::Event::Loop *loop() const override { return _clock; }
    Storage::Client *storage() const override { return nullptr; }
    Norvander::Responsive::Resources *resources() const override { return nullptr; }
    DKIM::Cache *dkim() const override { return nullptr; }
    const Config::SMTP &smtp() const override { return _smtp; }

    Channel<Status::Reportable *> reports;

private:
    const Config::SMTP &_smtp;
    Channel<Threads::Worker *> _jobs;
    Tests::Clock *_clock = nullptr;
    std::thread _thread;
};

/// A session that is connected at once and answers every idle period with ready.
class Session : public Smtp::Session
{
public:
    explicit Session(Smtp::Sender *sender) : _sender(sender)
    {
        static const Smtp::Credentials none(nullptr, nullptr);
        static const Smtp::Features features(none);
        _connected = &features;
    }
    void connect() { _sender->onConnected(nullptr, *_connected); }
    bool send(const Email::Deliverable &) override { return false; }
    void reset() override {}
    void close() override { _sender->onClosed(nullptr); }
    void idle() override { _sender->onReset(nullptr); }
    void idle(double) override {}
    uint64_t messages() const override { return 0; }
    uint64_t bytes() const override { return 0; }
    uint64_t dataBytes() const override { return 0; }
    const Norvander::JSON::Value &authentication() const override { return _none; }
    const std::string &greeting() const override { return _greeting; }
    bool secure() const override { return false; }

private:
    Smtp::Sender *_sender;
    const Smtp::Features *_connected;
    Norvander::JSON::Value _none;
    std::string _greeting;
};

/// Connects each session once it is made: on the worker, right after the pipe holds it.
class Factory : public Smtp::Session::Factory
{
public:
    std::unique_ptr<Smtp::Session> create(Threads::Context *, const Config::SMTP &, Smtp::Sender *sender) const override
    {
        auto session = std::make_unique<Session>(sender);
        made.store(session.get());
        return session;
    }
    mutable std::atomic<Session *> made{nullptr};
};

void percentiles(benchmark::State &state, std::vector<double> &times, size_t count)
{
    count = std::min(count, times.size());
    if (count == 0) return;
    std::sort(times.begin(), times.begin() + static_cast<long>(count));
    state.counters["p50_ns"] = times[count / 2] * 1e9;
    state.counters["p99_ns"] = times[count * 99 / 100] * 1e9;
}

void PipeRoundTrip(benchmark::State &state)
{
    Tests::Clock loop(now);
    Tests::Settings settings({"--dns-nameserver=127.0.59.250", "--dns-timeout=0.05"});
    RabbitMQTest::Application application;
    RabbitMQTest::Hub hub(&loop, &application, nullptr, *settings.config);
    Tests::QuietConnections quiet;
    Smtp::Connections connections(&loop, settings.config->smtp(), &quiet);
    Status::Root root(&loop, &hub, &connections, *settings.config, settings.snapshot(), nullptr, nullptr);
    const Norvander::Dns::IpAddress local("192.0.2.10", false), remote("198.51.100.25", false);
    auto info = std::make_shared<Status::MtaInfo>(local, Norvander::Dns::Hostname("mta.one.test", false), false);
    auto mta = std::make_unique<Status::Mta>(&root, local, info, nullptr);
    auto ip = std::make_unique<Status::Ip>(&root, remote);
    auto pair = std::make_unique<Status::MtaIp>(&root, mta.get(), ip.get());
    auto destination = std::make_unique<Status::DomainGroup>(&root, Norvander::Dns::Hostname("one.test"),
                                                             Identifier::ExpirableDomain(), nullptr);
    Status::MtaDomainGroup *group = mta->domaingroup(destination.get(), true);
    pair->add(group);
    Factory factory;
    Smtp::Session::install(&factory);
    Worker worker(settings.config->smtp());
    auto *pipe =
        new Status::Pipe(&root, info, pair.get(), now - 1, Norvander::Dns::Hostname("mx.one.test"),
                         Email::Smarthost(Norvander::JSON::Value(), settings.config->email()), group, Status::Tags());
    pair->pipes().add(pipe);
    worker.transfer(pipe);
    // awake, then connect: the session made, connected from the worker, and the ready report of the connection
    auto handle = [&]
    {
        for (auto *reportable : worker.reports.take())
            reportable->report();
    };
    handle();
    while (factory.made.load() == nullptr)
        std::this_thread::yield();
    struct Connect : Threads::Worker
    {
        void process(Threads::Context *) override { session->connect(); }
        Session *session;
    } connect;
    connect.session = factory.made.load();
    worker.transfer(&connect);
    while (pipe->state() != Status::Pipe::Status::idle)
        handle();

    std::vector<double> times(samples);
    size_t count = 0;
    size_t before = Bench::allocations.load();
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        pipe->transfer(Status::Pipe::Instruction::idle);
        handle();
        times[count++ & (samples - 1)] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["allocations/trip"] =
        double(Bench::allocations.load() - before) / double(std::max<int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations());
    percentiles(state, times, count);

    pair->pipes().closeall();
    while (connections.outgoing() > 0)
        handle();
    Smtp::Session::install(nullptr);
}

void MutexRoundTrip(benchmark::State &state)
{
    Channel<int> there, back;
    std::thread peer(
        [&]
        {
            for (;;)
            {
                const auto &items = there.take();
                if (items.empty()) return;
                for (int item : items)
                    back.push(item);
            }
        });
    std::vector<double> times(samples);
    size_t count = 0;
    size_t before = Bench::allocations.load();
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        there.push(1);
        benchmark::DoNotOptimize(back.take());
        times[count++ & (samples - 1)] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["allocations/trip"] =
        double(Bench::allocations.load() - before) / double(std::max<int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations());
    percentiles(state, times, count);
    there.stop();
    peer.join();
}

BENCHMARK(PipeRoundTrip)->UseRealTime();
BENCHMARK(MutexRoundTrip)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
