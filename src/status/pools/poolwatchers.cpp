#include "status/pools/poolwatchers.h"

#include "status/domains/domaingroup.h"
#include "status/pools/pool.h"
#include "status/pools/pooldomaingroup.h"
#include "status/root/root.h"

namespace Status
{

PoolWatchers::PoolWatchers(Root *root, Pool *pool)
    : Watchers(root, {pool, &pool->domaingroups(), &pool->ips(), nullptr, nullptr, nullptr})
{
}

PoolDomainWatchers::PoolDomainWatchers(Root *root, PoolDomainGroup *group)
    : Watchers(root, {group, group->pool(), group->domaingroup(), nullptr, nullptr, nullptr}), _group(group)
{
}

bool PoolDomainWatchers::monitored(bool tagged) const
{
    return !_group->domaingroup()->members().empty() && Watchers::monitored(tagged);
}

} // namespace Status
