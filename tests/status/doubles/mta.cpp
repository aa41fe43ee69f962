// A sending MTA, until the MTAs land: a watchable with its facts, its counter of messages without recipient and
// empty parts.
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
    _available = available;
}

const MtaDomainGroup *Mta::domaingroup(const DomainGroup *group) const
{
    auto it = _domaingroups.map().find(group);
    return it != _domaingroups.map().end() ? &it->second : nullptr;
}

MtaDomainGroup *Mta::domaingroup(DomainGroup *group, bool)
{
    auto it = _domaingroups.map().find(group);
    return it != _domaingroups.map().end() ? &it->second : nullptr;
}

void Mta::onExpired() {}
void Mta::onResolved(const Norvander::Dns::IpAddress &, Norvander::Dns::Hostname &&) {}
void Mta::onError(const Norvander::Dns::IpAddress &, Norvander::Dns::Error, const char *) {}
void Mta::onConnected(Watcher *) {}
void Mta::onConnected(Watcher *, const Tag &) {}
void Mta::onOutdated(Watcher *, long, bool) {}
void Mta::onOutdated(Watcher *, const Tag &, long, bool) {}

} // namespace Status
