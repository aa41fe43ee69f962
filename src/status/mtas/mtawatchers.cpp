#include "status/mtas/mtawatchers.h"

#include "status/counters/context.h"
#include "status/domains/domaingroup.h"
#include "status/domains/ip.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaip.h"
#include "status/mtas/owner.h"

namespace Status
{

MtaWatchers::MtaWatchers(Context *context, Mta *mta)
    : Watchers(context, {mta->mtapool()->watcher(), mta, mta->mtapool()->domainwatchers(), &mta->domaingroups(),
                         mta->mtapool()->ipwatchers(), &mta->ips()})
{
}

MtaDomainWatchers::MtaDomainWatchers(Context *context, MtaDomainGroup *group)
    : Watchers(context, {group, group->mta()->mtapool()->watcher(), group->mta(),
                         group->mta()->mtapool()->watcher(group->domaingroup()), group->domaingroup(), &group->ips()}),
      _group(group)
{
}

bool MtaDomainWatchers::monitored(bool tagged) const
{
    return !_group->domaingroup()->members().empty() && Watchers::monitored(tagged);
}

namespace
{

/// The views of a pair with a remote IP in their order (the root's own monitors first); stops at the first one for
/// which `visit` answers true.
template <typename Visit> bool views(Context *context, MtaIp *mtaip, Visit visit)
{
    MtaPool *pool = mtaip->mta()->mtapool();
    const ExtWatcher *fixed[] = {&context->watchable(), mtaip,        pool->watcher(mtaip->ip()),
                                 pool->watcher(),       mtaip->mta(), mtaip->ip()};
    for (const ExtWatcher *watcher : fixed)
        if (visit(*watcher)) return true;
    for (const MtaDomainGroup *group : mtaip->groups().pairs())
        if (visit(*group) || visit(*group->domaingroup())) return true;
    return false;
}

} // namespace

void MtaIpWatchers::notify(const Events::Message &message) const
{
    views(_context, _mtaip,
          [&](const ExtWatcher &watcher)
          {
              watcher.notify(message);
              return false;
          });
}

void MtaIpWatchers::notify(const Tag &tag, const Events::Message &message) const
{
    views(_context, _mtaip,
          [&](const ExtWatcher &watcher)
          {
              watcher.notify(tag, message);
              return false;
          });
}

bool MtaIpWatchers::monitored(bool tagged) const
{
    // tag subscriptions anywhere raise the root's count, so without it no tagged monitor can exist
    if (tagged && _context->monitors() == 0) return false;
    return views(_context, _mtaip, [&](const ExtWatcher &watcher) { return watcher.monitored(tagged); });
}

} // namespace Status
