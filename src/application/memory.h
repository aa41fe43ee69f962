#pragma once
/*
 * The process's memory as the kernel counts it, and a monitor that tells its
 * handler when the resident size crosses a limit. The monitor runs on the
 * loop it is given and calls its handler there, once per crossing.
 */
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

namespace Norvander::Event
{
class Loop;
}

/// The virtual and resident size in KiB, read once from /proc/self/stat (0 when unreadable).
class Memory
{
public:
    Memory();
    virtual ~Memory() = default;

    double virtualSize() const { return _virtual; }
    double residentSize() const { return _resident; }

private:
    double _virtual = 0;
    double _resident = 0;
};

class MemoryMonitor;

class MemoryMonitorHandler
{
public:
    /// The resident size reached the limit; the monitor may be destroyed here.
    virtual void onExceeded(MemoryMonitor *monitor) = 0;
    /// The resident size fell below the limit again.
    virtual void onRecovered(MemoryMonitor *monitor) = 0;

protected:
    ~MemoryMonitorHandler() = default;
};

/// Looks at the resident size every 2 seconds. A limit under 1024 bytes leaves it idle.
class MemoryMonitor : public Norvander::Event::TimerHandler
{
public:
    MemoryMonitor(Norvander::Event::Loop *loop, MemoryMonitorHandler *handler, unsigned long long limit);
    MemoryMonitor(const MemoryMonitor &) = delete;
    MemoryMonitor &operator=(const MemoryMonitor &) = delete;
    virtual ~MemoryMonitor() = default;

    /// One look; the timer's expiry.
    void onExpired() override;

private:
    MemoryMonitorHandler *_handler;
    double _limit;
    bool _below = true;
    Norvander::Event::TimerWatcher _timer;
};
