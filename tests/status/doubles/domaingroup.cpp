// DomainGroup, until it lands: the group of a failed resolution with its names and response rules, so that
// the tests can make one, and what destroying its owner needs. The registry's doubles still make none.
#include "status/domaingroup.h"
#include "database/snapshot.h"
#include "responses/pattern.h"
#include "responses/settings.h"
#include "status/ip.h"
#include "status/ipmap.h"
#include "status/root.h"

#include <strings.h>

namespace Status
{

DomainGroup::DomainGroup(Root *root, const Norvander::Dns::Hostname &name, const Norvander::Dns::Error &error)
    : Watchable(root->loop()), _root(root), _owner(nullptr), _changed(0), _error(error), _names{name},
      _queue(root, this, 0), _patterns(root, this), _paused(*root->snapshot()->pauses(), nullptr, _names),
      _noips(root->loop()), _notsecure(root->loop()), _nobody(root->loop()), _expired(root->loop())
{
}

DomainGroup::~DomainGroup() = default;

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
