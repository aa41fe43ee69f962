#pragma once
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Norvander::Logging
{

/// Work for a log's thread, shared by the caller that waits and the queue.
class Instruction
{
public:
    explicit Instruction(const std::function<void()> &work) : _work(work) {}
    Instruction(const Instruction &) = delete;
    Instruction &operator=(const Instruction &) = delete;

    /// Runs the work (an empty one throws std::bad_function_call), then wakes the waiter.
    void run();
    /// Wakes the waiter without running the work: it was dropped.
    void finish();
    /// Returns once run or finish has happened.
    void wait();

private:
    std::function<void()> _work;
    std::condition_variable _condition;
    std::mutex _mutex;
    bool _done = false;
};

/**
 * The queue of instructions of one log, run on the log's loop. After close()
 * every instruction, queued or added later, is finished without running, so no
 * waiter is left behind.
 */
class Instructions : public Event::SyncHandler
{
public:
    explicit Instructions(Event::Loop *loop);
    Instructions(const Instructions &) = delete;
    Instructions &operator=(const Instructions &) = delete;
    virtual ~Instructions();

    /// Any thread.
    void add(const std::shared_ptr<Instruction> &instruction);
    void onSynchronize() override;
    /// Drops what is queued and refuses what comes; the loop's thread must have ended.
    void close();

    /// Taken across a fork so that no other thread holds it in the child.
    std::mutex &mutex() { return _mutex; }
    /**
     * In a child after fork: forgets every instruction not yet run. Their
     * waiters are threads of the parent, so they are neither run nor finished,
     * and are kept (leaked) because their condition variables still count
     * waiters that do not exist here.
     */
    void abandon();
    /// Wakes the loop after abandon() (the queue may have been non-empty).
    void wake() { _watcher.synchronize(); }

private:
    std::vector<std::shared_ptr<Instruction>> _queue;
    Event::SyncWatcher _watcher;
    std::mutex _mutex;
    bool _closed = false;
    // The batch being run, kept here rather than on the stack so that a child
    // after fork can find what its parent's thread had not reached.
    std::vector<std::shared_ptr<Instruction>> _running;
    size_t _next = 0;
};

} // namespace Norvander::Logging
