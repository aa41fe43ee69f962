// PoolDomainGroup, until it lands: the doubles make none, so only what destroying its owner needs.
#include "status/pooldomaingroup.h"

namespace Status
{

PoolDomainGroup::~PoolDomainGroup() = default;
void PoolDomainGroup::onConnected(Watcher *) {}
void PoolDomainGroup::onConnected(Watcher *, const Tag &) {}
void PoolDomainGroup::onOutdated(Watcher *, long, bool) {}
void PoolDomainGroup::onOutdated(Watcher *, const Tag &, long, bool) {}
void PoolDomainGroup::onOverflow(Queue *) {}
void PoolDomainGroup::onFlushed(Queue *) {}
void PoolDomainGroup::onStopped(Queue *) {}

} // namespace Status
