#include "status/domains/ip.h"
#include "database/snapshot.h"
#include "dns/resolver/ip.h"
#include "local/pauses.h"
#include "status/domains/domaingroup.h"
#include "status/monitors/events.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaip.h"
#include "status/mtas/mtas.h"
#include "status/pools/pool.h"
#include "status/pools/poolip.h"
#include "status/queues/announce.h"
#include "status/root/root.h"

#include <algorithm>
#include <string>

namespace Status
{

namespace
{

/// "[address]": what a remote IP is called until its reverse lookup finds a name, and after it failed.
std::shared_ptr<const Norvander::Dns::Hostname> bracketed(const Norvander::Dns::IpAddress &address)
{
    std::string name = std::string("[") + static_cast<const char *>(DNS::Printable(address)) + "]";
    return std::make_shared<const Norvander::Dns::Hostname>(name.c_str(), false);
}

/// Whether the set pauses the address as a whole (an IP never sets the second flag of a pause set).
bool whole(const Paused &paused)
{
    return paused.everything() || !paused.untagged().empty();
}

/// Whether the index holds a pause for the tag with the same cluster flag.
bool holds(const std::multimap<Tag, Local::Paused> &index, const Tag &tag, const Local::Paused &pause)
{
    auto [first, last] = index.equal_range(tag);
    return std::any_of(first, last, [&](const auto &entry) { return entry.second.cluster == pause.cluster; });
}

/// The pause of id 0 that stands for a pause of all delivery in the events of an address.
const Local::Paused &unnamed()
{
    static const Local::Paused none{};
    return none;
}

/// The "paused" and "resumed" events of an address between two of its pause sets. Unlike an object of the
/// delivery tree, an address announces a pause of all delivery only when it has tagged pauses of its own.
void changes(const Ip *ip, const Paused &old, const Paused &current, const ExtWatcher &watchers)
{
    if (!whole(old) && whole(current))
    {
        if (!current.untagged().empty())
            watchers.notify(Events::Paused(ip, current.untagged().front()));
        else if (!current.tagged().empty())
            watchers.notify(Events::Paused(ip, unnamed()));
    }
    if (whole(old) && !whole(current))
        watchers.notify(Events::Resumed(ip, old.untagged().empty() ? unnamed() : old.untagged().front()));
    for (const auto &[tag, pause] : current.tagged())
        if (!holds(old.tagged(), tag, pause)) watchers.notify(tag, Events::Paused(ip, tag, pause));
    for (const auto &[tag, pause] : old.tagged())
        if (!holds(current.tagged(), tag, pause)) watchers.notify(tag, Events::Resumed(ip, tag, pause));
}

} // namespace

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
    return std::any_of(this->begin(), this->end(), [tagged](const auto *node) { return node->monitored(tagged); });
}

template class Vector<DomainGroup *>;
template class Vector<PoolIp *>;
template class Vector<MtaIp *>;

Ip::Ip(Root *root, const Norvander::Dns::IpAddress &address)
    : Watchable(root->loop()), _root(root), _address(address), _reverse(bracketed(address)),
      _paused(*root->snapshot()->pauses(), nullptr, address)
{
    _tracked = root->dns()->hostname(address, this);
}

Ip::~Ip()
{
    if (_tracked != nullptr) _tracked->forget();
}

void Ip::onResolved(const Norvander::Dns::IpAddress &, Norvander::Dns::Hostname &&hostname)
{
    _tracked = nullptr;
    _lookup = false;
    // Workers that copied the bracketed name keep it for the connections they set up with it.
    _reverse.store(std::make_shared<const Norvander::Dns::Hostname>(std::move(hostname)));
}

void Ip::onError(const Norvander::Dns::IpAddress &, Norvander::Dns::Error, const char *)
{
    _tracked = nullptr;
    _lookup = false;
}

void Ip::add(DomainGroup *group)
{
    _domaingroups.push_back(group);
    if (!Watchable::monitored(true)) return;
    Events::IpMessage event("domain", this);
    event.name(group->name());
    Watchable::notify(event);
    group->catchup(this, false);
}

void Ip::remove(DomainGroup *group)
{
    std::erase(_domaingroups, group);
    if (!Watchable::monitored(true)) return;
    Events::IpMessage event("domain", this);
    event.name(group->name());
    event.expire(0);
    Watchable::notify(event);
}

MtaIp *Ip::mtaip(const Mta *mta) const
{
    auto found =
        std::find_if(_mtaips.begin(), _mtaips.end(), [mta](const MtaIp *mtaip) { return mtaip->mta() == mta; });
    return found == _mtaips.end() ? nullptr : *found;
}

bool Ip::offline(const Capacity::Connection &connection) const
{
    return std::any_of(_mtaips.begin(), _mtaips.end(),
                       [&connection](const MtaIp *mtaip) { return mtaip->offline(connection); });
}

void Ip::runqueues(Mta *mta)
{
    // A queue run may make a group let go of the address, so the list is walked on a copy.
    std::vector<DomainGroup *> groups(_domaingroups.begin(), _domaingroups.end());
    for (DomainGroup *group : groups)
        if (MtaDomainGroup *pair = mta->domaingroup(group, true)) pair->runqueue();
}

bool Ip::used() const
{
    return _lookup || !_domaingroups.empty() || !_poolips.empty() || !_mtaips.empty() || !_paused.untagged().empty() ||
           !_paused.tagged().empty() || Watchable::monitored(true);
}

