#pragma once
#include "status/watchable.h"

#include <array>

namespace Status
{

class Mta;
class MtaDomainGroup;
class MtaIp;
class Pool;
class PoolDomainGroup;
class PoolIp;
class Root;
class Tag;

/**
 * Where an event about one delivery-state node goes: the root's monitors and
 * those of up to six watchers whose views include the node (the list ends at
 * the first null). Built on the stack where the event is raised and asked
 * `monitored(true)` before the event is built; it owns nothing and lives for
 * one event. Main loop only.
 */
class Watchers : public ExtWatcher
{
public:
    Watchers(Root *root, const std::array<ExtWatcher *, 6> &related) : _root(root), _related(related) {}
    ~Watchers() override = default;

    void notify(const Events::Message &message) const override;
    void notify(const Tag &tag, const Events::Message &message) const override;
    bool monitored(bool tagged) const override;

    Root *root() const { return _root; }
    const std::array<ExtWatcher *, 6> &related() const { return _related; }

private:
    Root *_root;
    std::array<ExtWatcher *, 6> _related;
};

/// For one MTA: its pool, the MTA, the pool's and the MTA's pairs with domain groups and with remote IPs.
class MtaWatchers : public Watchers
{
public:
    MtaWatchers(Root *root, Mta *mta);
};

/**
 * For one MTA towards one domain group: the pair, its pool, its MTA, the
 * pool's pair for the group (made when missing), the domain group and the
 * pair's remote IPs. Nobody watches it while the group holds no domain.
 */
class MtaDomainWatchers : public Watchers
{
public:
    MtaDomainWatchers(Root *root, MtaDomainGroup *group);

    bool monitored(bool tagged) const override;

private:
    MtaDomainGroup *_group;
};

/**
 * For one MTA towards one remote IP: the root, the pair, the pool's pair with
 * the IP (made when missing), the pool, the MTA, the remote IP, then every
 * pair towards a domain group that uses the IP followed by its domain group;
 * worked out anew at every call.
 */
class MtaIpWatchers : public ExtWatcher
{
public:
    MtaIpWatchers(Root *root, MtaIp *mtaip) : _root(root), _mtaip(mtaip) {}
    ~MtaIpWatchers() override = default;

    void notify(const Events::Message &message) const override;
    void notify(const Tag &tag, const Events::Message &message) const override;
    bool monitored(bool tagged) const override;

private:
    Root *_root;
    MtaIp *_mtaip;
};

/// For one pool: the pool and its pairs with domain groups and with remote IPs; never its MTAs' objects.
class PoolWatchers : public Watchers
{
public:
    PoolWatchers(Root *root, Pool *pool);
};

/// For one pool towards one domain group: the pair, its pool and the domain group; nobody while the group is empty.
class PoolDomainWatchers : public Watchers
{
public:
    PoolDomainWatchers(Root *root, PoolDomainGroup *group);

    bool monitored(bool tagged) const override;

private:
    PoolDomainGroup *_group;
};

/// For one pool towards one remote IP: the root, the pair, its pool and the remote IP.
class PoolIpWatchers : public ExtWatcher
{
public:
    PoolIpWatchers(Root *root, PoolIp *poolip) : _root(root), _poolip(poolip) {}
    ~PoolIpWatchers() override = default;

    void notify(const Events::Message &message) const override;
    void notify(const Tag &tag, const Events::Message &message) const override;
    bool monitored(bool tagged) const override;

private:
    Root *_root;
    PoolIp *_poolip;
};

} // namespace Status
