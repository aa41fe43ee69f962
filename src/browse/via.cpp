/*
 * Looks up the proxy's host during construction and stores a single address, throwing when there
 * is none.
 */
#include "browse/proxy.h"

#include "dns/context.h"
#include "dns/ipaddresses.h"

#include <stdexcept>

namespace Norvander::Browse
{

Via::Via(const Proxy &proxy) : Proxy(proxy)
{
    Dns::Context context;
    Dns::IpAddresses addresses(context, host().c_str(), 0);
    for (const auto &ip : addresses)
        if (ip.version() == 4)
        {
            _address = ip;
            return;
        }
    // Reached only without an IPv4 address, so IPv4 wins even when listed after IPv6.
    for (const auto &ip : addresses)
        if (ip.version() == 6)
        {
            _address = ip;
            return;
        }
    throw std::runtime_error("no ips associated with hostname");
}

} // namespace Norvander::Browse
