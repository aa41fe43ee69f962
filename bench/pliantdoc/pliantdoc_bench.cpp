// Cached image sizes answered through the document thread: 8 worker threads, each
// with its own loop and Worker, keep 64 size requests for one measured image in
// flight until each has had its share answered. Every answer is two hand-overs
// (worker to document thread, back to the worker). The reference is the cheapest
// hand-over there is: one mutex and condition-variable round trip between two
// threads. items_per_second is answers (or round trips) per second.
#include "config/helpers.h"

#include "config/file.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "log/files.h"
#include "pliantdoc/parent.h"
#include "pliantdoc/thread.h"
#include "pliantdoc/worker.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <ev.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int workers = 8;
constexpr int perWorker = 4000;
constexpr int window = 64;

/// Answers one GET on 127.0.96.1:8097 with a PNG head: the one download that fills the size cache.
class OneImage
{
public:
    OneImage()
    {
        _socket = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(8097);
        inet_pton(AF_INET, "127.0.96.1", &address.sin_addr);
        if (bind(_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(_socket, 4) != 0)
            throw std::runtime_error("cannot listen on 127.0.96.1:8097");
        _thread = std::thread(
            [this]
            {
                int client = accept(_socket, nullptr, nullptr);
                if (client < 0) return;
                char buffer[4096];
                (void)!read(client, buffer, sizeof buffer);
                std::string body("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x02\x80\0\0\x01\xe0\x08\x02\0\0\0", 29);
                std::string response =
                    "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body;
                (void)!write(client, response.data(), response.size());
                close(client);
            });
    }
    ~OneImage()
    {
        shutdown(_socket, SHUT_RDWR);
        close(_socket);
        _thread.join();
    }

private:
    int _socket;
    std::thread _thread;
};

class Quiet : public Pliantdoc::Parent
{
public:
    void onError(Pliantdoc::Cache *, const char *) override {}
};

struct Setup
{
    ConfigTest::Build build;
    std::unique_ptr<Config::File> config = build({"--download-whitelist=127.0.96.1"});
    Log::Files files;
    Norvander::Event::ThreadLoop mainLoop;
    Quiet parent;
};

const char *const image = "http://127.0.96.1:8097/b.png";

/// One worker thread: keeps `window` size requests in flight until `total` have been answered.
void ask(Pliantdoc::Thread &thread, int total)
{
    Norvander::Event::ThreadLoop loop;
    struct Keep : Norvander::Event::SyncHandler
    {
    } keep;
    // the Worker's wake-up does not keep a loop running; this one does
    Norvander::Event::SyncWatcher alive(&loop, &keep);
    Pliantdoc::Worker worker(&thread, &loop);
    int asked = 0, answered = 0;
    std::function<void(const Norvander::Responsive::Dimension &)> next;
    next = [&](const Norvander::Responsive::Dimension &size)
    {
        benchmark::DoNotOptimize(size.width);
        if (++answered == total) return ev_break(loop.loop(), EVBREAK_ONE);
        if (asked < total)
        {
            ++asked;
            worker.dimension(image, next);
        }
    };
    for (; asked < window && asked < total; ++asked)
        worker.dimension(image, next);
    ev_run(loop.loop(), 0);
}

void CachedSizesThroughTheThread(benchmark::State &state)
{
    Setup setup;
    OneImage server;
    Pliantdoc::Thread thread(&setup.mainLoop, setup.files, setup.config->download(), setup.config->downloadLog(),
                             &setup.parent);
    ask(thread, 1);
    for (auto _ : state)
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < workers; ++i)
            threads.emplace_back(ask, std::ref(thread), perWorker);
        for (auto &t : threads)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * workers * perWorker);
}

void MutexConditionRoundTrip(benchmark::State &state)
{
    std::mutex mutex;
    std::condition_variable changed;
    long ball = 0;
    bool done = false;
    std::thread peer(
        [&]
        {
            std::unique_lock lock(mutex);
            while (true)
            {
                changed.wait(lock, [&] { return done || ball % 2 == 1; });
                if (done) return;
                ++ball;
                changed.notify_all();
            }
        });
    constexpr int trips = workers * perWorker;
    for (auto _ : state)
    {
        std::unique_lock lock(mutex);
        for (int i = 0; i < trips; ++i)
        {
            ++ball;
            changed.notify_all();
            changed.wait(lock, [&] { return ball % 2 == 0; });
        }
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
    peer.join();
    state.SetItemsProcessed(state.iterations() * trips);
}

BENCHMARK(CachedSizesThroughTheThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MutexConditionRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
