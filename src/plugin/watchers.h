#pragma once
/*
 * The I/O watchers and one-shot timers a plugin makes on its worker's loop.
 * Each is created started and belongs to the plugin until it stops it; a timer
 * that fired frees itself after its callback. None of them keeps the worker's
 * loop running: while the worker serves, its own wake-up does, and at a stop
 * the loop ends with the last session, however many watchers a plugin still
 * has (its context-cleanup hook, after the loop, is where it lets them go).
 */
#include "foundation/event/handler.h"
#include "foundation/event/timer.h"
#include "foundation/event/watcher.h"
#include "plugin/api.h"

class KS_IOWatcher : public Norvander::Event::IoHandler
{
public:
    KS_IOWatcher(Norvander::Event::Loop *loop, int fd, int events, KS_IOCallback callback, void *data)
        : _callback(callback), _data(data), _watcher(loop, fd, events, this)
    {
        ev_unref(loop->loop());
    }
    KS_IOWatcher(const KS_IOWatcher &) = delete;
    KS_IOWatcher &operator=(const KS_IOWatcher &) = delete;
    // the watcher's own stop takes back the reference that was given up
    virtual ~KS_IOWatcher() { ev_ref(_watcher.loop()); }

    void onActive(int fd, int events) override { _callback(this, fd, events, _data); }

private:
    KS_IOCallback _callback;
    void *_data;
    Norvander::Event::IoWatcher _watcher;
};

class KS_Timer : private Norvander::Event::TimerHandler
{
public:
    KS_Timer(Norvander::Event::Loop *loop, double seconds, KS_TimerCallback callback, void *data)
        : _loop(loop), _callback(callback), _data(data), _timer(loop, this, false)
    {
        reset(seconds);
    }
    KS_Timer(const KS_Timer &) = delete;
    KS_Timer &operator=(const KS_Timer &) = delete;
    virtual ~KS_Timer() = default;

    /// From now.
    void reset(double seconds) { _timer.set(ev_now(_loop->loop()) + seconds); }

private:
    void onExpired() override
    {
        _callback(_data);
        delete this;
    }

    Norvander::Event::Loop *_loop;
    KS_TimerCallback _callback;
    void *_data;
    Norvander::Event::Timer _timer;
};
