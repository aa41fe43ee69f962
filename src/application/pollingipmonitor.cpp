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
    // a failed read is no machine without addresses: keep the set known and look again next time
    if (current.failed() || current == _ips) return;
    _ips = std::move(current);
    _handler->onIpsChanged(_ips);
}

} // namespace Net
