#pragma once
#include "application/ipmonitor.h"
#include "foundation/event/watcher.h"

namespace Net
{

/**
 * Re-reads the interface addresses on a timer, for a kernel that gives no
 * netlink socket, and reports only when the set differs from the last one it
 * knew. The set at construction is the starting point and is not reported; a
 * read that fails is no change.
 */
class PollingIpMonitor : public IpMonitor, public Norvander::Event::TimerHandler
{
public:
    /// `interval` in seconds, for the first check and every later one.
    PollingIpMonitor(Norvander::Event::Loop *loop, IpMonitor::Handler *handler, double interval = 60.0);
    ~PollingIpMonitor() override = default;

    void onExpired() override;

    /// The addresses last read.
    const LocalIps &ips() const { return _ips; }

private:
    IpMonitor::Handler *_handler;
    LocalIps _ips;
    Norvander::Event::TimerWatcher _timer;
};

} // namespace Net
