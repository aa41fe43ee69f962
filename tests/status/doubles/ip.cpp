// A remote IP, until the remote IPs land: made without a reverse lookup, it keeps its lists of domain groups and
// pairs.
#include "status/ip.h"
#include "status/domaingroup.h"
#include "status/mtaip.h"
#include "status/poolip.h"
#include "database/snapshot.h"
#include "status/root.h"

#include <algorithm>

namespace Status
{

void Ip::onResolved(const Norvander::Dns::IpAddress &, Norvander::Dns::Hostname &&) {}
void Ip::onError(const Norvander::Dns::IpAddress &, Norvander::Dns::Error, const char *) {}
void Ip::onConnected(Watcher *) {}
void Ip::onConnected(Watcher *, const Tag &) {}
void Ip::onOutdated(Watcher *, long, bool) {}
void Ip::onOutdated(Watcher *, const Tag &, long, bool) {}
Ip::~Ip() = default;

Ip::Ip(Root *root, const Norvander::Dns::IpAddress &address)
    : Watchable(root->loop()), _root(root), _address(address), _paused(*root->snapshot()->pauses(), nullptr, address)
{
}

void Ip::add(DomainGroup *group)
{
    _domaingroups.push_back(group);
}

void Ip::remove(DomainGroup *group)
{
    std::erase(_domaingroups, group);
}

template <typename T> void Vector<T>::notify(const Events::Message &message) const
{
    for (const auto *node : *this)
        node->notify(message);
}

template <typename T> void Vector<T>::notify(const Tag &tag, const Events::Message &message) const
{
    for (const auto *node : *this)
        node->notify(tag, message);
}

template <typename T> bool Vector<T>::monitored(bool tagged) const
{
    for (const auto *node : *this)
        if (node->monitored(tagged)) return true;
    return false;
}

template class Vector<DomainGroup *>;
template class Vector<PoolIp *>;
template class Vector<MtaIp *>;

} // namespace Status
