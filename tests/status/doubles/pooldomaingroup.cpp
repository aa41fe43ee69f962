// What a pool's pair with a domain group does in later steps, until they land: no monitor catch-up (the list's is
// recorded) or counters.
#include "status/pooldomaingroup.h"
#include "status/doubles/journal.h"

namespace Status
{

void PoolDomainGroup::onConnected(Watcher *) {}
void PoolDomainGroup::onConnected(Watcher *, const Tag &) {}
void PoolDomainGroup::onOutdated(Watcher *, long, bool) {}
void PoolDomainGroup::onOutdated(Watcher *, const Tag &, long, bool) {}

void PoolDomainGroups::catchup(Watcher *, bool parts) const
{
    Doubles::record(std::string("pooldomaingroups.catchup(") + (parts ? "parts" : "") + ")");
}

void PoolDomainGroups::catchup(Watcher *, const Tag &tag, bool parts) const
{
    Doubles::record("pooldomaingroups.catchup(" + std::string(tag.bytes()) + (parts ? ", parts" : "") + ")");
}

} // namespace Status
