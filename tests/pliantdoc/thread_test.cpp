#include "pliantdoc/thread.h"

#include "config/helpers.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "log/files.h"
#include "pliantdoc/context.h"
#include "pliantdoc/parent.h"
#include "pliantdoc/task.h"
#include "pliantdoc/worker.h"
#include "responsive/downloadserver.h"

#include "browse/file.h"
#include "browse/url.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace Norvander;
using ::Test::url;

/// Runs a function on the document thread and waits for it: the way tests look at the Context.
class Probe : public Pliantdoc::Task
{
public:
    explicit Probe(std::function<void(Pliantdoc::Context &)> function) : _function(std::move(function)) {}
    void execute(Pliantdoc::Context &context) override
    {
        _function(context);
        _done.set_value();
        delete this;
    }
    static void run(Pliantdoc::Thread &thread, std::function<void(Pliantdoc::Context &)> function)
    {
        auto *probe = new Probe(std::move(function));
        auto done = probe->_done.get_future();
        thread.add(probe);
        ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }

private:
    std::function<void(Pliantdoc::Context &)> _function;
    std::promise<void> _done;
};

/// An SMTP worker stand-in: its own thread and loop, holding one Worker; jobs run there.
class WorkerThread : private Event::SyncHandler
{
public:
    explicit WorkerThread(Pliantdoc::Thread &thread) : _doc(thread)
    {
        _thread = std::thread(
            [this]
            {
                Event::ThreadLoop loop;
                Event::SyncWatcher wakeup(&loop, this);
                {
                    std::lock_guard lock(_mutex);
                    _loop = &loop;
                    _wakeup = &wakeup;
                    _worker = std::make_unique<Pliantdoc::Worker>(&_doc, &loop);
                }
                _ready.notify_all();
                // the worker's wake-up does not keep the loop alive, this one does
                while (!_stopped)
                    ev_run(loop.loop(), EVRUN_ONCE);
                _worker.reset();
                std::lock_guard lock(_mutex);
                _wakeup = nullptr;
            });
        std::unique_lock lock(_mutex);
        _ready.wait(lock, [this] { return _wakeup != nullptr; });
    }
    ~WorkerThread()
    {
        post([this] { _stopped = true; });
        _thread.join();
    }

    /// Runs the job on the worker's thread and waits for it.
    void call(const std::function<void()> &job)
    {
        std::promise<void> done;
        post(
            [&]
            {
                job();
                done.set_value();
            });
        done.get_future().wait();
    }
    /// Runs the job on the worker's thread with its Worker (null once destroyed).
    void post(std::function<void()> job)
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
        _wakeup->synchronize();
    }
    Pliantdoc::Worker *worker() { return _worker.get(); }
    void destroyWorker()
    {
        call([this] { _worker.reset(); });
    }
    std::thread::id id() const { return _thread.get_id(); }

private:
    void onSynchronize() override
    {
        std::vector<std::function<void()>> jobs;
        {
            std::lock_guard lock(_mutex);
            jobs.swap(_jobs);
        }
        for (auto &job : jobs)
            job();
    }

    Pliantdoc::Thread &_doc;
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _ready;
    std::vector<std::function<void()>> _jobs;
    Event::Loop *_loop = nullptr;
    Event::SyncWatcher *_wakeup = nullptr;
    std::unique_ptr<Pliantdoc::Worker> _worker;
    bool _stopped = false;
};

/// What the callbacks saw: texts in order, with the thread each ran on.
class Answers
{
public:
    void add(const std::string &text)
    {
        std::lock_guard lock(_mutex);
        _texts.push_back(text);
        _threads.push_back(std::this_thread::get_id());
        _changed.notify_all();
    }
    /// Waits (at most ten seconds) for n answers.
    std::vector<std::string> wait(size_t n)
    {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, std::chrono::seconds(10), [&] { return _texts.size() >= n; });
        return _texts;
    }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard lock(_mutex);
        return _threads;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _texts;
    std::vector<std::thread::id> _threads;
};

class Errors : public Pliantdoc::Parent
{
public:
    void onError(Pliantdoc::Cache *cache, const char *message) override
    {
        (void)cache;
        messages.emplace_back(message);
    }
    std::vector<std::string> messages;
};

long count(const std::string &path)
{
    Browse::File file(Browse::Url(url("127.0.96.1", "/count?" + path)));
    return std::stol(std::string(file.body(), file.size()));
}

