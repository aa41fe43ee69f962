/*
 * Runs blocking store calls on a worker thread and the periodic purge on a second one. perform()
 * counts a request as busy and posts it to the worker's queue; the wake-up makes work() take the
 * whole queue, run each request against the store and answer it. The two threads share no store
 * object: _store belongs to the worker, _purger to the collector. close() joins both threads
 * before dropping those objects, so neither needs a lock.
 */
#include "nosql/threadcore.h"

#include "foundation/toolbox/threadproperties.h"

#include <ev.h>

#include <stdexcept>

namespace Norvander::NoSql::Detail
{

std::atomic<double> ThreadCore::purgeInterval{300.0};

// _thread is the last member, so the loop, the queue and the watcher exist before the new thread
// runs.
ThreadCore::Worker::Worker(const char *name, std::function<void(Event::Loop *)> begin, std::function<void()> wake)
    : _begin(std::move(begin)), _wake(std::move(wake)), _watcher(&_loop, this), _thread(
                                                                                    [this]
                                                                                    {
                                                                                        _begin(&_loop);
                                                                                        ev_run(_loop.loop(), 0);
                                                                                    })
{
    Toolbox::ThreadProperties(_thread).setName(name);
}

ThreadCore::Worker::~Worker()
{
    stop();
}

bool ThreadCore::Worker::post(Request &request)
{
    // Checking the flag and queueing under one lock means a request is either refused here or
    // found by a later take(), at the latest the one in stop().
    std::lock_guard lock(_mutex);
    if (_stopping) return false;
    _queue.push_back(std::move(request));
    _watcher.synchronize();
    return true;
}

std::vector<Request> ThreadCore::Worker::take()
{
    std::lock_guard lock(_mutex);
    // Moving the vector out empties the queue at once, so requests run without the lock and others
    // can go on posting.
    return std::move(_queue);
}

std::vector<Request> ThreadCore::Worker::stop()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _watcher.synchronize();
    }
    // Joined without the lock, since onSynchronize() needs it to see the stop. A second call, as
    // from the destructor after close(), finds nothing to join.
    if (_thread.joinable()) _thread.join();
    _watcher.stop();
    return take();
}

void ThreadCore::Worker::onSynchronize()
{
    bool stopping;
    {
        std::lock_guard lock(_mutex);
        stopping = _stopping;
    }
    // what is queued when the stop comes is left to stop()
    if (stopping) return ev_break(_loop.loop(), EVBREAK_ALL);
    // The lock is released by now: the worker's wake calls take(), which locks the same
    // non-recursive mutex.
    _wake();
}

ThreadCore::ThreadCore(Event::Loop *loop, Connection *connection, Monitor *monitor, Factory factory)
    : Core(loop, connection, monitor), _factory(std::move(factory))
{
}

ThreadCore::~ThreadCore()
{
    close();
}

void ThreadCore::start()
{
    _worker = std::make_unique<Worker>(
        "nosql", [this](Event::Loop *) { store(true); }, [this] { work(); });
    _collector = std::make_unique<Worker>(
        "nosql-gc",
        [this](Event::Loop *loop)
        {
            double interval = purgeInterval.load();
            // TimerHandler is a private base, so the conversion has to happen here; make_unique
            // could not do it.
            Event::TimerHandler *handler = this;
            _timer = std::make_unique<Event::TimerWatcher>(loop, interval, interval, handler);
        },
        [] {});
}

void ThreadCore::close()
{
    if (closed()) return;
    Core::close();
    if (_worker)
        for (Request &request : _worker->stop())
        {
            --_busy;
            request.answer(false);
        }
    if (_collector) _collector->stop();
    // both threads are joined: what they used may go; the workers stay, as references
    // on other threads may still post to them (and are refused)
    _timer.reset();
    _store.reset();
    _purger.reset();
}

void ThreadCore::perform(Request &&request)
{
    // Counted before posting, as the worker may finish the request before post() returns and would
    // then take the unsigned counter below zero.
    ++_busy;
    if (_worker && _worker->post(request)) return;
    --_busy;
    request.answer(false);
}

void ThreadCore::work()
{
    for (Request &request : _worker->take())
    {
        std::string value;
        bool ok = run(request, value);
        // not busy any more by the time the answer is heard
        --_busy;
        request.answer(ok, std::move(value));
    }
}

Store *ThreadCore::store(bool report)
{
    if (_store) return _store.get();
    try
    {
        auto store = _factory();
        store->open();
        // Kept only once open() has returned: a store that failed to open is dropped and the next
        // request tries again.
        _store = std::move(store);
        if (report) connected();
    }
    catch (const std::exception &error)
    {
        if (report) failed(error.what());
    }
    return _store.get();
}

bool ThreadCore::run(Request &request, std::string &value)
{
    Store *target = store(false);
    if (target == nullptr) return false;
    try
    {
        switch (request.kind)
        {
        case getting:
        {
            auto found = target->get(request.key, now());
            if (!found) return false;
            value = std::move(*found);
            return true;
        }
        case setting:
            target->set(request.key, request.value, request.expiry);
            request.value.clear();
            return true;
        default:
            return target->remove(request.key);
        }
    }
    catch (const std::exception &)
    {
        // a lost server connection or a broken file: the next operation opens the store anew
        _store.reset();
        return false;
    }
}

void ThreadCore::onExpired()
{
    try
    {
        if (!_purger)
        {
            auto purger = _factory();
            purger->open();
            _purger = std::move(purger);
        }
        _purger->purge(now());
    }
    catch (const std::exception &)
    {
        // A failed purge goes unreported; the next tick makes and opens a new store.
        _purger.reset();
    }
}

} // namespace Norvander::NoSql::Detail
