// DomainGroup, until it lands: the doubles make none, so only what destroying its owner needs.
#include "status/domaingroup.h"
#include "status/ip.h"
#include "status/ipmap.h"

namespace Status
{

DomainGroup::~DomainGroup() = default;
const Norvander::Dns::Hostname &DomainGroup::name() const
{
    static const Norvander::Dns::Hostname none;
    return none;
}
void DomainGroup::onConnected(Watcher *) {}
void DomainGroup::onConnected(Watcher *, const Tag &) {}
void DomainGroup::onOutdated(Watcher *, long, bool) {}
void DomainGroup::onOutdated(Watcher *, const Tag &, long, bool) {}
void DomainGroup::onExpired() {}
void DomainGroup::onOverflow(FracturedQueue *) {}
void DomainGroup::onFlushed(FracturedQueue *) {}
void DomainGroup::onStopped(FracturedQueue *) {}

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

} // namespace Status
