#pragma once
/*
 * The queue that carries work from any thread to the main loop, where the delivery state lives. A poster gets the
 * Instruction back and may wait for it; the main loop runs the queued tasks in the order they were added, one at a
 * time, each marked done (its waiters woken) whatever it does: a task that throws is logged and counts as done.
 *
 * Once closed (at shutdown, before the web thread is joined) the queue runs nothing more: what is pending and what is
 * added afterwards is marked done unrun, so that a waiter on the web side is released and can answer 503 instead of
 * holding up the join.
 */
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Norvander::Event
{
class Loop;
}

namespace Web
{

class Instruction
{
public:
    explicit Instruction(std::function<void()> task) : _task(std::move(task)) {}
    Instruction(const Instruction &) = delete;
    Instruction &operator=(const Instruction &) = delete;
    virtual ~Instruction() = default;

    /// Any thread but the main loop's: blocks until the task has run or was dropped; true when it ran.
    bool wait();
    /// Whether it has run or was dropped; true when it ran.
    bool done() const;

private:
    friend class Instructions;
    /// Main loop: runs the task (unless `run` is false), then marks it done and wakes every waiter.
    void finish(bool run);

    std::function<void()> _task;
    mutable std::mutex _mutex;
    std::condition_variable _condition;
    bool _done = false;
    bool _ran = false;
};

class Instructions : private Norvander::Event::SyncHandler
{
public:
    /// On the main loop's thread, with the main loop.
    explicit Instructions(Norvander::Event::Loop *loop);
    Instructions(const Instructions &) = delete;
    Instructions &operator=(const Instructions &) = delete;
    /// Drops what is pending: marked done, not run.
    virtual ~Instructions();

    /// Any thread.
    void add(const std::shared_ptr<Instruction> &instruction);
    /// Any thread: nothing more is run; pending and later instructions are marked done unrun.
    void close();

private:
    void onSynchronize() override;

    Norvander::Event::Loop *_loop;
    std::vector<std::shared_ptr<Instruction>> _pending;
    Norvander::Event::SyncWatcher _wakeup;
    std::mutex _lock;
    bool _closed = false;
};

} // namespace Web
