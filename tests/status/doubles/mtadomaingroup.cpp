// MtaDomainGroup, until it lands: made with the built-in capacity and registered nowhere, with what destroying,
// saving, cleaning, releasing and moving its owner and the calls of its pairs with remote IPs need; `active` answers
// `Doubles::active()`, and the lists record whom they tell of a pair going offline and back. The queue and the
// warm-up schedule it holds are made empty.
#include "status/mtadomaingroup.h"
#include "dns/hostname.h"
#include "status/doubles/mtadomaingroup.h"
#include "status/doubles/journal.h"
#include "database/snapshot.h"
#include "status/mta.h"
#include "status/queue.h"
#include "status/root.h"
#include "status/schedule.h"

namespace Doubles
{

bool &active()
{
    static bool active = false;
    return active;
}

} // namespace Doubles

namespace Status
{

// Made by `Mta::domaingroup` with the built-in capacity, which tests change in place; it registers nowhere.
MtaDomainGroup::MtaDomainGroup(Root *root, Mta *mta, DomainGroup *group)
    : Watchable(root->loop()), _root(root), _mta(mta), _group(group), _schedule(*root->snapshot()->capacities(), this),
      _paused(*root->snapshot()->pauses(), mta->address(), nullptr), _queue(root, this, mta->address(), group, 0),
      _reduced(root->loop()), _forcedErrors(root->loop()), _forcedGreylisted(root->loop()),
      _timer(nullptr, 0.0, 0.0, this)
{
}

Schedule::Schedule(const Capacity::Settings &, MtaDomainGroup *owner) : _owner(owner) {}

Queue::Queue(Root *root, Handler *handler, const Norvander::Dns::IpAddress &, DomainGroup *group,
             unsigned long maximum)
    : _root(root), _group(group), _handler(handler), _idle(nullptr, this), _timer(nullptr, 0.0, 0.0, this),
      _maximum(maximum), _limit(maximum), _throughput(static_cast<int64_t>(root->loop()->now())),
      _parking(root->connection(), root, "from:double", 0)
{
}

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

void MtaDomainGroup::delivered(uint64_t) {}
bool MtaDomainGroup::paused(bool) const
{
    return false;
}
bool MtaDomainGroup::active(const Norvander::Dns::IpAddress &)
{
    return Doubles::active();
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
