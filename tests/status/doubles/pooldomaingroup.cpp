// PoolDomainGroup, until it lands: the doubles make none, so only what destroying, cleaning, releasing and
// assigning its owner needs.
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
bool PoolDomainGroup::used() const
{
    return true;
}
void PoolDomainGroup::update(const Pool *) {}
void PoolDomainGroup::release(bool) {}
void PoolDomainGroup::release(const Tag &) {}

} // namespace Status
