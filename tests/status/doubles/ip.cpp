// A remote IP, until the remote IPs land: the doubles make none, so only what destroying the container needs.
#include "status/ip.h"
#include "status/domaingroup.h"
#include "status/mtaip.h"
#include "status/poolip.h"

namespace Status
{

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
