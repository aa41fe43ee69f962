// MtaDomainGroup, until it lands: the doubles make none, so only what destroying, saving, cleaning, releasing and
// moving its owner needs.
#include "status/mtadomaingroup.h"
#include "status/schedule.h"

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
bool MtaDomainGroup::used() const
{
    return true;
}
void MtaDomainGroup::release(bool) {}
void MtaDomainGroup::release(const Tag &) {}
void MtaDomainGroup::refresh(const Capacity::Settings &) {}
void Schedule::save(Database::Saver *) {}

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
