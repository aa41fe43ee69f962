#pragma once
/*
 * Noticing changes of the machine's interface addresses while the server runs.
 *
 * A monitor lives on one loop (the main loop in the server) and reports to its
 * handler on that loop's thread with a complete, freshly read `LocalIps`, never
 * with a difference: the handler filters and installs the set as it is. The
 * netlink monitor hears the kernel's address notifications at once; where the
 * kernel refuses a netlink socket the polling monitor re-reads the addresses on
 * a timer. Either one keeps its loop referenced, so a server's main loop does
 * not end merely because nothing else is pending. `IpMonitorWrapper` owns the
 * one monitor the application uses.
 */
#include "config/localips.h"

#include <memory>

namespace Norvander::Event
{
class Loop;
}

namespace Net
{

class IpMonitor
{
public:
    class Handler
    {
    public:
        /// On the monitor's loop. The set is the whole current set, loopback addresses included,
        /// never the empty result of a failed read; it may equal the last one reported. The
        /// handler must not destroy the monitor here.
        virtual void onIpsChanged(const LocalIps &ips) = 0;

    protected:
        ~Handler() = default;
    };

    IpMonitor() = default;
    IpMonitor(const IpMonitor &) = delete;
    IpMonitor &operator=(const IpMonitor &) = delete;
    virtual ~IpMonitor() = default;
};

/// Owns at most one monitor; giving it another deletes the one it held.
class IpMonitorWrapper
{
public:
    IpMonitorWrapper() = default;
    explicit IpMonitorWrapper(std::unique_ptr<IpMonitor> monitor) : _monitor(std::move(monitor)) {}
    IpMonitorWrapper(const IpMonitorWrapper &) = delete;
    IpMonitorWrapper &operator=(const IpMonitorWrapper &) = delete;
    virtual ~IpMonitorWrapper() = default;

    IpMonitorWrapper &operator=(std::unique_ptr<IpMonitor> monitor)
    {
        _monitor = std::move(monitor);
        return *this;
    }

    /**
     * The monitor a server runs with: netlink, or polling when the kernel gives
     * no netlink socket. The fall-back is silent, as it is no error. Throws only
     * what the polling monitor throws.
     */
    static std::unique_ptr<IpMonitor> choose(Norvander::Event::Loop *loop, IpMonitor::Handler *handler);

    IpMonitor *get() const { return _monitor.get(); }

private:
    std::unique_ptr<IpMonitor> _monitor;
};

} // namespace Net
