#pragma once
#include "foundation/event/handler.h"
#include "foundation/event/loop.h"

#include <ev.h>

#include <atomic>

namespace Norvander::Event
{

namespace Detail
{
// One name for the per-kind start and stop calls of libev, so Watcher is one template.
inline void start(struct ev_loop *loop, ev_io *w)
{
    ev_io_start(loop, w);
}
inline void stop(struct ev_loop *loop, ev_io *w)
{
    ev_io_stop(loop, w);
}
inline void start(struct ev_loop *loop, ev_timer *w)
{
    ev_timer_start(loop, w);
}
inline void stop(struct ev_loop *loop, ev_timer *w)
{
    ev_timer_stop(loop, w);
}
inline void start(struct ev_loop *loop, ev_idle *w)
{
    ev_idle_start(loop, w);
}
inline void stop(struct ev_loop *loop, ev_idle *w)
{
    ev_idle_stop(loop, w);
}
inline void start(struct ev_loop *loop, ev_signal *w)
{
    ev_signal_start(loop, w);
}
inline void stop(struct ev_loop *loop, ev_signal *w)
{
    ev_signal_stop(loop, w);
}
inline void start(struct ev_loop *loop, ev_async *w)
{
    ev_async_start(loop, w);
}
inline void stop(struct ev_loop *loop, ev_async *w)
{
    ev_async_stop(loop, w);
}
inline void start(struct ev_loop *loop, ev_child *w)
{
    ev_child_start(loop, w);
}
inline void stop(struct ev_loop *loop, ev_child *w)
{
    ev_child_stop(loop, w);
}
} // namespace Detail

/**
 * A libev watcher embedded in its owner, started on at most one loop at a time.
 * Started, stopped and destroyed on that loop's thread. Destruction stops it, so
 * it never fires into a dead owner.
 */
template <typename EvWatcher> class Watcher
{
public:
    Watcher(const Watcher &) = delete;
    Watcher &operator=(const Watcher &) = delete;

    /// A raw libev loop, so a stopped watcher can move to another thread's loop.
    virtual void start(struct ev_loop *loop)
    {
        if (!loop) return stop();
        if (_loop && _loop != loop) Detail::stop(_loop, &_watcher);
        _loop = loop;
        Detail::start(loop, &_watcher);
    }

    virtual ~Watcher()
    {
        if (_loop) Detail::stop(_loop, &_watcher);
    }

    /// Harmless when already stopped.
    virtual void stop()
    {
        if (!_loop) return;
        Detail::stop(_loop, &_watcher);
        _loop = nullptr;
    }

    /// The loop it runs on, null while stopped.
    struct ev_loop *loop() const { return _loop; }
    /// For changing the parameters of a stopped watcher.
    EvWatcher *watcher() { return &_watcher; }
    const EvWatcher *watcher() const { return &_watcher; }

protected:
    Watcher() = default;

    EvWatcher _watcher;
    struct ev_loop *_loop = nullptr;
};

class IoWatcher : public Watcher<ev_io>
{
public:
    /// `events`: EV_READ and/or EV_WRITE. Started at once when `loop` is given.
    IoWatcher(Loop *loop, int fd, int events, IoHandler *handler)
    {
        ev_io_init(&_watcher, &IoWatcher::callback, fd, events);
        _watcher.data = handler;
        if (loop) start(loop->loop());
    }

    /// Only while stopped.
    void set(int fd, int events) { ev_io_set(&_watcher, fd, events); }

private:
    static void callback(struct ev_loop *, ev_io *w, int revents)
    {
        static_cast<IoHandler *>(w->data)->onActive(w->fd, revents);
    }
};

class TimerWatcher : public Watcher<ev_timer>
{
public:
    /// Seconds; `repeat` 0 makes it one-shot.
    TimerWatcher(Loop *loop, double after, double repeat, TimerHandler *handler) : _handler(handler)
    {
        ev_timer_init(&_watcher, &TimerWatcher::callback, after, repeat);
        _watcher.data = this;
        if (loop) start(loop->loop());
    }

    /// Only while stopped.
    void set(double after, double repeat) { ev_timer_set(&_watcher, after, repeat); }
    /// Seconds until it fires (while started) or its delay (while stopped).
    double remaining() const
    {
        return _loop ? ev_timer_remaining(_loop, const_cast<ev_timer *>(&_watcher)) : _watcher.at;
    }

private:
    static void callback(struct ev_loop *, ev_timer *w, int)
    {
        auto *self = static_cast<TimerWatcher *>(w->data);
        // libev has already stopped a one-shot timer that fired.
        if (!(w->repeat > 0)) self->_loop = nullptr;
        self->_handler->onExpired(self);
    }

    TimerHandler *_handler;
};

class IdleWatcher : public Watcher<ev_idle>
{
public:
    IdleWatcher(Loop *loop, IdleHandler *handler)
    {
        ev_idle_init(&_watcher, &IdleWatcher::callback);
        _watcher.data = handler;
        if (loop) start(loop->loop());
    }

private:
    static void callback(struct ev_loop *, ev_idle *w, int) { static_cast<IdleHandler *>(w->data)->onIdle(); }
};

class SignalWatcher : public Watcher<ev_signal>
{
public:
    SignalWatcher(Loop *loop, int signum, SignalHandler *handler)
    {
        ev_signal_init(&_watcher, &SignalWatcher::callback, signum);
        _watcher.data = handler;
        if (loop) start(loop->loop());
    }

private:
    static void callback(struct ev_loop *, ev_signal *w, int)
    {
        static_cast<SignalHandler *>(w->data)->onSignal(w->signum);
    }
};

/// The cross-thread wake-up; see loop.h for the hand-over every receiver follows.
class SyncWatcher : public Watcher<ev_async>
{
public:
    SyncWatcher(Loop *loop, SyncHandler *handler) : _handler(handler)
    {
        ev_async_init(&_watcher, &SyncWatcher::callback);
        _watcher.data = this;
        if (loop) start(loop->loop());
    }

    /// Any thread. Does nothing once stopped; must not race with stop() or destruction.
    void synchronize()
    {
        struct ev_loop *loop = _loop;
        if (!loop) return;
        // libev hands the wake-up over through fences of its own, which a thread checker does not see in the
        // uninstrumented library; this pair orders the same in the language's terms (the loop's callback may end the
        // watcher as soon as the wake-up is sent, so nothing of it is read after the store)
        _sent.store(true, std::memory_order_release);
        ev_async_send(loop, &_watcher);
    }

private:
    static void callback(struct ev_loop *, ev_async *w, int)
    {
        auto *self = static_cast<SyncWatcher *>(w->data);
        (void)self->_sent.load(std::memory_order_acquire);
        self->_handler->onSynchronize(self);
    }

    SyncHandler *_handler;
    std::atomic<bool> _sent{false};
};

} // namespace Norvander::Event
