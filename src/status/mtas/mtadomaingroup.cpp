#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/counterblocks.h"

#include "capacity/settings.h"
#include "database/snapshot.h"
#include "dns/resolver/ip.h"
#include "local/errors.h"
#include "local/pauses.h"
#include "rabbitmq/temporary.h"
#include "status/base/tags.h"
#include "status/counters/context.h"
#include "status/domains/domaingroup.h"
#include "status/domains/ip.h"
#include "status/domains/pairs.h"
#include "status/monitors/events.h"
#include "status/monitors/watchers.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtaevents.h"
#include "status/mtas/mtaip.h"
#include "status/mtas/mtawatchers.h"
#include "status/mtas/owner.h"
#include "status/queues/fracturedqueue.h"

#include <algorithm>
#include <limits>

namespace Status
{

namespace
{

constexpr int lowest = std::numeric_limits<int>::max();

/// A rule found through one alias replaces the kept one when it takes precedence: lower precedence, then lower id.
const Capacity::Stored *better(const Capacity::Stored *found, const Capacity::Stored *kept)
{
    if (found == nullptr) return kept;
    if (kept == nullptr) return found;
    if (found->precedence != kept->precedence) return found->precedence < kept->precedence ? found : kept;
    return found->id < kept->id ? found : kept;
}

template <typename Map, typename Key> const Capacity::Stored *lookup(const Map &map, const Key &key)
{
    auto found = map.find(key);
    return found == map.end() ? nullptr : found->second;
}

} // namespace

MtaDomainGroup::MtaDomainGroup(MtaRoot *root, Mta *mta, DomainGroup *group)
    : Watchable(root->context()->loop()), _root(root), _context(root->context()), _mta(mta), _group(group),
      _schedule(*_context->snapshot()->capacities(), this),
      _paused(*_context->snapshot()->pauses(), mta->address(), group->names()),
      _capacity(_context->snapshot()->capacities()->global), _queue(root->queueroot(), this, mta->address(), group, 0),
      _reduced(_context->loop()), _forcedErrors(_context->loop()), _forcedGreylisted(_context->loop()),
      _timer(nullptr, 0.0, 0.0, this)
{
    const auto &errors = _context->snapshot()->errors();
    if (errors != nullptr)
        for (const auto &alias : group->names())
            errors->extract(mta->address(), alias, &_errors);

    assign(*_context->snapshot()->capacities());
    group->add(this);

    const auto &connection = _capacity.connection;
    for (const auto &[priority, ip] : group->ips())
    {
        MtaIp *mtaip = mta->ip(ip);
        if (mtaip == nullptr) continue;
        mtaip->add(this);
        _ips.insert(priority, mtaip);
        if (priority < _priority && !mtaip->offline(connection)) _priority = priority;
    }
    _blocked = offline(true);
    _queue.paused(paused(true));

    if (!_paused.paused() && _paused.tagged().empty() && _errors.untagged().empty()) return;
    MtaDomainWatchers watchers(_context, this);
    if (!watchers.monitored(true)) return;
    _paused.sendto<Events::Paused>(this, &watchers);
    for (const Error *error : _errors.untagged())
        watchers.notify(Events::Blocked(this, *error));
    for (const auto &[tag, error] : _errors.tagged())
        watchers.notify(tag, Events::Blocked(this, tag, *error));
    if (_blocked) watchers.notify(Events::OfflineGroup(this));
}

MtaDomainGroup::~MtaDomainGroup()
{
    _group->remove(this);
    for (const auto &[priority, mtaip] : _ips)
        mtaip->groups().remove(this);
    if (_successor != nullptr) std::erase(_successor->_predecessors, this);
    for (MtaDomainGroup *predecessor : _predecessors)
        predecessor->_successor = nullptr;
    _timer.stop();
}

bool MtaDomainGroup::assign(const Capacity::Settings &settings)
{
    Capacity::Setting result(settings.global);

    uint64_t pool = _mta->mtapool()->id();
    const Capacity::Stored *poolrule = lookup(settings.pools, pool);
    const Capacity::Stored *iprule = lookup(settings.ips, from());
    Capacity::Setting local;
    local.assign(poolrule, true);
    local.assign(iprule, true);
    if (local.sources.empty())
        result.assign(&_group->setting(), true);
    else
    {
        // the local rules and the group's must both hold
        Capacity::Setting merged(local, _group->setting());
        result.assign(&merged, true);
    }

    // a schedule setting without a step holds only the built-in defaults, which would undo every layer below
    if (!_schedule.domain().sources.empty()) result.assign(&_schedule.domain(), true);

    const Capacity::Stored *pooldomain = nullptr;
    const Capacity::Stored *ipdomain = nullptr;
    for (const auto &alias : _group->names())
    {
        pooldomain = better(lookup(settings.pooldomains, std::make_pair(pool, alias)), pooldomain);
        ipdomain = better(lookup(settings.ipdomains, Capacity::IpDomain(from(), alias)), ipdomain);
    }
    result.assign(pooldomain, true);
    result.assign(ipdomain, true);

    if (!_schedule.localip().sources.empty()) result.assign(&_schedule.localip(), true);

    if (_reduced.active()) result.assign(settings.reduced.find(_reduced.id()), false);

    if (same(result, _capacity)) return false;

    // the workers of the pair's connections read these values while they change
    store(_capacity, result);

    long maxqueue = _capacity.maxqueue, maxmessages = _capacity.domain.maxmessages;
    _queue.limit(static_cast<unsigned long>(maxmessages != 0 && maxmessages < maxqueue ? maxmessages : maxqueue));
    return true;
}

void MtaDomainGroup::refresh(const Capacity::Settings &settings)
{
    _schedule.refresh(settings);
    if (!assign(settings)) return;
    reschedule();
    // the pair's own monitors only
    if (Watchable::monitored(true)) Watchable::notify(Events::Capacity(this, settings, _capacity, _reduced));
}

double MtaDomainGroup::lastConnect() const
{
    double latest = 0;
    for (const auto &[priority, mtaip] : _ips)
        latest = std::max(latest, mtaip->lastConnect());
    return latest;
}

double MtaDomainGroup::lastAttempt() const
{
    double latest = 0;
    for (const auto &[priority, mtaip] : _ips)
        latest = std::max(latest, mtaip->lastAttempt());
    return latest;
}

bool MtaDomainGroup::mayConnect() const
{
    double now = _context->loop()->now();
    uint64_t total = 0, connecting = 0;
    for (const auto &[priority, mtaip] : _ips)
    {
        const Pipes &pipes = mtaip->pipes();
        // a connection waits for its turn already
        if (pipes.scheduled(now) > 0) return false;
        total += pipes.sockets();
        connecting += pipes.connecting();
    }
    uint64_t maxconnections = static_cast<uint32_t>(_capacity.domain.maxconnections.value());
    if (maxconnections != 0 && total >= maxconnections) return false;
    uint64_t maxconnecting = static_cast<uint32_t>(_capacity.domain.maxconnecting.value());
    if (maxconnecting != 0) return connecting < maxconnecting;
    return true;
}

namespace
{

/// A count summed over the pair's remote IPs.
template <typename Count> uint64_t sum(const IpMap<MtaIp *> &ips, Count count)
{
    uint64_t total = 0;
    for (const auto &[priority, mtaip] : ips)
        total += count(*mtaip);
    return total;
}

} // namespace

uint64_t MtaDomainGroup::bytes() const
{
    return sum(_ips, [](const MtaIp &mtaip) { return mtaip.bytes().all().value(); });
}

uint64_t MtaDomainGroup::attempts() const
{
    return sum(_ips, [](const MtaIp &mtaip) { return mtaip.attempts().all().value(); });
}

uint64_t MtaDomainGroup::connections() const
{
    return sum(_ips, [](const MtaIp &mtaip) { return mtaip.pipes().connections(); });
}

uint64_t MtaDomainGroup::connecting() const
{
    return sum(_ips, [](const MtaIp &mtaip) { return mtaip.pipes().connecting(); });
}

uint64_t MtaDomainGroup::idle() const
{
    return sum(_ips, [](const MtaIp &mtaip) { return mtaip.pipes().idle(); });
}

int MtaDomainGroup::priority(const MtaIp *mtaip) const
{
    for (const auto &[priority, member] : _ips)
        if (member == mtaip) return priority;
    return lowest;
}

bool MtaDomainGroup::offline(bool recompute) const
{
    if (!recompute) return _blocked;
    const auto &connection = _capacity.connection;
    return std::all_of(_ips.begin(), _ips.end(),
                       [&connection](const auto &entry) { return entry.second->offline(connection); });
}

bool MtaDomainGroup::active(const Norvander::Dns::IpAddress &address)
{
    const auto &connection = _capacity.connection;
    int level = 0;
    size_t found = 0;
    for (const auto &[priority, mtaip] : _ips)
    {
        // only the best level with a usable remote IP counts
        if (found > 0 && priority != level) return false;
        if (mtaip->offline(connection)) continue;
        if (mtaip->to() == address) return true;
        level = priority;
        ++found;
    }
    return false;
}

void MtaDomainGroup::blocked(const MtaIp *mtaip)
{
    if (priority(mtaip) == _priority)
    {
        const auto &connection = _capacity.connection;
        _priority = lowest;
        for (const auto &[priority, member] : _ips)
            if (!member->offline(connection))
            {
                _priority = priority;
                break;
            }
    }
    if (!offline(true)) return;
    // told again at every failure that finds all remote IPs offline
    _blocked = true;
    MtaDomainWatchers watchers(_context, this);
    if (watchers.monitored(true)) watchers.notify(Events::OfflineGroup(this));
}

void MtaDomainGroup::unblocked(const MtaIp *mtaip)
{
    _priority = std::min(_priority, priority(mtaip));
    if (!_blocked) return;
    _blocked = false;
    MtaDomainWatchers watchers(_context, this);
    if (watchers.monitored(true)) watchers.notify(Events::OnlineGroup(this));
}

bool MtaDomainGroup::add(const Email::Deliverable &deliverable)
{
    _queue.append(deliverable);
    return runqueue();
}

bool MtaDomainGroup::runqueue()
{
    if (_queue.run()) return true;
    return _mta->mtapool()->runqueue(_group);
}

bool MtaDomainGroup::reschedule()
{
    for (const auto &[priority, mtaip] : _ips)
        mtaip->abort();
    return runqueue();
}

void MtaDomainGroup::release(bool all)
{
    for (const auto &[priority, mtaip] : _ips)
        mtaip->release(_group);
    _queue.release(all);
    if (all) _parking.clear();
}

void MtaDomainGroup::release(const Tag &tag)
{
    _queue.release(tag);
    for (const auto &[priority, mtaip] : _ips)
        mtaip->release(tag, _group);
}

void MtaDomainGroup::transfer(DomainGroup *target)
{
    transfer(_mta->domaingroup(target, true));
}

void MtaDomainGroup::count(DomainCounters &counters, long second, bool history, const Tag *tag) const
{
    Totals totals = block(counters, *this, second, history, tag);
    for (const auto &[weight, mtaip] : _ips)
    {
        Totals record = block(counters, *mtaip, second, history, tag);
        counters.addIp(mtaip->ip(), record);
        totals += record;
    }
    counters.addSender(_mta->address(), _mta->pool(), _mta->mtapool()->id(), totals);
}

void MtaDomainGroup::transfer(MtaDomainGroup *target)
{
    _queue.transfer(target->_queue);
    Watchable::transfer(target);
    release(false);
    if (_reduced.active())
    {
        target->install(Reduced(_reduced));
        // the target's capacity was made without the reduction: its lowered limits hold there from now on
        if (const auto &settings = _context->snapshot()->capacities(); settings != nullptr) target->assign(*settings);
    }
    if (target != this) succeed(target);

    // the target's own holder of a tag stays; this one's hands its messages back
    if (!handover(_parking, target->_parking)) release(true);
}

void MtaDomainGroup::succeed(MtaDomainGroup *target)
{
    if (_successor != nullptr) std::erase(_successor->_predecessors, this);
    _successor = target;
    target->_predecessors.push_back(this);
    // a chain of replacements ends at the last pair; a group that comes back ends its own
    for (MtaDomainGroup *predecessor : _predecessors)
    {
        if (predecessor == target)
        {
            predecessor->_successor = nullptr;
            continue;
        }
        predecessor->_successor = target;
        target->_predecessors.push_back(predecessor);
    }
    _predecessors.clear();
}

bool MtaDomainGroup::used() const
{
    if (_live > 0) return true;
    if (_reduced.active()) return true;
    if (!_queue.empty() || _queue.parking().used()) return true;
    for (const auto &[tag, holder] : _parking)
        if (holder->used()) return true;
    if (monitored(true)) return true;
    if (_paused.paused() || !_paused.tagged().empty() || !_errors.untagged().empty()) return true;
    if (!_group->queue().empty(from())) return true;

    // a group that has just gained a domain keeps its pairs while it has any
    if (_context->loop()->now() - _group->changed() <= 60.0) return !_group->members().empty();

    const auto &connection = _capacity.connection;
    for (const auto &[priority, mtaip] : _ips)
    {
        const Pipes &pipes = mtaip->pipes();
        if (pipes.queue() > 0 || pipes.connections() > 0) return true;
        if (mtaip->attempts().all().value() != 0) return true;
        if (mtaip->offline(connection)) return true;
    }
    return false;
}

void MtaDomainGroup::onOverflow(Queue *)
{
    MtaDomainWatchers watchers(_context, this);
    if (watchers.monitored(true)) watchers.notify(Events::Overflown(this));
}

void MtaDomainGroup::onFlushed(Queue *)
{
    MtaDomainWatchers watchers(_context, this);
    if (watchers.monitored(true)) watchers.notify(Events::Flushed(this));
}

void MtaDomainGroup::onStopped(Queue *)
{
    if (_queue.empty()) _mta->mtapool()->runqueue(_group);
}

const Norvander::Dns::IpAddress &MtaDomainGroup::from() const
{
    return _mta->address();
}

const Norvander::Dns::Hostname &MtaDomainGroup::name() const
{
    return _group->name();
}

const std::set<Norvander::Dns::Hostname> &MtaDomainGroup::names() const
{
    return _group->names();
}

Pool *MtaDomainGroup::pool() const
{
    return _mta->pool();
}

PoolDomainGroup *MtaDomainGroup::pooldomaingroup() const
{
    return _mta->mtapool()->domaingroup(_group);
}

void MtaDomainGroup::refresh(const Local::Pauses &pauses)
{
    renew<MtaDomainWatchers>(_paused, Paused(pauses, from(), names()), _context, this);
    // a holder that goes hands its parked messages back through the root
    for (auto entry = _parking.begin(); entry != _parking.end();)
        entry = paused(entry->first, true) ? std::next(entry) : _parking.erase(entry);
    eachTag(_paused, [this](const Tag &tag) { release(tag); });
    bool all = paused(true);
    _queue.paused(all);
    if (all)
        release(false);
    else
        runqueue();
}

void MtaDomainGroup::refresh(const Local::Errors &errors)
{
    Errors current;
    for (const auto &alias : names())
        errors.extract(from(), alias, &current);
    if (current == _errors) return;
    MtaDomainWatchers watchers(_context, this);
    if (watchers.monitored(true)) _errors.changes(this, current, watchers);
    _errors = std::move(current);
}

template <typename Test> bool MtaDomainGroup::everyone(Test test) const
{
    // only the remote IPs that would be used now count; without any the parents hold nothing back
    bool any = false;
    for (const auto &[priority, mtaip] : _ips)
    {
        if (priority != _priority) continue;
        if (!test(*mtaip)) return false;
        any = true;
    }
    return any;
}

bool MtaDomainGroup::paused(bool parents) const
{
    if (_reduced.paused() || _paused.paused()) return true;
    return parents && everyone([](const MtaIp &mtaip) { return mtaip.paused(false); });
}

bool MtaDomainGroup::paused(const Tag &tag, bool parents) const
{
    if (_paused.paused(tag)) return true;
    return parents && everyone([&tag](const MtaIp &mtaip) { return mtaip.paused(tag, false); });
}

RabbitMQ::Temporary *MtaDomainGroup::parking(const Tags &tags)
{
    if (paused(true)) return &_queue.parking();
    if (_paused.tagged().empty()) return nullptr;
    for (const auto &tag : tags)
        if (paused(tag, true)) return parking(tag);
    return nullptr;
}

RabbitMQ::Temporary *MtaDomainGroup::parking(const Tag &tag)
{
    auto found = _parking.find(tag);
    if (found != _parking.end()) return found->second.get();
    const char *group = name().utf8();
    std::string named = "from:" + std::string(DNS::Printable(from())) + " to:" + (group == nullptr ? "" : group) +
                        " tag:" + std::string(tag.bytes());
    auto holder = std::make_unique<RabbitMQ::Temporary>(_context->connection(), _root->handler(), std::move(named), 0);
    return _parking.emplace(tag, std::move(holder)).first->second.get();
}

unsigned long MtaDomainGroup::parked() const
{
    return parked([](const Tag &, unsigned long) {});
}

unsigned long MtaDomainGroup::parked(const std::function<void(const Tag &, unsigned long)> &callback) const
{
    return counts(_parking, callback, &RabbitMQ::Temporary::size) + _queue.parking().size();
}

unsigned long MtaDomainGroup::parked(const Tag &tag) const
{
    return counts(_parking, tag, &RabbitMQ::Temporary::size);
}

unsigned long MtaDomainGroup::inmemory() const
{
    return _queue.size() + counts(
                               _parking, [](const Tag &, unsigned long) {}, &RabbitMQ::Temporary::loaded);
}

unsigned long MtaDomainGroup::inmemory(const std::function<void(const Tag &, unsigned long)> &callback) const
{
    unsigned long taken = counts(_parking, callback, &RabbitMQ::Temporary::loaded);
    return taken + _queue.inmemory(callback);
}

unsigned long MtaDomainGroup::inmemory(const Tag &tag) const
{
    return counts(_parking, tag, &RabbitMQ::Temporary::loaded) + _queue.inmemory(tag);
}

void MtaDomainGroups::remove(MtaDomainGroup *pair)
{
    PairLoops<MtaDomainGroup>::remove(_pairs, pair);
}

void MtaDomainGroups::notify(const Events::Message &message) const
{
    PairLoops<MtaDomainGroup>::notify(_pairs, message);
}

void MtaDomainGroups::notify(const Tag &tag, const Events::Message &message) const
{
    PairLoops<MtaDomainGroup>::notify(_pairs, tag, message);
}

bool MtaDomainGroups::monitored(bool tagged) const
{
    return PairLoops<MtaDomainGroup>::monitored(_pairs, tagged);
}

void MtaDomainGroups::blocked(const MtaIp *mtaip) const
{
    for (auto *pair : _pairs)
        pair->blocked(mtaip);
}

void MtaDomainGroups::unblocked(const MtaIp *mtaip) const
{
    for (auto *pair : _pairs)
        pair->unblocked(mtaip);
}

void MtaDomainGroup::announce(Watcher *watcher, const Tag *tag) const
{
    // each remote IP by priority, followed by its own state before the next one
    for (const auto &[priority, mtaip] : _ips)
    {
        watcher->notify(Events::Ip(mtaip, _group->expire(mtaip->ip()), priority));
        if (tag != nullptr)
        {
            mtaip->catchup(watcher, *tag);
            mtaip->ip()->catchup(watcher, *tag);
        }
        else
        {
            mtaip->catchup(watcher);
            mtaip->ip()->catchup(watcher);
        }
    }
    if (_ips.empty()) watcher->notify(Events::Issue(this, "noip"));
    if (const auto &capacities = _context->snapshot()->capacities())
        watcher->notify(Events::Capacity(this, *capacities, _capacity, _reduced));
}

void MtaDomainGroup::onConnected(Watcher *watcher)
{
    announce(watcher, nullptr);
    catchup(watcher, true);
    _group->catchup(watcher, true);
    _mta->catchup(watcher, false);
    _context->catchup(watcher);
}

void MtaDomainGroup::onConnected(Watcher *watcher, const Tag &tag)
{
    announce(watcher, &tag);
    catchup(watcher, tag, true);
    _group->catchup(watcher, tag, true);
    _mta->catchup(watcher, tag, false);
    _context->catchup(watcher, tag);
}

void MtaDomainGroup::identify(Events::Identity &identity) const
{
    identity.mta(from());
    identity.domain(name());
}

void MtaDomainGroup::onOutdated(Watcher *watcher, long second, bool history)
{
    Events::Counters event(this);
    event.extract(MtaDomainCounters(this, second, history));
    watcher->notify(event);
}

void MtaDomainGroup::onOutdated(Watcher *watcher, const Tag &tag, long second, bool history)
{
    Events::Counters event(this, tag);
    event.extract(MtaDomainCounters(this, second, history, tag));
    watcher->notify(event);
}

void MtaDomainGroup::catchup(Watcher *watcher, bool parts) const
{
    if (_reduced.active()) watcher->notify(Events::Reduced(this, _reduced));
    _paused.sendto<Events::Paused>(this, watcher);
    _errors.sendto(this, watcher);
    if (_blocked) watcher->notify(Events::OfflineGroup(this));
    if (!parts) return;
    for (const auto &[priority, mtaip] : _ips)
        mtaip->catchup(watcher);
}

void MtaDomainGroup::catchup(Watcher *watcher, const Tag &tag, bool parts) const
{
    if (_reduced.active()) watcher->notify(Events::Reduced(this, _reduced));
    _paused.sendto<Events::Paused>(this, watcher, tag);
    _errors.sendto(this, watcher, tag);
    if (_blocked) watcher->notify(Events::OfflineGroup(this));
    if (!parts) return;
    for (const auto &[priority, mtaip] : _ips)
        mtaip->catchup(watcher, tag);
}

} // namespace Status
