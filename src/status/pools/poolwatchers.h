#pragma once
/*
 * The watcher lists of a pool and of its pairs: where an event about one of them goes (the generic list,
 * `Watchers`, is in status/monitors/watchers.h).
 */
#include "status/monitors/watchers.h"

namespace Status
{

class Context;
class Pool;
class PoolDomainGroup;
class PoolIp;

/// For one pool: the pool and its pairs with domain groups and with remote IPs; never its MTAs' objects.
class PoolWatchers : public Watchers
{
public:
    PoolWatchers(Context *context, Pool *pool);
};

/// For one pool towards one domain group: the pair, its pool and the domain group; nobody while the group is empty.
class PoolDomainWatchers : public Watchers
{
public:
    PoolDomainWatchers(Context *context, PoolDomainGroup *group);

    bool monitored(bool tagged) const override;

private:
    PoolDomainGroup *_group;
};

/// For one pool towards one remote IP: the root, the pair, its pool and the remote IP.
class PoolIpWatchers : public ExtWatcher
{
public:
    PoolIpWatchers(Context *context, PoolIp *poolip) : _context(context), _poolip(poolip) {}
    ~PoolIpWatchers() override = default;

    void notify(const Events::Message &message) const override;
    void notify(const Tag &tag, const Events::Message &message) const override;
    bool monitored(bool tagged) const override;

private:
    Context *_context;
    PoolIp *_poolip;
};

} // namespace Status
