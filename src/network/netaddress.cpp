/*
 * Fills an address and port from a sockaddr, choosing the layout by its family and turning the
 * port into host order.
 */
#include "network/netaddress.h"

#include <netinet/in.h>

namespace Norvander::Network
{

void NetAddress::assign(const sockaddr *address)
{
    if (address->sa_family == AF_INET6)
    {
        auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
        _address = DNS::Ip(in6->sin6_addr);
        _port = ntohs(in6->sin6_port);
    }
    else if (address->sa_family == AF_INET)
    {
        auto *in4 = reinterpret_cast<const sockaddr_in *>(address);
        _address = DNS::Ip(in4->sin_addr);
        _port = ntohs(in4->sin_port);
    }
    else
    {
        // Resets both fields, so nothing from an earlier assignment survives.
        _address = DNS::Ip();
        _port = 0;
    }
}

} // namespace Norvander::Network
