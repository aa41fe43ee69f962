/*
 * Holds what one pool has waiting for one domain group and decides when it may go out. Messages
 * enter through `add` into a queue that runs ahead of the group's own, with a limit that follows
 * the merged capacity and the number of available MTAs. The `refresh` methods take over new
 * settings, compare them with the stored state, tell the monitors and then hold or run the queue.
 * Paused messages go to parking, either the queue's own or one holder for each paused tag. The
 * rest reports this state to monitors and counters, and moves it to another pair.
 */
#include "status/pools/pooldomaingroup.h"

#include "capacity/settings.h"
#include "database/snapshot.h"
#include "local/errors.h"
#include "local/pauses.h"
#include "rabbitmq/temporary.h"
#include "status/base/tags.h"
#include "status/counters/context.h"
#include "status/domains/domaingroup.h"
#include "status/domains/pairs.h"
#include "status/monitors/events.h"
#include "status/monitors/watchers.h"
#include "status/mtas/mta.h"
#include "status/mtas/owner.h"
#include "status/pools/pool.h"
#include "status/pools/poolwatchers.h"

#include <algorithm>
#include <utility>

namespace Status
{

namespace
{

/**
 * The pool's rule and the group's setting, which must both hold. A limit that the rule leaves unset gives way
 * to the group's: the rule is first completed with the group's values and then merged, so that an unset limit
 * never survives the merge as the stricter one.
 */
Capacity::Setting both(const Capacity::Setting &rule, const Capacity::Setting &group)
{
    Capacity::Setting completed(&group);
    completed.assign(&rule, false);
    // The sources are set explicitly, so the completed setting carries the rule's into the merge
    // and not those of the group it started from.
    completed.sources = rule.sources;
    return Capacity::Setting(completed, group);
}

} // namespace

PoolDomainGroup::PoolDomainGroup(Context *context, Pool *pool, DomainGroup *group)
    : Watchable(context->loop()), _context(context), _pool(pool), _group(group),
      _paused(*context->snapshot()->pauses(), static_cast<int>(pool->id()), group->names()),
      _queue(pool->root()->queueroot(), this, pool->name(), group, 0)
{
    // The forced errors go straight into the stored set without an event; a later `refresh`
    // compares against them, so errors already present here are not announced as new. Without an
    // error table the set stays empty.
    const auto &errors = context->snapshot()->errors();
    if (errors != nullptr)
        for (const auto &alias : group->names())
            errors->extract(static_cast<int>(pool->id()), alias, &_errors);
    group->add(this);
    refresh(*context->snapshot()->capacities());
    _queue.paused(_paused.paused());
}

PoolDomainGroup::~PoolDomainGroup()
{
    _group->remove(this);
}

bool PoolDomainGroup::add(const Email::Deliverable &deliverable)
{
    _queue.append(deliverable);
    return runqueue();
}

// The pool's queue goes first, and the group's gets its turn when this one had nothing to run. The
// result is true as soon as either ran.
bool PoolDomainGroup::runqueue()
{
    if (_queue.run()) return true;
    return _group->runqueue();
}

namespace
{

/// One minute's worth of sending by every available MTA of the pool, never more than maxqueue.
unsigned long limit(const Capacity::Setting &setting, size_t mtas)
{
    // With maxqueue 1000 and 100 messages a minute, 3 MTAs give 300, while 20 MTAs give 2000 and
    // the limit stays 1000. Without an available MTA or without a rate, maxqueue applies alone.
    // The comparison is unsigned, so a negative product never replaces a maxqueue of zero or more.
    auto result = static_cast<int64_t>(setting.maxqueue.value());
    int64_t rate = setting.domain.maxmessages.value();
    if (mtas != 0 && rate != 0)
    {
        int64_t product = static_cast<int64_t>(mtas) * rate;
        if (static_cast<uint64_t>(product) < static_cast<uint64_t>(result)) result = product;
    }
    return static_cast<unsigned long>(result);
}

} // namespace

void PoolDomainGroup::update(const Pool *pool)
{
    // The limit depends on this pool's MTAs alone, so a change in another pool is ignored.
    if (pool != _pool) return;
    _queue.limit(limit(_capacity, _pool->mtas()));
}

// Builds the capacity in layers, each overriding the limits set before it: the global default,
// then the group's setting, merged with the pool's rule if there is one, then the rules for this
// pool and each alias. A null rule counts as none.
void PoolDomainGroup::refresh(const Capacity::Settings &settings)
{
    Capacity::Setting result;
    result.assign(settings.global, true);

    const Capacity::Setting &group = _group->setting();
    auto rule = settings.pools.find(_pool->id());
    if (rule != settings.pools.end() && rule->second != nullptr)
    {
        Capacity::Setting merged = both(*rule->second, group);
        result.assign(&merged, true);
    }
    else
        result.assign(&group, true);

    // a later alias wins where two set the same limit
    for (const auto &alias : _group->names())
    {
        auto found = settings.pooldomains.find(std::make_pair(_pool->id(), alias));
        if (found != settings.pooldomains.end()) result.assign(found->second, true);
    }

    if (same(result, _capacity)) return;

    // the workers of the pool's connections read these values while they change
    store(_capacity, result);

    _queue.limit(limit(_capacity, _pool->mtas()));
    // the pair's own monitors only
    if (Watchable::monitored(true)) Watchable::notify(Events::Capacity(this, settings, _capacity));
    // A higher limit may let waiting messages go, so the queue runs after its new limit is in
    // place.
    runqueue();
}

// The new pause set must be in place first, because pruning the tag holders, releasing the paused
// tags and pausing the queue all read it. A full pause drops what is in memory but keeps the
// parking; otherwise the queue runs again.
void PoolDomainGroup::refresh(const Local::Pauses &pauses)
{
    renew<PoolDomainWatchers>(_paused, Paused(pauses, static_cast<int>(_pool->id()), _group->names()), _context, this);
    prune(_parking, _paused);
    eachTag(_paused, [this](const Tag &tag) { release(tag); });
    // Only the pair's own pauses hold its queue: the pool's parking holds back what asks for a paused pool.
    bool all = _paused.paused();
    _queue.paused(all);
    if (all)
        release(false);
    else
        runqueue();
}

void PoolDomainGroup::refresh(const Local::Errors &errors)
{
    Errors current;
    for (const auto &alias : _group->names())
        errors.extract(static_cast<int>(_pool->id()), alias, &current);
    if (current == _errors) return;
    PoolDomainWatchers watchers(_context, this);
    // The differences are worked out against the old set, so this has to happen before the new one
    // is moved in.
    if (watchers.monitored(true)) _errors.changes(this, current, watchers);
    _errors = std::move(current);
}

// A full pause outranks tag pauses and uses the queue's own parking. Otherwise the first paused
// tag in the message's order decides: with tags "a" and "b" and a pause on "b", the message goes
// to the holder of "b". Null means the pair does not hold it.
RabbitMQ::Temporary *PoolDomainGroup::parking(const Tags &tags)
{
    if (_paused.paused()) return &_queue.parking();
    if (_paused.tagged().empty()) return nullptr;
    for (const auto &tag : tags)
        if (_paused.paused(tag)) return parking(tag);
    return nullptr;
}

RabbitMQ::Temporary *PoolDomainGroup::parking(const Tag &tag)
{
    // The lookup leaves an empty slot for a new tag, filled right below. Pool "default", group
    // "example" and tag "news" give "from:default to:example tag:news".
    auto &holder = _parking[tag];
    if (holder == nullptr)
    {
        const char *group = _group->name().utf8();
        holder = std::make_unique<RabbitMQ::Temporary>(
            _context->connection(), _pool->root()->handler(),
            "from:" + _pool->name() + " to:" + (group == nullptr ? "" : group) + " tag:" + std::string(tag.bytes()), 0);
    }
    return holder.get();
}

unsigned long PoolDomainGroup::parked(const std::function<void(const Tag &, unsigned long)> &callback) const
{
    // Messages parked by a full pause are not split by tag: they count in the total without
    // reaching the callback.
    return counts(_parking, callback, &RabbitMQ::Temporary::size) + static_cast<unsigned long>(_queue.parking().size());
}

unsigned long PoolDomainGroup::parked(const Tag &tag) const
{
    return counts(_parking, tag, &RabbitMQ::Temporary::size);
}

unsigned long PoolDomainGroup::inmemory(const std::function<void(const Tag &, unsigned long)> &callback) const
{
    // The callback goes to the holders and to the queue, so it may hear of one tag twice and has
    // to add the numbers up.
    return counts(_parking, callback, &RabbitMQ::Temporary::loaded) +
           static_cast<unsigned long>(_queue.inmemory(callback));
}

unsigned long PoolDomainGroup::inmemory(const Tag &tag) const
{
    return counts(_parking, tag, &RabbitMQ::Temporary::loaded) + static_cast<unsigned long>(_queue.inmemory(tag));
}

// Visits the existing pairs of the available MTAs without making new ones. Pairs of an unavailable
// MTA are not reached, so the `release` methods do not touch them either.
size_t PoolDomainGroup::mtadomaingroups(const std::function<void(MtaDomainGroup &)> &callback)
{
    size_t count = 0;
    _pool->mtas(
        [this, &callback, &count](Mta &mta)
        {
            MtaDomainGroup *pair = mta.domaingroup(_group, false);
            if (pair == nullptr) return;
            callback(*pair);
            ++count;
        });
    return count;
}

// With false the tag holders keep their messages; with true they are destroyed as well.
void PoolDomainGroup::release(bool all)
{
    mtadomaingroups([all](MtaDomainGroup &pair) { pair.release(all); });
    _queue.release(all);
    if (all) _parking.clear();
}

void PoolDomainGroup::release(const Tag &tag)
{
    mtadomaingroups([&tag](MtaDomainGroup &pair) { pair.release(tag); });
    _queue.release(tag);
}

// Tells whether the pair must be kept. The capacity is no reason, since the constructor works it
// out again. A group changed at second 1000 keeps its pair until 1060, provided it still has a
// domain.
bool PoolDomainGroup::used() const
{
    if (!_queue.empty()) return true;
    if (_queue.parking().used()) return true;
    for (const auto &[tag, holder] : _parking)
        if (holder->used()) return true;
    if (monitored(true)) return true;
    if (!_paused.untagged().empty() || !_paused.tagged().empty()) return true;
    if (!_errors.empty()) return true;
    // a group that has just gained a domain keeps its pairs while it has any
    return _context->loop()->now() - _group->changed() <= 60.0 && !_group->members().empty();
}

void PoolDomainGroup::transfer(DomainGroup *target)
{
    transfer(_pool->domaingroup(target));
}

// The second and the history flag are ignored, since both numbers are live.
void PoolDomainGroup::count(DomainCounters &counters, long, bool, const Tag *tag) const
{
    Totals totals;
    totals.parked += counters.parked(*this, tag);
    totals.queue += counters.inmemory(*this, tag);
    counters.addPool(_pool, _pool->id(), totals);
}

void PoolDomainGroup::transfer(PoolDomainGroup *other)
{
    // The queue moves before the release, so that its waiting messages go to the other pair
    // instead of being dropped here.
    _queue.transfer(other->_queue);
    Watchable::transfer(other);
    release(false);

    // the other pair's own holder of a tag stays; this one's hands its messages back
    if (!handover(_parking, other->_parking)) release(true);
}

// Only available MTAs are included, and their own pairs are left out.
void PoolDomainGroup::onConnected(Watcher *watcher)
{
    catchup(watcher, true);
    _group->catchup(watcher, true);
    _pool->mtas([watcher](Mta &mta) { mta.catchup(watcher, false); });
    _context->catchup(watcher);
    sendcapacity(watcher);
}

void PoolDomainGroup::onConnected(Watcher *watcher, const Tag &tag)
{
    catchup(watcher, tag, true);
    _group->catchup(watcher, tag, true);
    _pool->mtas([watcher, &tag](Mta &mta) { mta.catchup(watcher, tag, false); });
    _context->catchup(watcher, tag);
    // Capacity is not split by tag, so a monitor of one tag gets the full event.
    sendcapacity(watcher);
}

namespace
{

/// The pair's report: the MTAs' pairs with remote IPs before the MTAs.
void report(Events::Counters &event, const PoolDomainCounters &counters)
{
    event.extract_data(counters);
    event.extract_tags(counters);
    event.extract_ips(counters);
    event.extract_mtas(counters);
}

} // namespace

void PoolDomainGroup::identify(Events::Identity &identity) const
{
    identity.pool(pool()->id());
    identity.domain(domaingroup()->name());
}

void PoolDomainGroup::onOutdated(Watcher *watcher, long second, bool history)
{
    Events::Counters event(this);
    // The MTAs are walked afresh for each call; with history, the pair's live queue and parking
    // are left out.
    report(event, PoolDomainCounters(this, second, history));
    watcher->notify(event);
}

void PoolDomainGroup::onOutdated(Watcher *watcher, const Tag &tag, long second, bool history)
{
    Events::Counters event(this, tag);
    report(event, PoolDomainCounters(this, second, history, tag));
    watcher->notify(event);
}

void PoolDomainGroup::sendcapacity(Watcher *watcher) const
{
    // to the new monitor alone: the pair's other monitors learnt it when it changed
    if (const auto &capacities = _context->snapshot()->capacities())
        watcher->notify(Events::Capacity(this, *capacities, _capacity));
}

void PoolDomainGroup::catchup(Watcher *watcher, bool) const
{
    _paused.sendto<Events::Paused>(this, watcher);
    _errors.sendto(this, watcher);
}

void PoolDomainGroup::catchup(Watcher *watcher, const Tag &tag, bool) const
{
    _paused.sendto<Events::Paused>(this, watcher, tag);
    _errors.sendto(this, watcher, tag);
}

void PoolDomainGroup::onOverflow(Queue *)
{
    PoolDomainWatchers watchers(_context, this);
    if (watchers.monitored(true)) watchers.notify(Events::Overflown(this));
}

void PoolDomainGroup::onFlushed(Queue *)
{
    PoolDomainWatchers watchers(_context, this);
    if (watchers.monitored(true)) watchers.notify(Events::Flushed(this));
}

void PoolDomainGroup::onStopped(Queue *)
{
    // The group's queue gets its turn once nothing is left here, the same precedence as in
    // `runqueue`.
    if (_queue.empty()) _group->runqueue();
}

} // namespace Status