void Ip::refresh(const Local::Pauses &pauses)
{
    Paused current(pauses, nullptr, _address);
    if (current == _paused) return;
    IpWatchers watchers(_root, this);
    if (watchers.monitored(true)) changes(this, _paused, current, watchers);
    _paused = std::move(current);
    for (auto it = _paused.tagged().begin(); it != _paused.tagged().end(); it = _paused.tagged().upper_bound(it->first))
        for (MtaIp *mtaip : _mtaips)
            mtaip->release(it->first);
    if (whole(_paused))
        for (MtaIp *mtaip : _mtaips)
            mtaip->release();
}

void Ip::catchup(const Watcher *watcher) const
{
    _paused.sendto<Events::Paused>(this, watcher);
}

void Ip::catchup(const Watcher *watcher, const Tag &tag) const
{
    _paused.sendto<Events::Paused>(this, watcher, tag);
}

void Ip::domains(Watcher *watcher) const
{
    for (const DomainGroup *group : _domaingroups)
    {
        Events::IpMessage event("domain", this);
        event.name(group->name());
        event.expire(group->expire(this));
        watcher->notify(event);
    }
}

void Ip::onConnected(Watcher *watcher)
{
    catchup(watcher);
    domains(watcher);
    _root->catchup(watcher);
    for (const MtaIp *mtaip : _mtaips)
        mtaip->catchup(watcher);
}

void Ip::onConnected(Watcher *watcher, const Tag &tag)
{
    catchup(watcher, tag);
    domains(watcher);
    _root->catchup(watcher, tag);
    for (const MtaIp *mtaip : _mtaips)
        mtaip->catchup(watcher, tag);
}

void Ip::onOutdated(Watcher *watcher, long second, bool history)
{
    Events::Counters event(this);
    event.extract(IpCounters(this, second, history));
    watcher->notify(event);
}

void Ip::onOutdated(Watcher *watcher, const Tag &tag, long second, bool history)
{
    Events::Counters event(this, tag);
    event.extract(IpCounters(this, second, history, tag));
    watcher->notify(event);
}

void IpWatchers::notify(const Events::Message &message) const
{
    _ip->Watchable::notify(message);
    _ip->domaingroups().notify(message);
    for (const MtaIp *mtaip : _ip->mtaips())
    {
        mtaip->notify(message);
        mtaip->groups().notify(message);
    }
    _root->mtas().notify(message);
    _root->Watchable::notify(message);
}

void IpWatchers::notify(const Tag &tag, const Events::Message &message) const
{
    _ip->Watchable::notify(tag, message);
    _ip->domaingroups().notify(tag, message);
    for (const MtaIp *mtaip : _ip->mtaips())
    {
        mtaip->notify(tag, message);
        mtaip->groups().notify(tag, message);
    }
    _root->mtas().notify(tag, message);
    _root->Watchable::notify(tag, message);
}

bool IpWatchers::monitored(bool tagged) const
{
    if (tagged && _root->monitors() == 0) return false;
    if (_ip->Watchable::monitored(tagged) || _ip->domaingroups().monitored(tagged)) return true;
    for (const MtaIp *mtaip : _ip->mtaips())
        if (mtaip->monitored(tagged) || mtaip->groups().monitored(tagged)) return true;
    return _root->mtas().monitored(tagged) || _root->Watchable::monitored(tagged);
}

IpCounters::IpCounters(const Ip *ip, long second, bool history)
{
    for (const MtaIp *mtaip : ip->mtaips())
    {
        Totals totals = block(*mtaip, second, history, nullptr);
        _pools[mtaip->pool()] += totals;
        _mtas.emplace_back(mtaip->mta(), totals);
        _totals += totals;
    }
}

IpCounters::IpCounters(const Ip *ip, long second, bool history, const Tag &tag)
{
    for (const MtaIp *mtaip : ip->mtaips())
    {
        Totals totals = block(*mtaip, second, history, &tag);
        _pools[mtaip->pool()] += totals;
        _mtas.emplace_back(mtaip->mta(), totals);
        _totals += totals;
    }
}

IpCounters::~IpCounters() = default;

void IpCounters::mtas(const Visitor &visitor) const
{
    for (const auto &[mta, totals] : _mtas)
        visitor(Norvander::JSON::Value(static_cast<const char *>(DNS::Printable(mta->address()))), totals);
}

void IpCounters::pools(const Visitor &visitor) const
{
    for (const auto &[pool, totals] : _pools)
        visitor(Norvander::JSON::Value(pool != nullptr ? pool->id() : 0), totals);
}

} // namespace Status

namespace Events
{

IpMessage::IpMessage(const char *name, const Status::Ip *ip) : Message(name)
{
    Norvander::JSON::Value address(static_cast<const char *>(DNS::Printable(ip->address())));
    _json.set("to", address);
    _json.set("ip", address);
}

IpMessage::~IpMessage() = default;

void IpMessage::name(const Norvander::Dns::Hostname &group)
{
    _json.set("domain", group.utf8() == nullptr ? Norvander::JSON::Value() : Norvander::JSON::Value(group.utf8()));
}

void IpMessage::expire(double time)
{
    _json.set("expire", Norvander::JSON::Value(time));
}

} // namespace Events
