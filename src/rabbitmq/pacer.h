#pragma once
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

#include <functional>

namespace Norvander::Event
{
class Loop;
}

namespace RabbitMQ
{

/**
 * The pace at which parking queues come and go at the broker: every declaration of a new one takes a turn of one
 * schedule for the whole process, and every removal (or, for a quorum queue, the end of its last consumer, which
 * starts its lifetime) a turn of another, each `interval` seconds after the turn before on its schedule, however
 * many come at once. Each queue is a consensus group of its own when it is a quorum queue, and RabbitMQ 3.10 lost
 * its segment writer, and every quorum queue with it, when a few hundred of them were deleted within a second. The
 * two schedules are apart so that a new queue, whose records wait in memory and hold the outbox's window until it
 * is there, never waits behind the removals that the end of a large backlog leaves (500 of them took 100 s).
 *
 * A pacer runs its action on its owner's loop at the turn it took; only the schedule is shared, under a mutex. It
 * lives on that loop's thread and stops with its owner, which may go before its turn (the turn is then lost).
 */
class Pacer final : private Norvander::Event::TimerHandler
{
public:
    /// The seconds between two turns of the process (a test seam; set before anything is scheduled).
    static double interval;

    enum class Schedule
    {
        declarations,
        removals,
    };

    Pacer(Schedule schedule, std::function<void()> action)
        : _schedule(schedule), _action(std::move(action)), _timer(nullptr, 0, 0, this)
    {
    }
    Pacer(const Pacer &) = delete;
    Pacer &operator=(const Pacer &) = delete;
    ~Pacer() = default;

    /// Owner's loop: takes the next free turn; the action runs then, from the loop, or here when the turn is now.
    void schedule(Norvander::Event::Loop *loop);
    /// The action waits for its turn.
    bool waiting() const { return _timer.loop() != nullptr; }
    /// The turn taken is let go (not given back) and the action does not run: nothing waits on the loop for it.
    void cancel() { _timer.stop(); }

    /// Any thread: the seconds from now until a turn of `schedule` taken now comes.
    static double take(Schedule schedule);

private:
    void onExpired() override;

    Schedule _schedule;
    std::function<void()> _action;
    Norvander::Event::TimerWatcher _timer;
};

} // namespace RabbitMQ
