// The cost of one event for the producing thread with 1, 10 and 100 reading streams (what a watched object's
// notify costs the main loop: one monitor lock and one socket queue per stream) against its floor, one
// mutex-guarded append and one wake-up; and the values per second the websockets thread writes to 100 readers.
#include "common/websockets.h"

#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "foundation/json/value.h"
#include "httpd/server.h"
#include "httpd/websocket.h"
#include "web/sockets/thread.h"

#include <benchmark/benchmark.h>
#include <ev.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Httpd = Norvander::Httpd;
using Norvander::JSON::Value;

namespace
{

// Writes to a reader that already left must fail, not end the binary.
const bool ignoredPipe = []
{
    signal(SIGPIPE, SIG_IGN);
    return true;
}();

class Streamer : public Httpd::Endpoint
{
public:
    explicit Streamer(Web::Thread &thread) : _thread(thread) {}
    void onConnected(Httpd::WebSocket *socket, const Httpd::Header &) override
    {
        _socket.reset(_thread.add(socket));
        ready = _socket.get();
    }
    void onWritable(Httpd::WebSocket *) override { _socket->onWritable(); }
    void onClosed(Httpd::WebSocket *) override
    {
        ready = nullptr;
        _socket.reset();
    }
    std::atomic<Web::Socket *> ready{nullptr};

private:
    Web::Thread &_thread;
    std::unique_ptr<Web::Socket> _socket;
};

/// A server on its own loop and thread whose streams go to the websockets thread.
class Site
{
public:
    explicit Site(Web::Thread &thread)
        : _websockets(thread), _server(
                                   [this](const Httpd::Header &) -> Httpd::Endpoint *
                                   {
                                       std::lock_guard lock(_lock);
                                       return &streamers.emplace_back(_websockets);
                                   }),
          port(_server.port.load())
    {
    }
    /// Every stream ended.
    bool idle()
    {
        std::lock_guard lock(_lock);
        for (auto &streamer : streamers)
            if (streamer.ready.load() != nullptr) return false;
        return true;
    }
    std::vector<Web::Socket *> sockets(size_t count)
    {
        for (;;)
        {
            std::vector<Web::Socket *> result;
            {
                std::lock_guard lock(_lock);
                for (auto &streamer : streamers)
                    if (Web::Socket *socket = streamer.ready.load()) result.push_back(socket);
            }
            if (result.size() >= count) return result;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::list<Streamer> streamers;

private:
    Web::Thread &_websockets;
    std::mutex _lock;
    // made after the list and its lock, and gone before them
    Bench::WebSite _server;

public:
    const uint16_t port;
};

using Bench::Reader;

/// The readers leave, their streams end on the websockets thread, whose end waits for their connections to go, all
/// before the server they count against.
void end(std::vector<std::unique_ptr<Reader>> &readers, Site &site, std::unique_ptr<Web::Thread> &thread)
{
    readers.clear();
    while (!site.idle())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    thread.reset();
}

/// A typical event: a counters report.
Value event()
{
    static const Value value = Norvander::JSON::parse(
        R"({"event":"counters","data":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23]})");
    return value;
}

/// The floor: one mutex-guarded append and one wake-up of a loop that drains the queue.
class Drain : private Norvander::Event::SyncHandler
{
public:
    Drain()
    {
        _thread = std::thread(
            [this]
            {
                Norvander::Event::ThreadLoop loop;
                Norvander::Event::SyncWatcher watcher(&loop, this);
                _watcher = &watcher;
                _loop = &loop;
                ev_run(loop.loop(), 0);
                _watcher = nullptr;
            });
        while (_watcher.load() == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Drain()
    {
        _stopping = true;
        _watcher.load()->synchronize();
        _thread.join();
    }
    void add(const Value &value)
    {
        {
            std::lock_guard lock(_lock);
            _queue.push_back(value);
        }
        _watcher.load()->synchronize();
    }

private:
    void onSynchronize() override
    {
        std::vector<Value> taken;
        {
            std::lock_guard lock(_lock);
            taken.swap(_queue);
        }
        if (_stopping) ev_break(_loop.load()->loop(), EVBREAK_ALL);
    }
    std::mutex _lock;
    std::vector<Value> _queue;
    std::atomic<bool> _stopping{false};
    std::thread _thread;
    std::atomic<Norvander::Event::SyncWatcher *> _watcher{nullptr};
    std::atomic<Norvander::Event::Loop *> _loop{nullptr};
};

void BM_Floor(benchmark::State &state)
{
    Drain drain;
    const Value value = event();
    for (auto _ : state)
        drain.add(value);
}
BENCHMARK(BM_Floor);

void BM_Notify(benchmark::State &state)
{
    const auto clients = static_cast<size_t>(state.range(0));
    auto thread = std::make_unique<Web::Thread>();
    Site site(*thread);
    std::vector<std::unique_ptr<Reader>> readers;
    for (size_t i = 0; i < clients; ++i)
        readers.push_back(std::make_unique<Reader>(site.port));
    const auto sockets = site.sockets(clients);
    // One lock per stream, as each monitor takes its own around its socket's queue.
    std::vector<std::mutex> locks(clients);
    const Value value = event();
    size_t round = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < clients; ++i)
        {
            std::lock_guard lock(locks[i]);
            sockets[i]->send(value);
        }
        // The readers keep up on average; a burst must not reach the bound that closes a stream.
        if (++round % 256 == 0 && sockets[0]->waiting() > 2000)
        {
            state.PauseTiming();
            for (Web::Socket *socket : sockets)
                while (socket->waiting() > 100)
                    std::this_thread::yield();
            state.ResumeTiming();
        }
    }
    state.counters["clients"] = static_cast<double>(clients);
    end(readers, site, thread);
}
// Fixed rounds: the writer, not the producer, bounds how fast values can be taken.
BENCHMARK(BM_Notify)->Arg(1)->Arg(10)->Arg(100)->Iterations(20000);

void BM_Throughput(benchmark::State &state)
{
    constexpr size_t clients = 100;
    constexpr size_t batch = 2000;
    auto thread = std::make_unique<Web::Thread>();
    Site site(*thread);
    std::vector<std::unique_ptr<Reader>> readers;
    for (size_t i = 0; i < clients; ++i)
        readers.push_back(std::make_unique<Reader>(site.port));
    const auto sockets = site.sockets(clients);
    const Value value = event();
    uint64_t target = 0;
    for (auto _ : state)
    {
        target += batch;
        for (size_t n = 0; n < batch; ++n)
            for (Web::Socket *socket : sockets)
                socket->send(value);
        for (const auto &reader : readers)
            while (reader->messages.load(std::memory_order_relaxed) < target)
                std::this_thread::yield();
    }
    state.counters["values/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * batch * clients), benchmark::Counter::kIsRate);
    end(readers, site, thread);
}
BENCHMARK(BM_Throughput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
