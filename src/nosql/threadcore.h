#pragma once
#include "nosql/core.h"
#include "nosql/store.h"

#include "foundation/event/loop.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace Norvander::NoSql::Detail
{

/**
 * A thread-backed engine: the thread "nosql" runs every operation in arrival order on
 * its own store object, and "nosql-gc" purges expired entries through another one
 * every `purgeInterval` seconds. Both threads run their own loops; requests reach the
 * worker through its queue and wake-up, answers go straight to the references' inboxes.
 */
class ThreadCore : public Core, private Event::TimerHandler
{
public:
    using Factory = std::function<std::unique_ptr<Store>()>;

    ThreadCore(Event::Loop *loop, Connection *connection, Monitor *monitor, Factory factory);
    ~ThreadCore() override;

    void start() override;
    bool busy() const override { return _busy.load() > 0; }
    bool threaded() const override { return true; }
    /// Answers what is still queued with failure and joins both threads.
    void close() override;

    /// Seconds between two purges of a store; read when a connection starts.
    static std::atomic<double> purgeInterval;

protected:
    void perform(Request &&request) override;

private:
    /// One thread with its loop, its queue and its wake-up.
    class Worker final : private Event::SyncHandler
    {
    public:
        /// `begin` runs first on the new thread, `wake` on every wake-up there.
        Worker(const char *name, std::function<void(Event::Loop *)> begin, std::function<void()> wake);
        ~Worker();
        /// Any thread: takes the request over, unless stopped (false, the request left as it was).
        bool post(Request &request);
        std::vector<Request> take();
        /// Stops the loop and joins; returns what was still queued.
        std::vector<Request> stop();
        Event::ThreadLoop &loop() { return _loop; }

    private:
        void onSynchronize() override;

        Event::ThreadLoop _loop;
        std::function<void(Event::Loop *)> _begin;
        std::function<void()> _wake;
        std::mutex _mutex;
        std::vector<Request> _queue;
        bool _stopping = false;
        Event::SyncWatcher _watcher;
        std::thread _thread;
    };

    /// Worker thread: runs what is queued.
    void work();
    /// Worker thread: the store, opened when it is not; null when it cannot be.
    Store *store(bool report);
    /// Worker thread: true when the operation succeeded; a found value goes to `value`.
    bool run(Request &request, std::string &value);
    void onExpired() override;

    Factory _factory;
    std::atomic<size_t> _busy{0};
    std::unique_ptr<Store> _store;
    std::unique_ptr<Store> _purger;
    std::unique_ptr<Worker> _worker;
    std::unique_ptr<Worker> _collector;
    std::unique_ptr<Event::TimerWatcher> _timer;
};

} // namespace Norvander::NoSql::Detail