void release()
{
    Browse::File file(Browse::Url(url("127.0.96.1", "/release")));
}

std::string size(const Responsive::Dimension &d)
{
    return std::to_string(d.width) + "x" + std::to_string(d.height);
}

/// The size of the image at `path` of the tests' server, asked on the worker's thread.
std::string measure(WorkerThread &worker, Answers &answers, const std::string &path)
{
    const std::string address = url("127.0.96.1", path);
    worker.call([&] { worker.worker()->dimension(address.c_str(), [&](const auto &d) { answers.add(size(d)); }); });
    return answers.wait(answers.wait(0).size() + 1).back();
}

class Documents : public ::testing::Test
{
protected:
    void make(const std::vector<std::string> &extra = {}, double tick = 600)
    {
        std::vector<std::string> all = {"--download-whitelist=127.0.96.1"};
        all.insert(all.end(), extra.begin(), extra.end());
        config = build(all);
        thread = std::make_unique<Pliantdoc::Thread>(&mainLoop, files, config->download(), config->downloadLog(),
                                                     &errors, tick);
    }
    void TearDown() override { thread.reset(); }

    /// The download log's lines that name the URL.
    long logged(const std::string &address)
    {
        long n = 0;
        std::ifstream in(build.dir().path("download.log"));
        for (std::string line; std::getline(in, line);)
            n += line.find(address) != std::string::npos;
        return n;
    }

    /// Every task added before this one has been executed.
    void barrier()
    {
        Probe::run(*thread, [](Pliantdoc::Context &) {});
    }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    Event::ThreadLoop mainLoop;
    Log::Files files;
    Errors errors;
    std::unique_ptr<Pliantdoc::Thread> thread;
};

std::string bytes(const std::shared_ptr<const Responsive::Resource> &resource)
{
    return resource ? std::to_string(resource->size()) : "none";
}

TEST_F(Documents, ConcurrentAsksShareOneDownload)
{
    make();
    WorkerThread first(*thread), second(*thread);
    Answers one, two;
    const std::string address = url("127.0.96.1", "/hold/a.png");
    auto ask = [&](WorkerThread &worker, Answers &answers, const std::string &tag)
    {
        worker.call(
            [&] {
                worker.worker()->get(address.c_str(), [&answers, tag](const auto &r) { answers.add(tag + bytes(r)); });
            });
    };
    ask(first, one, "a");
    ask(second, two, "b");
    ask(first, one, "c");
    barrier();
    size_t pending = 0;
    Probe::run(*thread, [&](Pliantdoc::Context &context) { pending = context.pending(); });
    EXPECT_EQ(pending, 1u) << "three asks, one download";
    release();
    const std::string size = std::to_string(::Test::png(31, 17).size());
    EXPECT_EQ(one.wait(2), (std::vector<std::string>{"a" + size, "c" + size})) << "in the order of the asks";
    EXPECT_EQ(two.wait(1), (std::vector<std::string>{"b" + size}));
    for (auto id : one.threads())
        EXPECT_EQ(id, first.id()) << "answered on the asking worker's thread";
    for (auto id : two.threads())
        EXPECT_EQ(id, second.id());
    EXPECT_EQ(count("/hold/a.png"), 1);
    thread.reset();
    EXPECT_EQ(logged(address), 1) << "one log record per download";
}

TEST_F(Documents, SizesAreKeptWhileUsed)
{
    // the default tick: however slow the machine, nothing is unused long enough to go
    make();
    WorkerThread worker(*thread);
    Answers answers;
    EXPECT_EQ(measure(worker, answers, "/files/b.png"), "640x480");
    EXPECT_EQ(measure(worker, answers, "/files/b.png"), "640x480");
    EXPECT_EQ(count("/files/b.png"), 1) << "the second size came from the cache";
    EXPECT_EQ(measure(worker, answers, "/files/none.png"), "0x0");
    EXPECT_EQ(measure(worker, answers, "/files/none.png"), "0x0");
    EXPECT_EQ(count("/files/none.png"), 2) << "a failed download is not kept";
    EXPECT_EQ(measure(worker, answers, "/files/page.html"), "0x0");
    EXPECT_EQ(measure(worker, answers, "/files/page.html"), "0x0");
    EXPECT_EQ(count("/files/page.html"), 1) << "a page that is no image is kept as 0 by 0";
    EXPECT_EQ(measure(worker, answers, "cid:part@example.com"), "0x0") << "no http URL: measured on the worker";
}

