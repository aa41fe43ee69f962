#pragma once
#include "application/ipmonitor.h"
#include "foundation/event/watcher.h"

namespace Net
{

/**
 * Hears the kernel's notifications of added and removed IPv4 and IPv6 interface
 * addresses on a netlink route socket. The messages are not parsed: every burst
 * of them, and a lost burst (the socket's buffer overran), leads to one complete
 * re-read of the addresses. When that read fails (the process is out of
 * descriptors) it is tried again a second later, so the change is neither lost
 * nor reported as a machine without addresses. Nothing is reported at start.
 * Should the kernel ever end the socket, the monitor goes quiet for good.
 */
class NetlinkIpMonitor : public IpMonitor, public Norvander::Event::IoHandler, public Norvander::Event::TimerHandler
{
public:
    /// Throws std::runtime_error "failed to create netlink socket" or "failed to bind to netlink socket".
    NetlinkIpMonitor(Norvander::Event::Loop *loop, IpMonitor::Handler *handler);
    ~NetlinkIpMonitor() override;

    void onReadable(int fd) override;
    /// The retry of a failed read.
    void onExpired() override;

    /// The socket, -1 once the kernel ended it.
    int fd() const { return _fd; }

private:
    void close();
    /// Reads the addresses and reports them, or arms the retry.
    void report();

    Norvander::Event::Loop *_loop;
    IpMonitor::Handler *_handler;
    int _fd = -1;
    Norvander::Event::IoWatcher _watcher;
    Norvander::Event::TimerWatcher _retry;
};

} // namespace Net
