/*
 * Keeps the state of one remote address and carries its changes to the monitors. Construction
 * builds the pauses from the settings and starts a reverse lookup, whose callbacks end it and, on
 * success, swap in the found name. A refresh compares the new pause set with the held one,
 * announces the differences, stores the new set and then calls release on the MTA x IP objects.
 * Counters are summed afresh for each report: the MTA x IP objects are walked and hand their
 * totals back through add.
 */
#include "status/domains/ip.h"
#include "database/snapshot.h"
#include "dns/resolver/ip.h"
#include "local/pauses.h"
#include "status/counters/context.h"
#include "status/domains/domaingroup.h"
#include "status/monitors/events.h"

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
    // A tag can have several entries, so its whole range is searched. Only the flag is compared: a
    // pause swapped for another with the same tag and cluster flag counts as unchanged.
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
    // The two loops take the set difference in each direction. If a tag was paused with the
    // cluster flag off and is now paused with it on, the first loop sends a Paused for the new
    // entry and the second a Resumed for the old one.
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

// The member functions are defined in this source file, so another element type needs its own
// instantiation here before other sources can link against it.
template class Vector<DomainGroup *>;

Ip::Ip(DomainRoot *root, const Norvander::Dns::IpAddress &address)
    : Watchable(root->context()->loop()), _root(root), _address(address), _reverse(bracketed(address)),
      _paused(*root->context()->snapshot()->pauses(), nullptr, address)
{
    // Starts last, when every member is built, because the resolver receives this object as its
    // handler. The handle is kept so that the destructor can drop a lookup that is still running.
    _tracked = root->context()->dns()->hostname(address, this);
}

Ip::~Ip()
{
    if (_tracked != nullptr) _tracked->forget();
}

void Ip::onResolved(const Norvander::Dns::IpAddress &, Norvander::Dns::Hostname &&hostname)
{
    // Clearing the handle keeps the destructor from forgetting a finished lookup; clearing the
    // flag lets used() turn false, so that the cleanup may remove the address.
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

// The group is listed before the monitor test, so a later subscriber finds it through domains().
// With a monitor present the "domain" event goes out without an expiry, and the group's catch-up
// follows it.
void Ip::add(DomainGroup *group)
{
    _domaingroups.push_back(group);
    if (!Watchable::monitored(true)) return;
    Events::IpMessage event("domain", this);
    event.name(group->name());
    Watchable::notify(event);
    group->catchup(this, false);
}

// The group must still be alive here, because its name is read after it has left the list.
void Ip::remove(DomainGroup *group)
{
    std::erase(_domaingroups, group);
    if (!Watchable::monitored(true)) return;
    Events::IpMessage event("domain", this);
    event.name(group->name());
    event.expire(0);
    Watchable::notify(event);
}

bool Ip::offline(const Capacity::Connection &connection) const
{
    return std::any_of(_mtaips.begin(), _mtaips.end(),
                       [&connection](const IpPair *mtaip) { return mtaip->offline(connection); });
}

// A running lookup counts as use because it holds this object as its handler. A pause reported by
// everything() alone does not count; a new object for the address rebuilds its pauses from the
// settings snapshot.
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
    // Must run before the move below: it compares both sets, and the old one is overwritten there.
    if (watchers.monitored(true)) changes(this, _paused, current, watchers);
    _paused = std::move(current);
    // upper_bound jumps past all entries of the current tag, so each tag is released once: entries
    // a, a, b give one call for a and one for b on each MTA x IP object. The new set is already
    // stored when release runs.
    for (auto it = _paused.tagged().begin(); it != _paused.tagged().end(); it = _paused.tagged().upper_bound(it->first))
        for (IpPair *mtaip : _mtaips)
            mtaip->release(it->first);
    if (whole(_paused))
        for (IpPair *mtaip : _mtaips)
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
    _root->context()->catchup(watcher);
    for (const IpPair *mtaip : _mtaips)
        mtaip->catchup(watcher);
}

void Ip::onConnected(Watcher *watcher, const Tag &tag)
{
    catchup(watcher, tag);
    domains(watcher);
    _root->context()->catchup(watcher, tag);
    for (const IpPair *mtaip : _mtaips)
        mtaip->catchup(watcher, tag);
}

void Ip::identify(Events::Identity &identity) const
{
    identity.ip(address());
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
    for (const IpPair *mtaip : _ip->mtaips())
    {
        mtaip->watchable().notify(message);
        mtaip->groups().notify(message);
    }
    _root->senders().notify(message);
    _root->context()->watchable().notify(message);
}

void IpWatchers::notify(const Tag &tag, const Events::Message &message) const
{
    _ip->Watchable::notify(tag, message);
    _ip->domaingroups().notify(tag, message);
    for (const IpPair *mtaip : _ip->mtaips())
    {
        mtaip->watchable().notify(tag, message);
        mtaip->groups().notify(tag, message);
    }
    _root->senders().notify(tag, message);
    _root->context()->watchable().notify(tag, message);
}

bool IpWatchers::monitored(bool tagged) const
{
    if (tagged && _root->context()->monitors() == 0) return false;
    // Covers the same receivers as notify; one added there must be added here too, or refresh,
    // which asks first, could skip its events.
    if (_ip->Watchable::monitored(tagged) || _ip->domaingroups().monitored(tagged)) return true;
    for (const IpPair *mtaip : _ip->mtaips())
        if (mtaip->watchable().monitored(tagged) || mtaip->groups().monitored(tagged)) return true;
    return _root->senders().monitored(tagged) || _root->context()->watchable().monitored(tagged);
}

IpCounters::IpCounters(const Ip *ip, long second, bool history)
{
    for (const IpPair *mtaip : ip->mtaips())
        mtaip->count(*this, second, history, nullptr);
}

IpCounters::IpCounters(const Ip *ip, long second, bool history, const Tag &tag)
{
    for (const IpPair *mtaip : ip->mtaips())
        mtaip->count(*this, second, history, &tag);
}

IpCounters::~IpCounters() = default;

// The first call for a pool creates its entry, later ones add to it. Null is a valid key and
// gathers what has no pool. The id is rewritten on each call, so the last one given is listed.
void PoolTotals::add(const Pool *pool, uint64_t id, const Totals &totals)
{
    auto &entry = _pools[pool];
    entry.first = id;
    entry.second += totals;
}

void PoolTotals::list(const Counters::Visitor &visitor) const
{
    for (const auto &[pool, entry] : _pools)
        visitor(Norvander::JSON::Value(entry.first), entry.second);
}

// Pools are merged while MTAs are appended: two MTAs of one pool that count 5 and 7 give one pool
// entry of 12, two MTA entries of 5 and 7, and a total of 12.
void IpCounters::add(const Norvander::Dns::IpAddress &mta, const Pool *pool, uint64_t id, const Totals &totals)
{
    _pools.add(pool, id, totals);
    _mtas.emplace_back(mta, totals);
    _totals += totals;
}

void IpCounters::mtas(const Visitor &visitor) const
{
    for (const auto &[mta, totals] : _mtas)
        visitor(Norvander::JSON::Value(static_cast<const char *>(DNS::Printable(mta))), totals);
}

void IpCounters::pools(const Visitor &visitor) const
{
    _pools.list(visitor);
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
