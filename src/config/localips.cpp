#include "config/localips.h"

#include <ifaddrs.h>
#include <netinet/in.h>

LocalIps::LocalIps()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        _failed = true;
        return;
    }
    for (ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr) continue;
        int family = entry->ifa_addr->sa_family;
        // the address type turns an IPv4-mapped IPv6 address into IPv4
        if (family == AF_INET || family == AF_INET6) insert(Norvander::Dns::IpAddress(entry->ifa_addr));
    }
    freeifaddrs(list);
}

LocalIps::LocalIps(const LocalIps &other, bool loopback)
    : std::set<Norvander::Dns::IpAddress>(other), _failed(other._failed)
{
    if (loopback) return;
    erase(Norvander::Dns::IpAddress("127.0.0.1"));
    erase(Norvander::Dns::IpAddress("::1"));
}
