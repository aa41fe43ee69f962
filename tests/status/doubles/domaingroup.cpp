// What a domain group shows its monitors, until it lands: no catch-up and no counters.
#include "status/domaingroup.h"
#include "status/ip.h"
#include "status/ipmap.h"
#include "status/mtaip.h"

namespace Status
{

void DomainGroup::onConnected(Watcher *) {}
void DomainGroup::onConnected(Watcher *, const Tag &) {}
void DomainGroup::onOutdated(Watcher *, long, bool) {}
void DomainGroup::onOutdated(Watcher *, const Tag &, long, bool) {}

template <typename T> void IpMap<T>::notify(const Events::Message &message) const
{
    for (const auto &[priority, member] : _members)
        member->notify(message);
}

template <typename T> void IpMap<T>::notify(const Tag &tag, const Events::Message &message) const
{
    for (const auto &[priority, member] : _members)
        member->notify(tag, message);
}

template <typename T> bool IpMap<T>::monitored(bool tags) const
{
    for (const auto &[priority, member] : _members)
        if (member->monitored(tags)) return true;
    return false;
}

template class IpMap<Ip *>;
template class IpMap<MtaIp *>;

} // namespace Status