TEST_F(Documents, UnusedSizesGoWithTheNextTick)
{
    make({}, 1.0);
    WorkerThread worker(*thread);
    Answers answers;
    // a picture no other case downloads: the server counts for the whole binary
    EXPECT_EQ(measure(worker, answers, "/files/small.png"), "400x200");
    size_t cached = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (cached != 0 && std::chrono::steady_clock::now() < deadline)
    {
        Probe::run(*thread, [&](Pliantdoc::Context &context) { cached = context.cached(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(cached, 0u);
    EXPECT_EQ(measure(worker, answers, "/files/small.png"), "400x200");
    EXPECT_EQ(count("/files/small.png"), 2);
}

TEST_F(Documents, ImageAndSizeOfOneUrlDownloadOnce)
{
    make();
    WorkerThread first(*thread), second(*thread);
    Answers answers;
    const std::string address = url("127.0.96.1", "/hold/b.png?x=1");
    first.call([&]
               { first.worker()->image(address.c_str(), [&](const auto &r) { answers.add("image " + bytes(r)); }); });
    // spelled otherwise, one canonical text
    second.call(
        [&]
        {
            second.worker()->dimension(url("127.0.96.1", "/hold/b.png?x=%31").c_str(),
                                       [&](const auto &d) { answers.add("size " + size(d)); });
        });
    barrier();
    release();
    auto seen = answers.wait(2);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen,
              (std::vector<std::string>{"image " + std::to_string(::Test::png(640, 480).size()), "size 640x480"}));
    EXPECT_EQ(count("/hold/b.png"), 1);
}

TEST_F(Documents, WorkerGoneBeforeItsAnswer)
{
    make();
    WorkerThread worker(*thread);
    bool called = false;
    worker.call(
        [&] { worker.worker()->get(url("127.0.96.1", "/hold/a.png").c_str(), [&](const auto &) { called = true; }); });
    barrier();
    worker.destroyWorker();
    release();
    size_t pending = 1;
    for (int i = 0; i < 500 && pending != 0; ++i)
    {
        Probe::run(*thread, [&](Pliantdoc::Context &context) { pending = context.pending(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(pending, 0u);
    worker.call([] {});
    EXPECT_FALSE(called) << "the answer was dropped unrun";
}

TEST_F(Documents, ThreadGoneBeforeTheAnswers)
{
    make();
    WorkerThread worker(*thread);
    Answers answers;
    worker.call(
        [&] {
            worker.worker()->get(url("127.0.96.1", "/hold/a.png").c_str(),
                                 [&](const auto &r) { answers.add(bytes(r)); });
        });
    barrier();
    worker.destroyWorker();
    thread.reset();
    release();
    EXPECT_TRUE(answers.wait(0).empty());
}

TEST_F(Documents, TheStoreServesARepeat)
{
    make({"--download-cache=dir://" + build.dir().path("cache")});
    WorkerThread worker(*thread);
    Answers answers;
    const std::string address = url("127.0.96.1", "/files/a.png?max-age=300");
    for (int i = 0; i < 2; ++i)
    {
        worker.call([&] { worker.worker()->get(address.c_str(), [&](const auto &r) { answers.add(bytes(r)); }); });
        answers.wait(size_t(i) + 1);
    }
    EXPECT_EQ(answers.wait(2), (std::vector<std::string>(2, std::to_string(::Test::png(31, 17).size()))));
    EXPECT_EQ(count("/files/a.png"), 1) << "the repeat came from the store";
    thread.reset();
    EXPECT_EQ(logged(address), 2) << "each download is logged, also one the store served";
}

TEST_F(Documents, StoreErrorsReachTheParent)
{
    make({"--download-cache=dir:///proc/kestrom-download-cache"});
    ::Test::runUntil(mainLoop.loop(), [&] { return !errors.messages.empty(); });
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0].rfind("cannot make directory /proc/kestrom-download-cache", 0), 0u)
        << errors.messages[0];
}

TEST_F(Documents, BadStoreAddressesFailTheThread)
{
    EXPECT_THROW(make({"--download-cache=nonsense:///x"}), std::runtime_error);
}

} // namespace
