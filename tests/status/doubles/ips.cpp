// The remote IPs of the delivery state, until they land: made on demand and kept; the root's calls are recorded.
#include "status/ips.h"
#include "status/ip.h"
#include "status/base/tag.h"
#include "status/doubles/journal.h"

namespace Status
{

Ips::Ips(Root *root) : _root(root) {}

Ips::~Ips() = default;

Ip *Ips::get(const Norvander::Dns::IpAddress &address)
{
    return &_ips.try_emplace(address, _root, address).first->second;
}

void Ips::notify(const Events::Message &) const {}

void Ips::notify(const Tag &, const Events::Message &) const {}

bool Ips::monitored(bool) const
{
    return false;
}

void Ips::catchup(const Watcher *) const
{
    Doubles::record("ips.catchup");
}

void Ips::catchup(const Watcher *, const Tag &tag) const
{
    Doubles::record("ips.catchup(" + std::string(tag.bytes()) + ")");
}

} // namespace Status
