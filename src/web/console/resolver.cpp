/*
 * Tells a waiting monitor once what to follow, either when the domain's group becomes known or,
 * with no target, when the resolver is destroyed before that. The _told flag links the two paths.
 */
#include "web/console/resolver.h"

#include "status/domains/domaingroup.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtas.h"
#include "status/pools/pool.h"
#include "status/pools/pooldomaingroup.h"
#include "status/pools/pools.h"
#include "status/root/root.h"

namespace Web
{

void Resolver::onResolved(const Norvander::Dns::Hostname &, Status::DomainGroup *group)
{
    // Without an MTA address or a pool id the group itself is followed. When both are set, the MTA
    // wins.
    Status::Watchable *target = group;
    if (_mta)
    {
        // Looked up only now, by address, so an MTA removed in the meantime gives null and not a
        // dangling pointer.
        Status::Mta *mta = _root->mtas().get(*_mta);
        target = mta != nullptr ? static_cast<Status::Watchable *>(mta->domaingroup(group, true)) : nullptr;
    }
    else if (_pool)
    {
        Status::Pool *pool = _root->pools().get(*_pool);
        target = pool != nullptr ? static_cast<Status::Watchable *>(pool->domaingroup(group)) : nullptr;
    }
    tell(target);
    // Must stay last, as no member may be touched afterwards. The destructor runs here and stays
    // silent because tell() has set _told.
    delete this;
}

void Resolver::tell(Status::Watchable *target)
{
    // Marks the answer as given, so that the destructor does not send a second one without a
    // target.
    _told = true;
    // The tag points into this resolver, which onResolved() deletes right after the call. A parent
    // that needs it longer must copy it.
    _parent->onResolved(target, _tag.empty() ? nullptr : _tag.c_str());
}

// May call the parent, so the parent must still exist when an untold resolver is destroyed.
Resolver::~Resolver()
{
    // The domain went before it resolved.
    if (!_told) tell(nullptr);
}

} // namespace Web
