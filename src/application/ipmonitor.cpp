#include "application/ipmonitor.h"

#include "application/netlinkipmonitor.h"
#include "application/pollingipmonitor.h"

#include <stdexcept>

namespace Net
{

std::unique_ptr<IpMonitor> IpMonitorWrapper::choose(Norvander::Event::Loop *loop, IpMonitor::Handler *handler)
{
    try
    {
        return std::make_unique<NetlinkIpMonitor>(loop, handler);
    }
    catch (const std::runtime_error &)
    {
        return std::make_unique<PollingIpMonitor>(loop, handler);
    }
}

} // namespace Net
