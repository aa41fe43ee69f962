// The factories of an MTA's pairs, apart from the rest of the MTA so that only users of the pairs link their classes.
#include "status/domains/ip.h"
#include "status/domains/ips.h"
#include "status/mtas/mta.h"

#include <tuple>

namespace Status
{

MtaIp *Mta::ip(Ip *ip)
{
    // An IPv4 MTA never sends to an IPv6 address, nor the other way round.
    if (ip->address().version() != _address.version()) return nullptr;
    auto &map = _ips.map();
    auto found = map.find(ip);
    if (found != map.end()) return &found->second;
    return &map.emplace(std::piecewise_construct, std::forward_as_tuple(ip), std::forward_as_tuple(_root, this, ip))
                .first->second;
}

MtaIp *Mta::ip(const Norvander::Dns::IpAddress &address)
{
    return ip(_root->ips().get(address));
}

const MtaDomainGroup *Mta::domaingroup(const DomainGroup *group) const
{
    const auto &map = _domaingroups.map();
    auto found = map.find(group);
    return found == map.end() ? nullptr : &found->second;
}

MtaDomainGroup *Mta::domaingroup(DomainGroup *group, bool create)
{
    auto &map = _domaingroups.map();
    auto found = map.find(group);
    if (found != map.end()) return &found->second;
    if (!create) return nullptr;
    return &map.emplace(std::piecewise_construct, std::forward_as_tuple(group),
                        std::forward_as_tuple(_root, this, group))
                .first->second;
}

} // namespace Status
