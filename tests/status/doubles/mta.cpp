// A sending MTA, until the MTAs land: a watchable with its facts, its counter of messages without recipient and
// its pairs with remote IPs and domain groups, made on demand.
#include "status/mta.h"
#include "status/pools.h"
#include "database/snapshot.h"
#include "dns/ipaddress.h"
#include "rabbitmq/temporary.h"
#include "status/mtainfo.h"
#include "status/root.h"

namespace Status
{

Mta::Mta(Root *root, const Norvander::Dns::IpAddress &address, const std::shared_ptr<MtaInfo> &facts,
         const std::shared_ptr<Local::ExternalMta> &record)
    : Watchable(root->loop()), _root(root), _pool(root->pools().get()), _address(address), _external(record), _info(facts),
      _paused(*root->snapshot()->pauses()), _parking(root->connection(), root, "from:mta", 0),
      _timer(nullptr, 3600.0, 3600.0, this), _counter(root->loop())
{
}

Mta::~Mta() = default;

void Mta::available(bool available)
{
    if (available == _available) return;
    _available = available;
    for (auto &[group, pair] : _pool->domaingroups().map())
        pair.update(_pool);
}

MtaIp *Mta::ip(Ip *ip)
{
    return &_ips.map().try_emplace(ip, _root, this, ip).first->second;
}

const MtaDomainGroup *Mta::domaingroup(const DomainGroup *group) const
{
    auto found = _domaingroups.map().find(group);
    return found == _domaingroups.map().end() ? nullptr : &found->second;
}

MtaDomainGroup *Mta::domaingroup(DomainGroup *group, bool create)
{
    auto found = _domaingroups.map().find(group);
    if (found != _domaingroups.map().end()) return &found->second;
    if (!create) return nullptr;
    return &_domaingroups.map().try_emplace(group, _root, this, group).first->second;
}

void Mta::onExpired() {}
void Mta::onResolved(const Norvander::Dns::IpAddress &, Norvander::Dns::Hostname &&) {}
void Mta::onError(const Norvander::Dns::IpAddress &, Norvander::Dns::Error, const char *) {}
void Mta::onConnected(Watcher *) {}
void Mta::onConnected(Watcher *, const Tag &) {}
void Mta::onOutdated(Watcher *, long, bool) {}
void Mta::onOutdated(Watcher *, const Tag &, long, bool) {}

} // namespace Status
