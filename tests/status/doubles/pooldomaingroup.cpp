// What a pool's pair with a domain group does in later steps, until they land: no counters.
#include "status/pooldomaingroup.h"

namespace Status
{

void PoolDomainGroup::onOutdated(Watcher *, long, bool) {}
void PoolDomainGroup::onOutdated(Watcher *, const Tag &, long, bool) {}

} // namespace Status
