#pragma once
#include "foundation/event/watcher.h"

namespace Norvander::Event
{

/**
 * A one-shot timer whose expiry may be pushed later cheaply: a later expiry is
 * only stored, and the pending wake-up re-arms for the rest. Lives on its loop's
 * thread. Times are in the loop's clock (ev_now seconds); 0 means none.
 */
class Timer : private TimerHandler
{
public:
    /// With a loop, a silent wake-up is armed 60 seconds ahead until set() is called.
    /// Without `keepalive` the timer never keeps the loop running: ev_run may end
    /// while it is armed.
    Timer(Loop *loop, TimerHandler *handler, bool keepalive = true);
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    /// Makes `expire` the wanted expiry; 0 cancels. Touches libev only when it is
    /// earlier than the scheduled wake-up or nothing is scheduled.
    void set(double expire);

    /// The wanted expiry.
    double expire() const { return _expire; }
    /// When the inner watcher is due to fire, 0 when nothing is scheduled.
    double scheduled() const { return _scheduled; }

    virtual ~Timer();

private:
    using TimerHandler::onExpired;
    void onExpired(TimerWatcher *watcher) override;

    void arm();
    void disarm();

    Loop *_loop;
    TimerWatcher _watcher;
    double _expire = 0;
    double _scheduled = 0;
    TimerHandler *_handler;
    bool _keepalive;
};

} // namespace Norvander::Event
