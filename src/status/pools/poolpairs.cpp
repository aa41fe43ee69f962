// The factories of a pool's pairs and what its MTAs ask of them, apart from the rest of the pool so that only users of
// the pairs link their classes.
#include "status/domains/ips.h"
#include "status/mtas/owner.h"
#include "status/pools/pool.h"

#include <tuple>

namespace Status
{

PoolIp *Pool::ip(Ip *ip)
{
    auto &map = _ips.map();
    auto found = map.find(ip);
    if (found != map.end()) return &found->second;
    return &map.emplace(std::piecewise_construct, std::forward_as_tuple(ip), std::forward_as_tuple(_context, this, ip))
                .first->second;
}

PoolIp *Pool::ip(const Norvander::Dns::IpAddress &address)
{
    return ip(_root->ips().get(address));
}

PoolDomainGroup *Pool::domaingroup(DomainGroup *group)
{
    auto &map = _domaingroups.map();
    auto found = map.find(group);
    if (found != map.end()) return &found->second;
    return &map.emplace(std::piecewise_construct, std::forward_as_tuple(group),
                        std::forward_as_tuple(_context, this, group))
                .first->second;
}

bool Pool::runqueue(DomainGroup *group)
{
    return domaingroup(group)->runqueue();
}

Queue *Pool::queue(DomainGroup *group)
{
    auto &map = _domaingroups.map();
    auto found = map.find(group);
    return found == map.end() ? nullptr : &found->second.queue();
}

} // namespace Status
