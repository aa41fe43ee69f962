#include "status/pools/poolwatchers.h"

#include "status/domains/domaingroup.h"
#include "status/pools/pool.h"
#include "status/pools/pooldomaingroup.h"

namespace Status
{

PoolWatchers::PoolWatchers(Context *context, Pool *pool)
    : Watchers(context, {pool, &pool->domaingroups(), &pool->ips(), nullptr, nullptr, nullptr})
{
}

PoolDomainWatchers::PoolDomainWatchers(Context *context, PoolDomainGroup *group)
    : Watchers(context, {group, group->pool(), group->domaingroup(), nullptr, nullptr, nullptr}), _group(group)
{
}

bool PoolDomainWatchers::monitored(bool tagged) const
{
    return !_group->domaingroup()->members().empty() && Watchers::monitored(tagged);
}

} // namespace Status
