// MtaDomainGroup, until it lands: the doubles make none, so only what destroying its owner and the calls of its
// pairs with remote IPs need; the lists record whom they tell of a pair going offline and back.
#include "status/mtadomaingroup.h"
#include "dns/hostname.h"
#include "status/doubles/journal.h"

namespace Status
{

MtaDomainGroup::~MtaDomainGroup() = default;
void MtaDomainGroup::onConnected(Watcher *) {}
void MtaDomainGroup::onConnected(Watcher *, const Tag &) {}
void MtaDomainGroup::onOutdated(Watcher *, long, bool) {}
void MtaDomainGroup::onOutdated(Watcher *, const Tag &, long, bool) {}
void MtaDomainGroup::onExpired() {}
void MtaDomainGroup::onStopped(Queue *) {}
void MtaDomainGroup::onOverflow(Queue *) {}
void MtaDomainGroup::onFlushed(Queue *) {}
bool MtaDomainGroup::mayConnect() const
{
    return false;
}
double MtaDomainGroup::lastConnect() const
{
    return 0.0;
}
double MtaDomainGroup::lastAttempt() const
{
    return 0.0;
}
uint64_t MtaDomainGroup::bytes() const
{
    return 0;
}

void MtaDomainGroup::delivered(uint64_t) {}
bool MtaDomainGroup::paused(bool) const
{
    return false;
}
bool MtaDomainGroup::active(const Norvander::Dns::IpAddress &)
{
    return false;
}
uint64_t MtaDomainGroup::idle() const
{
    return 0;
}
void MtaDomainGroup::catchup(Watcher *, bool) const {}
const Norvander::Dns::Hostname &MtaDomainGroup::name() const
{
    static const Norvander::Dns::Hostname none;
    return none;
}

void MtaDomainGroups::blocked(const MtaIp *) const
{
    Doubles::record("mtadomaingroups.blocked");
}

void MtaDomainGroups::unblocked(const MtaIp *) const
{
    Doubles::record("mtadomaingroups.unblocked");
}

void MtaDomainGroups::notify(const Events::Message &message) const
{
    for (const auto *pair : _pairs)
        pair->notify(message);
}

void MtaDomainGroups::notify(const Tag &tag, const Events::Message &message) const
{
    for (const auto *pair : _pairs)
        pair->notify(tag, message);
}

bool MtaDomainGroups::monitored(bool tagged) const
{
    for (const auto *pair : _pairs)
        if (pair->monitored(tagged)) return true;
    return false;
}

} // namespace Status
