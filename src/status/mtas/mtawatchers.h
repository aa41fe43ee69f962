#pragma once
/*
 * The watcher lists of a sending MTA and of its pairs: where an event about one of them goes (the generic list,
 * `Watchers`, is in status/monitors/watchers.h).
 */
#include "status/monitors/watchers.h"

namespace Status
{

class Context;
class Mta;
class MtaDomainGroup;
class MtaIp;

/// For one MTA: its pool, the MTA, the pool's and the MTA's pairs with domain groups and with remote IPs.
class MtaWatchers : public Watchers
{
public:
    MtaWatchers(Context *context, Mta *mta);
};

/**
 * For one MTA towards one domain group: the pair, its pool, its MTA, the
 * pool's pair for the group (made when missing), the domain group and the
 * pair's remote IPs. Nobody watches it while the group holds no domain.
 */
class MtaDomainWatchers : public Watchers
{
public:
    MtaDomainWatchers(Context *context, MtaDomainGroup *group);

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
    MtaIpWatchers(Context *context, MtaIp *mtaip) : _context(context), _mtaip(mtaip) {}
    ~MtaIpWatchers() override = default;

    void notify(const Events::Message &message) const override;
    void notify(const Tag &tag, const Events::Message &message) const override;
    bool monitored(bool tagged) const override;

private:
    Context *_context;
    MtaIp *_mtaip;
};

} // namespace Status
