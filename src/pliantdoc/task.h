#pragma once
/*
 * What travels between an SMTP worker and the document thread: a task goes to
 * the thread (owned by its queue until taken, then by nobody while its answer
 * is pending), a result comes back (owning the task it answers) through the
 * asking worker's box. A box outlives its worker while answers are on the way;
 * once the worker is gone the box takes nothing more and results are freed
 * unprocessed on the document thread.
 */
#include "foundation/event/watcher.h"

#include <deque>
#include <memory>
#include <mutex>

namespace Pliantdoc
{

class Context;
class Thread;

class Task
{
public:
    virtual ~Task() = default;
    /// Document thread. Any task but a StopTask hands its ownership to its answer.
    virtual void execute(Context &context) = 0;
};

class StopTask : public Task
{
public:
    explicit StopTask(Thread *thread) : _thread(thread) {}
    void execute(Context &context) override;

    Thread *thread() const { return _thread; }

private:
    Thread *_thread;
};

class Result
{
public:
    virtual ~Result() = default;
    /// The worker's thread: runs the caller's callback.
    virtual void process() = 0;
};

/// The results due to one worker, and whether the worker still takes them.
class Box
{
public:
    /// Any thread; a result for a worker that is gone is freed at once.
    void deliver(std::unique_ptr<Result> result);
    /// The worker's thread: the first result, or none.
    std::unique_ptr<Result> take();

    std::mutex mutex;
    std::deque<std::unique_ptr<Result>> queue;
    bool alive = true;
    Norvander::Event::SyncWatcher *wakeup = nullptr;
};

class QuestionTask : public Task
{
public:
    explicit QuestionTask(std::shared_ptr<Box> box) : _box(std::move(box)) {}

protected:
    void answer(std::unique_ptr<Result> result) { _box->deliver(std::move(result)); }

private:
    std::shared_ptr<Box> _box;
};

} // namespace Pliantdoc
