/*
 * Passes events to the members of a priority-keyed multimap in key order and tells whether one of
 * them is monitored, instantiated for two pointer types whose classes must be complete here
 * because the loops call through the pointers.
 */
#include "status/domains/ipmap.h"
#include "status/domains/ip.h"
#include "status/mtas/mtaip.h"

#include <algorithm>

namespace Status
{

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
    return std::any_of(_members.begin(), _members.end(),
                       [tags](const auto &entry) { return entry.second->monitored(tags); });
}

template class IpMap<Ip *>;
template class IpMap<MtaIp *>;

} // namespace Status
