#pragma once

namespace DNS
{

/// Told when its descriptor is ready.
class Monitor
{
public:
    virtual ~Monitor() = default;
    virtual void notify() = 0;
};

/// Told when its timer fires.
class Timer
{
public:
    virtual ~Timer() = default;
    virtual void expire() = 0;
};

/**
 * The event loop as the resolver library uses it; events are 1 (readable) and 2
 * (writable). Handles are opaque; every handle returned is given back through
 * remove or cancel exactly once, also after a one-shot timer fired.
 */
class Loop
{
public:
    virtual ~Loop() = default;
    virtual void *add(int fd, int events, Monitor *monitor) = 0;
    virtual void *update(void *watcher, int fd, int events, Monitor *monitor) = 0;
    virtual void remove(void *watcher, int fd, Monitor *monitor) = 0;
    virtual void *timer(double seconds, Timer *timer) = 0;
    virtual void cancel(void *watcher, Timer *timer) = 0;
};

} // namespace DNS
