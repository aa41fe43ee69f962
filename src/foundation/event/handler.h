#pragma once
#include "foundation/event/watchable.h"

namespace Norvander::Event
{

class TimerWatcher;
class SyncWatcher;

/*
 * The interfaces through which watchers report. The receiving object implements
 * them and holds its watchers as members. Callbacks run on the loop's thread and
 * may destroy the watcher that called them. Apart from IoHandler no interface is
 * ever deleted through, so their destructors are protected and not virtual.
 */

/// Marker base of every handler interface.
class Handler
{
protected:
    ~Handler() = default;
};

/// Socket readiness. A Watchable, because onWritable may destroy the handler
/// before onReadable of the same event would run.
class IoHandler : public Handler, public Watchable
{
public:
    /// `events` is libev's mask; both bits together serve writable first, then
    /// readable only while this object is still alive.
    virtual void onActive(int fd, int events);
    virtual void onReadable(int fd) { (void)fd; }
    virtual void onWritable(int fd) { (void)fd; }
};

class TimerHandler : public Handler
{
public:
    virtual void onExpired() {}
    /// A one-shot watcher already reports itself stopped here and may be restarted.
    virtual void onExpired(TimerWatcher *watcher)
    {
        (void)watcher;
        onExpired();
    }

protected:
    ~TimerHandler() = default;
};

class SyncHandler : public Handler
{
public:
    /// One call may stand for many synchronize() calls; drain everything.
    virtual void onSynchronize(SyncWatcher *watcher)
    {
        (void)watcher;
        onSynchronize();
    }
    virtual void onSynchronize() {}

protected:
    ~SyncHandler() = default;
};

class IdleHandler : public Handler
{
public:
    virtual void onIdle() = 0;

protected:
    ~IdleHandler() = default;
};

class SignalHandler : public Handler
{
public:
    virtual void onSignal(int signum) = 0;

protected:
    ~SignalHandler() = default;
};

class ChildHandler : public Handler
{
public:
    /// `status` is the raw wait status; decoding it is the handler's business.
    virtual void onChildStatusChange(int pid, int status)
    {
        (void)pid;
        (void)status;
    }

protected:
    ~ChildHandler() = default;
};

} // namespace Norvander::Event
