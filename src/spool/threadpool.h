#pragma once
/*
 * The "spoolworker" threads and the hand-over of tasks between them and the
 * spool thread. Loaded files come in as tasks on the spool thread; a worker
 * takes every task pending when it wakes, runs them one after another, and
 * hands each finished task back to the spool thread through the finished
 * signal, where it is destroyed. A task that waits for the broker leaves its
 * worker free and comes back to the pending list once settled. The pool,
 * its signal and the destruction of tasks belong to the spool thread.
 */
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "spool/task.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Spool
{

/// What the workers share with their pool, guarded by its mutex.
struct Shared
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Task *> pending;
    /// Tasks taken by a worker or waiting for the broker.
    size_t active = 0;
    bool running = true;
};

class Worker
{
public:
    class Handler
    {
    public:
        /// Worker thread: the task has ended.
        virtual void onFinished(Task *task) = 0;

    protected:
        ~Handler() = default;
    };

    /// Starts the thread.
    Worker(Handler *handler, Shared *shared);
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;
    /// Joins the thread: it ends once running is off and no task is pending or waiting for the broker.
    ~Worker();

private:
    void run();

    Handler *_handler;
    Shared *_shared;
    std::thread _thread;
};

class Threadpool : private Norvander::Event::SyncHandler, private Worker::Handler, public Task::Owner
{
public:
    class Handler
    {
    public:
        /// Spool thread: the task has ended and is destroyed right after.
        virtual void onFinished(const Task *task) = 0;

    protected:
        ~Handler() = default;
    };

    /// Creating thread, before the spool thread runs: starts the finished signal on the loop and `threads` workers.
    Threadpool(Handler *handler, Norvander::Event::Loop *loop, size_t threads);
    Threadpool(const Threadpool &) = delete;
    Threadpool &operator=(const Threadpool &) = delete;
    /// Stops the workers if that has not happened yet; tasks never run are destroyed with their files untouched.
    ~Threadpool();

    /// Spool thread: the task goes to one worker.
    void add(Task *task);
    /**
     * Spool thread: no new work is taken; every worker first runs what is pending and waits for the broker's
     * answers to what is out, then is joined; the finished tasks are destroyed on the next wake-up.
     */
    void stop();

    void onSettled(Task *task) override;

private:
    void onFinished(Task *task) override;
    void onSynchronize() override;
    void join();

    Handler *_handler;
    Norvander::Event::SyncWatcher _signal;
    Shared _shared;
    /// Guarded by the shared mutex.
    std::vector<Task *> _finished;
    std::vector<std::unique_ptr<Worker>> _workers;
};

} // namespace Spool
