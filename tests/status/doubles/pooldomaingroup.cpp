// What a pool's pair with a domain group does in later steps, until they land: no monitor catch-up (the list's is
// recorded) or counters, a new pause or forced-error setting changes nothing, and a tag's parking queue is made
// whenever it is asked for.
#include "status/pooldomaingroup.h"
#include "rabbitmq/temporary.h"
#include "status/domaingroup.h"
#include "status/pool.h"
#include "status/root.h"
#include "status/doubles/journal.h"

namespace Status
{

void PoolDomainGroup::onConnected(Watcher *) {}
void PoolDomainGroup::onConnected(Watcher *, const Tag &) {}
void PoolDomainGroup::onOutdated(Watcher *, long, bool) {}
void PoolDomainGroup::onOutdated(Watcher *, const Tag &, long, bool) {}
void PoolDomainGroup::refresh(const Local::Pauses &) {}
void PoolDomainGroup::refresh(const Local::Errors &) {}

void PoolDomainGroups::catchup(Watcher *, bool parts) const
{
    Doubles::record(std::string("pooldomaingroups.catchup(") + (parts ? "parts" : "") + ")");
}

void PoolDomainGroups::catchup(Watcher *, const Tag &tag, bool parts) const
{
    Doubles::record("pooldomaingroups.catchup(" + std::string(tag.bytes()) + (parts ? ", parts" : "") + ")");
}

RabbitMQ::Temporary *PoolDomainGroup::parking(const Tag &tag)
{
    auto &holder = _parking[tag];
    const char *group = _group->name().utf8();
    if (holder == nullptr)
        holder = std::make_unique<RabbitMQ::Temporary>(_root->connection(), _root,
                                                       "from:" + _pool->name() + " to:" + (group == nullptr ? "" : group) +
                                                           " tag:" + std::string(tag.bytes()));
    return holder.get();
}

// Nothing waits in the pair's own queues.
unsigned long PoolDomainGroup::parked(const std::function<void(const Tag &, unsigned long)> &) const
{
    return 0;
}

unsigned long PoolDomainGroup::parked(const Tag &) const
{
    return 0;
}

unsigned long PoolDomainGroup::inmemory(const std::function<void(const Tag &, unsigned long)> &) const
{
    return 0;
}

unsigned long PoolDomainGroup::inmemory(const Tag &) const
{
    return 0;
}

} // namespace Status
