/*
 * Keeps the state of one pool of sending MTAs: its addresses, pauses, error settings, its pairs
 * with domain groups and remote IPs, and the queues where held messages are parked. New
 * configuration arrives through the refresh methods, which update this state, tell watchers and
 * then release or flush messages to match. Whether the pool is paused depends both on its pauses
 * and on having an available MTA, so changes to either affect where messages are parked. A watcher
 * that connects is first sent the current state.
 */
#include "status/pools/pool.h"

#include "capacity/settings.h"
#include "database/snapshot.h"
#include "local/errors.h"
#include "local/pauses.h"
#include "local/pool.h"
#include "status/base/tags.h"
#include "status/counters/context.h"
#include "status/domains/domaingroup.h"
#include "status/domains/pairs.h"
#include "status/monitors/events.h"
#include "status/monitors/watchers.h"
#include "status/mtas/mta.h"
#include "status/pools/poolwatchers.h"

#include <algorithm>

namespace Status
{

namespace
{

// Used by the constructors and by the refresh alike, so that old and new settings are extracted
// the same way and can be compared.
Errors extracted(const Local::Errors &errors, uint64_t id)
{
    Errors result;
    errors.extract(static_cast<int>(id), &result);
    return result;
}

} // namespace

// The default pool has id 0 and starts without addresses, so a lack of MTAs does not make it
// paused.
Pool::Pool(MtaRoot *root)
    : Watchable(root->context()->loop()), _context(root->context()), _root(root), _id(0), _name("default"),
      _paused(*_context->snapshot()->pauses(), 0, nullptr), _errors(extracted(*_context->snapshot()->errors(), 0)),
      _parking(_context->connection(), root->handler(), "from:default", 0)
{
}

Pool::Pool(MtaRoot *root, const Local::Pool &record)
    : Watchable(root->context()->loop()), _context(root->context()), _root(root), _id(record.id()),
      _name(record.name()), _addresses(record.ips().begin(), record.ips().end()),
      _paused(*_context->snapshot()->pauses(), static_cast<int>(record.id()), nullptr),
      _errors(extracted(*_context->snapshot()->errors(), record.id())),
      _parking(_context->connection(), root->handler(), "from:" + record.name(), 0)
{
}

Pool::~Pool() = default;

// Skips unavailable MTAs, so the result is the number of callbacks made and may be lower than the
// number of MTAs listed.
size_t Pool::mtas(const std::function<void(Mta &)> &callback)
{
    size_t count = 0;
    for (auto *mta : _mtas)
    {
        if (!mta->available()) continue;
        callback(*mta);
        ++count;
    }
    return count;
}

size_t Pool::mtas(const std::function<void(const Mta &)> &callback) const
{
    size_t count = 0;
    for (const auto *mta : _mtas)
    {
        if (!mta->available()) continue;
        callback(*mta);
        ++count;
    }
    return count;
}

size_t Pool::mtas() const
{
    return static_cast<size_t>(
        std::count_if(_mtas.begin(), _mtas.end(), [](const Mta *mta) { return mta->available(); }));
}

void Pool::add(Mta *mta)
{
    _mtas.push_back(mta);
    update();
}

void Pool::remove(Mta *mta)
{
    // Does nothing to the list if the MTA is not in it; the pairs are updated either way.
    _mtas.erase(std::remove(_mtas.begin(), _mtas.end(), mta), _mtas.end());
    update();
    // a pool out of force asks for no MTA
    if (mtas() == 0 && !_retired) issue();
}

// Passes a change in the list of MTAs on to the pairs with domain groups; add and remove call it
// after changing the list, so the pairs see the new one.
void Pool::update()
{
    for (auto &[group, pair] : _domaingroups.map())
        pair.update(this);
}

Capacity::Setting Pool::capacity(const Capacity::Settings &settings) const
{
    Capacity::Setting result;
    // The global setting goes in first and the pool's own entry second; a pool without an entry
    // gets the global one alone.
    result.assign(settings.global, true);
    auto found = settings.pools.find(_id);
    if (found != settings.pools.end()) result.assign(found->second, true);
    return result;
}

// Replaces the addresses as a whole. Configured addresses without an available MTA raise an issue,
// while an empty list raises none, since such a pool is not held back for lack of MTAs.
void Pool::refresh(const Local::Pool &record)
{
    _addresses.clear();
    _addresses.insert(record.ips().begin(), record.ips().end());
    if (!_addresses.empty() && mtas() == 0) issue();
}

void Pool::retire()
{
    // Set for good here: from now on losing the last MTA raises no issue, and pauses no longer
    // count as use.
    _retired = true;
    // Must precede the refresh below: with addresses left and no available MTA, paused() would
    // stay true and the parking queue would not be flushed.
    _addresses.clear();
    release(false);
    // as at a reload of the pauses: without addresses, only the pool's own pauses may still hold its parking
    refresh(*_context->snapshot()->pauses());
}

void Pool::issue()
{
    // Sent whether or not anybody watches.
    PoolWatchers(_context, this).notify(Events::Issue(this, "noip"));
}

void Pool::release(const Tag &tag)
{
    for (auto *mta : _mtas)
        mta->release(tag);
    for (auto &[group, pair] : _domaingroups.map())
        pair.release(tag);
}

// With false only the MTAs and the pairs with domain groups are told to release, and the parked
// messages stay put; with true the pool's parking queues are emptied as well.
void Pool::release(bool all)
{
    for (auto *mta : _mtas)
        mta->release(all);
    for (auto &[group, pair] : _domaingroups.map())
        pair.release(all);
    if (!all) return;
    // Each holder flushes its queue as it goes.
    _tagparking.clear();
    _parking.flush();
}

void Pool::refresh(const Local::Pauses &pauses)
{
    for (auto &[ip, pair] : _ips.map())
        pair.refresh(pauses);
    for (auto &[group, pair] : _domaingroups.map())
        pair.refresh(pauses);

    // Comes before the steps below, because the test for a pause, the pruning and the release by
    // tag all read the renewed pauses.
    renew<PoolWatchers>(_paused, Paused(pauses, static_cast<int>(_id), nullptr), _context, this);

    // Messages parked while no MTA of the pool was available come back here once one is.
    if (paused())
        release(false);
    else
        _parking.flush();
    prune(_tagparking, _paused);
    eachTag(_paused, [this](const Tag &tag) { release(tag); });
}

void Pool::refresh(const Local::Errors &errors)
{
    // The pairs with domain groups take theirs from their group.
    Errors current = extracted(errors, _id);
    // Unchanged settings end here, before any watcher is looked up.
    if (current == _errors) return;
    PoolWatchers watchers(_context, this);
    // The changes are worked out against the old settings, so this has to happen before they are
    // overwritten.
    if (watchers.monitored(true)) _errors.changes(this, current, watchers);
    _errors = std::move(current);
}

// Null means that nothing in the pool holds the message. A pause of the whole pool wins over tags;
// otherwise the first paused tag decides: for tags a, b and c with b and c paused, the message
// goes to the queue of b.
RabbitMQ::Temporary *Pool::parking(const Tags &tags)
{
    if (paused()) return &_parking;
    // Spares the walk through the message's tags when no tag is paused.
    if (_paused.tagged().empty()) return nullptr;
    for (const auto &tag : tags)
        if (_paused.paused(tag)) return parking(tag);
    return nullptr;
}

RabbitMQ::Temporary *Pool::parking(const Tag &tag)
{
    // The lookup inserts an empty holder for a new tag, and the queue is made on first use. The
    // map keeps ownership, so the returned pointer lasts only as long as its entry.
    auto &holder = _tagparking[tag];
    if (holder == nullptr)
        holder = std::make_unique<RabbitMQ::Temporary>(_context->connection(), _root->handler(),
                                                       "from:" + _name + " tag:" + std::string(tag.bytes()), 0);
    return holder.get();
}

unsigned long Pool::parked(const std::function<void(const Tag &, unsigned long)> &callback) const
{
    // The callback is passed the tag queues only; the pool's own queue is added to the total,
    // which can therefore exceed the sum of the reported numbers.
    return counts(_tagparking, callback, &RabbitMQ::Temporary::size) + static_cast<unsigned long>(_parking.size());
}

// Leaves out messages that carry the tag but are parked in the queue of the whole pool.
unsigned long Pool::parked(const Tag &tag) const
{
    return counts(_tagparking, tag, &RabbitMQ::Temporary::size);
}

bool Pool::used() const
{
    // The default pool counts as used whatever its state, and so does a pool that is being
    // monitored.
    if (_id == 0 || monitored(true)) return true;
    if (_parking.used()) return true;
    for (const auto &[tag, parking] : _tagparking)
        if (parking->used()) return true;
    // Nothing is routed through a pool out of force, so its pauses alone do not keep it.
    if (!_retired && (!_paused.untagged().empty() || !_paused.tagged().empty())) return true;
    if (!_ips.map().empty() || !_domaingroups.map().empty()) return true;
    // An unavailable MTA may still point here after a refresh emptied the addresses.
    return !_addresses.empty() || !_mtas.empty();
}

// Groups and IPs have separate limits. The pairs with IPs get a cleanup of their own during the
// sweep, the pairs with groups need nothing done.
Pool::Cleaned Pool::cleanup(unsigned long maxgroups, unsigned long maxips)
{
    Cleaned cleaned;
    cleaned.groups = _domaingroups.sweep(maxgroups, [](PoolDomainGroup &) {});
    cleaned.ips = _ips.sweep(maxips, [](PoolIp &pair) { pair.cleanup(); });
    return cleaned;
}

void Pool::catchup(Watcher *watcher, bool parts)
{
    _paused.sendto<Events::Paused>(this, watcher);
    _errors.sendto(this, watcher);
    // Goes to this watcher alone, whereas issue() addresses the watchers of the pool.
    if (mtas() == 0) watcher->notify(Events::Issue(this, "noip"));
    if (parts) catchpairs(watcher);
}

void Pool::catchup(Watcher *watcher, const Tag &tag, bool parts)
{
    _paused.sendto<Events::Paused>(this, watcher, tag);
    _errors.sendto(this, watcher, tag);
    if (mtas() == 0) watcher->notify(Events::Issue(this, "noip"));
    // the pairs' whole state, every tag of it, also for a monitor of one tag
    if (parts) catchpairs(watcher);
}

void Pool::catchpairs(Watcher *watcher) const
{
    for (const auto &[group, pair] : _domaingroups.map())
        pair.catchup(watcher, false);
    for (const auto &[ip, pair] : _ips.map())
        pair.catchup(watcher);
}

void Pool::onConnected(Watcher *watcher)
{
    catchup(watcher, true);
    for (const Mta *mta : _mtas)
        mta->catchup(watcher, false);
    _context->catchup(watcher);
    sendcapacity(watcher);
}

void Pool::onConnected(Watcher *watcher, const Tag &tag)
{
    catchup(watcher, tag, true);
    for (const Mta *mta : _mtas)
        mta->catchup(watcher, tag, false);
    // the pairs once more, as a monitor of the whole pool gets them only once
    for (const auto &[group, pair] : _domaingroups.map())
        pair.catchup(watcher, false);
    _context->catchup(watcher, tag);
    sendcapacity(watcher);
}

void Pool::identify(Events::Identity &identity) const
{
    identity.pool(id());
}

void Pool::onOutdated(Watcher *watcher, long second, bool history)
{
    Events::Counters event(this);
    event.extract(PoolCounters(this, second, history));
    watcher->notify(event);
}

void Pool::onOutdated(Watcher *watcher, const Tag &tag, long second, bool history)
{
    Events::Counters event(this, tag);
    event.extract(PoolCounters(this, second, history, tag));
    watcher->notify(event);
}

void Pool::sendcapacity(Watcher *watcher) const
{
    // Without capacities in the snapshot nothing is sent; otherwise the event carries all settings
    // together with the one resolved for this pool.
    if (const auto &capacities = _context->snapshot()->capacities())
        watcher->notify(Events::Capacity(this, *capacities, capacity(*capacities)));
}

// Two configured addresses whose MTAs are all unavailable make the pool paused without any pause
// being set; one available MTA ends that.
bool Pool::paused() const
{
    if (_paused.paused()) return true;
    // a configured pool whose addresses have no usable MTA holds its messages back; the default pool has none
    return !_addresses.empty() && mtas() == 0;
}

bool Pool::paused(const Tag &tag) const
{
    return _paused.paused(tag);
}

bool Pool::paused(Ip *ip)
{
    // The explicit this is needed because the parameter hides the method of the same name.
    return this->ip(ip)->paused(false);
}

bool Pool::paused(Ip *ip, const Tag &tag)
{
    return this->ip(ip)->paused(tag, false);
}

} // namespace Status
