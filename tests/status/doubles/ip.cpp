// A remote IP, until the remote IPs land: made without a reverse lookup, named "[address]"; it keeps its list of
// domain groups and records the queue runs it is asked for.
#include "status/ip.h"
#include "database/snapshot.h"
#include "dns/resolver/ip.h"
#include "status/doubles/journal.h"
#include "status/root.h"
#include "status/domaingroup.h"
#include "status/mtaip.h"
#include "status/poolip.h"

#include <algorithm>

namespace Status
{

Ip::Ip(Root *root, const Norvander::Dns::IpAddress &address)
    : Watchable(root->loop()), _root(root), _address(address), _paused(*root->snapshot()->pauses(), nullptr, address)
{
    std::string name = std::string("[") + static_cast<const char *>(DNS::Printable(address)) + "]";
    _reverse.reset(new Norvander::Dns::Hostname(name.c_str(), false));
    _lookup = false;
}

void Ip::add(DomainGroup *group)
{
    _domaingroups.push_back(group);
}

void Ip::remove(DomainGroup *group)
{
    std::erase(_domaingroups, group);
}

void Ip::runqueues(Mta *)
{
    Doubles::record("ip.runqueues");
}

void Ip::onResolved(const Norvander::Dns::IpAddress &, Norvander::Dns::Hostname &&) {}
void Ip::onError(const Norvander::Dns::IpAddress &, Norvander::Dns::Error, const char *) {}
void Ip::onConnected(Watcher *) {}
void Ip::onConnected(Watcher *, const Tag &) {}
void Ip::onOutdated(Watcher *, long, bool) {}
void Ip::onOutdated(Watcher *, const Tag &, long, bool) {}
Ip::~Ip() = default;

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
