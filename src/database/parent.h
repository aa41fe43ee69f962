#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Database
{

class Handler;
class Snapshot;

/// Delivers snapshots to the handler and releases whoever waits for a load.
class Parent
{
public:
    explicit Parent(Handler *handler) : _handler(handler) {}
    Parent(const Parent &) = delete;
    Parent &operator=(const Parent &) = delete;
    virtual ~Parent() = default;

    /// Main loop: the handler's onLoaded (without the lock), then every waiter is woken.
    void notify(const std::shared_ptr<Snapshot> &snapshot);
    /// Main loop: every waiter is woken, with nothing delivered (a load that failed).
    void release();
    /// One more load that wait() waits for.
    void increment();
    /// Blocks until a load has been delivered since the last increment().
    void wait();

protected:
    /// Null: no further deliveries.
    Handler *_handler;

private:
    std::mutex _mutex;
    uint64_t _outstanding = 0;
    std::condition_variable _condition;
};

} // namespace Database
