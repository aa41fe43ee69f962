#include "application/pollingipmonitor.h"

namespace Net
{

PollingIpMonitor::PollingIpMonitor(Norvander::Event::Loop *loop, IpMonitor::Handler *handler, double interval)
    : _handler(handler), _timer(loop, interval, interval, this)
{
}

void PollingIpMonitor::onExpired()
{
    LocalIps current;
    if (current == _ips) return;
    _ips = std::move(current);
    _handler->onIpsChanged(_ips);
}

} // namespace Net
