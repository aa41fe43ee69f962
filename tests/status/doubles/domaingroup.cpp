// A domain group, until the groups land: made by the tests with its remote IPs, or as the group of a failed
// resolution, its capacity from the default and its aliases' rules, its aliases (a new one refreshing the response
// rules), pair lists and merges, and a fractured queue that holds nothing.
#include "status/domaingroup.h"
#include "capacity/settings.h"
#include "database/snapshot.h"
#include "identifier/expirabledomain.h"
#include "local/pauses.h"
#include "responses/pattern.h"
#include "responses/settings.h"
#include "status/ip.h"
#include "status/ipmap.h"
#include "status/ips.h"
#include "status/mtadomaingroup.h"
#include "status/mtaip.h"
#include "status/pooldomaingroup.h"
#include "status/root.h"

#include <map>
#include <strings.h>

namespace Status
{

namespace
{

struct Lists
{
    MtaDomainGroups mtas;
    PoolDomainGroups pools;
};

/// The pair lists that the group keeps once it lands.
std::map<const DomainGroup *, Lists> &all()
{
    static std::map<const DomainGroup *, Lists> lists;
    return lists;
}

Lists &lists(const DomainGroup *group)
{
    return all()[group];
}

} // namespace

DomainGroup::DomainGroup(Root *root, const Norvander::Dns::Hostname &name, const Identifier::ExpirableDomain &identity,
                         Owner *owner)
    : Watchable(root->loop()), _root(root), _owner(owner), _changed(root->loop()->now()), _names{name},
      _queue(root, this, 0), _patterns(root, this), _paused(*root->snapshot()->pauses(), nullptr, _names),
      _noips(root->loop()), _notsecure(root->loop()), _nobody(root->loop()), _expired(root->loop())
{
    for (const auto &ip : identity.ips)
    {
        Ip *remote = root->ips().get(ip.address);
        _ips.insert(ip.preference, remote);
        remote->add(this);
    }
    if (root->snapshot()->capacities() != nullptr) refresh(*root->snapshot()->capacities());
}

DomainGroup::DomainGroup(Root *root, const Norvander::Dns::Hostname &name, const Norvander::Dns::Error &error)
    : Watchable(root->loop()), _root(root), _owner(nullptr), _changed(0), _error(error), _names{name},
      _queue(root, this, 0), _patterns(root, this), _paused(*root->snapshot()->pauses(), nullptr, _names),
      _noips(root->loop()), _notsecure(root->loop()), _nobody(root->loop()), _expired(root->loop())
{
}

DomainGroup::~DomainGroup()
{
    for (const auto &[priority, ip] : _ips)
        ip->remove(this);
    all().erase(this);
}

void DomainGroup::onConnected(Watcher *) {}
void DomainGroup::onConnected(Watcher *, const Tag &) {}
void DomainGroup::onOutdated(Watcher *, long, bool) {}
void DomainGroup::onOutdated(Watcher *, const Tag &, long, bool) {}
void DomainGroup::onExpired() {}
void DomainGroup::onOverflow(FracturedQueue *) {}
void DomainGroup::onFlushed(FracturedQueue *) {}
void DomainGroup::onStopped(FracturedQueue *) {}

void DomainGroup::refresh(const Capacity::Settings &settings)
{
    Capacity::Setting setting(settings.global);
    for (const auto &alias : _names)
    {
        auto found = settings.domains.find(alias);
        if (found != settings.domains.end()) setting.assign(found->second, true);
    }
    _setting = setting;
    mtas().refresh(settings);
    pools().refresh(settings);
}

bool DomainGroup::runqueue()
{
    return false;
}

// Only the response rules follow a new name here.
void DomainGroup::add(const Norvander::Dns::Hostname &name, bool)
{
    if (!_names.insert(name).second) return;
    const auto &responses = _root->snapshot()->responses();
    if (responses == nullptr) return;
    for (const auto &pattern : responses->patterns())
        if (pattern->domain().ascii() != nullptr && strcasecmp(pattern->domain().ascii(), name.ascii()) == 0)
            return refresh(*responses);
}

void DomainGroup::add(MtaDomainGroup *pair)
{
    mtas().add(pair);
}

void DomainGroup::remove(MtaDomainGroup *pair)
{
    mtas().remove(pair);
}

void DomainGroup::add(PoolDomainGroup *pair)
{
    pools().add(pair);
}

void DomainGroup::remove(PoolDomainGroup *pair)
{
    pools().remove(pair);
}

MtaDomainGroups &DomainGroup::mtas()
{
    return lists(this).mtas;
}

const MtaDomainGroups &DomainGroup::mtas() const
{
    return lists(this).mtas;
}

PoolDomainGroups &DomainGroup::pools()
{
    return lists(this).pools;
}

const PoolDomainGroups &DomainGroup::pools() const
{
    return lists(this).pools;
}

void DomainGroup::transfer(DomainGroup *other)
{
    mtas().transfer(other);
    pools().transfer(other);
}

double DomainGroup::expire(const Ip *) const
{
    return 0;
}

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
