#pragma once
/*
 * The I/O watchers and one-shot timers a plugin makes on its worker's loop.
 * Each is created started and belongs to the plugin until it stops it; a timer
 * that fired frees itself after its callback.
 */
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "plugin/api.h"

class KS_IOWatcher : public Norvander::Event::IoHandler
{
public:
    KS_IOWatcher(Norvander::Event::Loop *loop, int fd, int events, KS_IOCallback callback, void *data)
        : _callback(callback), _data(data), _watcher(loop, fd, events, this)
    {
    }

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
        : _loop(loop), _callback(callback), _data(data), _watcher(loop, seconds, 0, this)
    {
    }
    virtual ~KS_Timer() = default;

    /// From now.
    void reset(double seconds)
    {
        _watcher.stop();
        _watcher.set(seconds, 0);
        _watcher.start(_loop->loop());
    }

private:
    void onExpired() override
    {
        _callback(_data);
        delete this;
    }

    Norvander::Event::Loop *_loop;
    KS_TimerCallback _callback;
    void *_data;
    Norvander::Event::TimerWatcher _watcher;
};
