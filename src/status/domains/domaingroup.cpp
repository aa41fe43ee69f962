/*
 * Carries messages for a destination that several names can share, and keeps its settings in step
 * with those names. A message enters through `add`, is stopped or validated, and ends in an MTA
 * pair, a pool pair or the group's own queue; `requeue` is the way back. The `refresh` overloads
 * recompute a setting from `_names` and pass it on to the pairs, so a change of names is followed
 * by a refresh for that name. `split` and `transfer` hand members and messages to another group.
 * The watcher methods and event classes at the end report this state as JSON.
 */
#include "status/domains/domaingroup.h"

#include "capacity/json.h"
#include "capacity/settings.h"
#include "capacity/stored.h"
#include "database/snapshot.h"
#include "dns/resolver/ip.h"
#include "email/handler.h"
#include "email/message.h"
#include "local/errors.h"
#include "local/pauses.h"
#include "responses/pattern.h"
#include "responses/settings.h"
#include "result/error.h"
#include "status/base/deliverable.h"
#include "status/base/tags.h"
#include "status/counters/context.h"
#include "status/domains/domain.h"
#include "status/domains/ip.h"
#include "status/domains/ips.h"
#include "status/domains/pairs.h"
#include "status/monitors/events.h"
#include "status/queues/validator.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <strings.h>

namespace Status
{

namespace
{

// A name without an ASCII form counts as blank, just like an empty one. Callers test this before
// `strcasecmp`, which must not get a null pointer.
bool blank(const Norvander::Dns::Hostname &name)
{
    return name.ascii() == nullptr || *name.ascii() == '\0';
}

// Two blank names are not the same, so a rule or pause row without a domain never counts as naming
// a group whose name is blank.
bool same(const Norvander::Dns::Hostname &a, const Norvander::Dns::Hostname &b)
{
    return !blank(a) && !blank(b) && strcasecmp(a.ascii(), b.ascii()) == 0;
}

/// Whether a capacity rule names the domain, in any of the collections that make domains named.
bool mentions(const Capacity::Settings &settings, const Norvander::Dns::Hostname &name)
{
    // Only the plain domain rules are keyed by the name alone. The other two collections have it
    // as the second half of their key, so they are scanned.
    if (settings.domains.count(name) > 0) return true;
    for (const auto &[key, stored] : settings.ipdomains)
        if (same(key.second, name)) return true;
    for (const auto &[key, stored] : settings.pooldomains)
        if (same(key.second, name)) return true;
    return false;
}

/// Whether a pause row, this server's or the cluster's, targets the name.
bool mentions(const Local::Pauses &pauses, const Norvander::Dns::Hostname &name)
{
    auto targets = [&name](const Local::Pause &pause) { return same(pause.target().hostname, name); };
    return std::any_of(pauses.serverPauses().begin(), pauses.serverPauses().end(), targets) ||
           std::any_of(pauses.clusterPauses().begin(), pauses.clusterPauses().end(), targets);
}

bool mentions(const Responses::Settings &settings, const Norvander::Dns::Hostname &name)
{
    return std::any_of(settings.patterns().begin(), settings.patterns().end(),
                       [&name](const auto &pattern) { return same(pattern->domain(), name); });
}

} // namespace

DomainGroup::DomainGroup(DomainRoot *root, const Norvander::Dns::Hostname &name,
                         const Identifier::ExpirableDomain &identity, Owner *owner)
    : Watchable(root->context()->loop()), _root(root), _context(root->context()), _owner(owner), _identity(identity),
      _changed(_context->loop()->now()), _names{name}, _queue(root, this, 0), _patterns(_context, this),
      _paused(*_context->snapshot()->pauses(), nullptr, _names), _noips(_context->loop()), _notsecure(_context->loop()),
      _nobody(_context->loop()), _expired(_context->loop()), _timer(nullptr, 1.0, 0, this)
{
    if (const auto &errors = _context->snapshot()->errors(); errors != nullptr) errors->extract(name, &_errors);
    initialize();
}

// A failed resolution has no owner and no addresses. `initialize` therefore registers no remote
// IPs, `enqueue` keeps every message in the group's own queue, and `split` never moves members
// into such a group.
DomainGroup::DomainGroup(DomainRoot *root, const Norvander::Dns::Hostname &name, const Norvander::Dns::Error &error)
    : Watchable(root->context()->loop()), _root(root), _context(root->context()), _owner(nullptr),
      _changed(_context->loop()->now()), _error(error), _names{name}, _queue(root, this, 0), _patterns(_context, this),
      _paused(*_context->snapshot()->pauses(), nullptr, _names), _noips(_context->loop()), _notsecure(_context->loop()),
      _nobody(_context->loop()), _expired(_context->loop()), _timer(nullptr, 1.0, 0, this)
{
    if (const auto &errors = _context->snapshot()->errors(); errors != nullptr) errors->extract(name, &_errors);
    initialize();
}

void DomainGroup::initialize()
{
    // The addresses are registered before the last step, because `paused(true)` also looks at the
    // pauses of the remote IPs.
    for (const auto &address : _identity.ips)
    {
        Ip *ip = _root->ips().get(address.address);
        ip->add(this);
        _ips.insert(address.preference, ip);
    }
    if (const auto &capacities = _context->snapshot()->capacities(); capacities != nullptr) refresh(*capacities);
    _queue.paused(paused(true));
}

DomainGroup::~DomainGroup()
{
    // Undoes the `add` of `initialize`, so that no remote IP, which other groups may share, keeps
    // a pointer to this group.
    for (const auto &[weight, ip] : _ips)
        ip->remove(this);
    _timer.stop();
}

bool DomainGroup::update(const Identifier::ExpirableDomain &identity)
{
    double now = _context->loop()->now();
    // The merge comes first and the expiry is then asked of the merged set; when the merge returns
    // false the expiry is not looked at. Both use the same `now`, so an address cannot pass one
    // test and fail the other through the clock.
    return _identity.ips.update(identity.ips, now) && _identity.ips.expire() >= now;
}

bool DomainGroup::supports(unsigned long version) const
{
    for (const auto &[weight, ip] : _ips)
        if (ip->address().version() == version) return true;
    return false;
}

// Gives 0 for a remote IP that is not among the group's addresses.
double DomainGroup::expire(const Ip *ip) const
{
    for (const auto &address : _identity.ips)
        if (address.address == ip->address()) return address.expire;
    return 0;
}

void DomainGroup::add(const Email::Deliverable &deliverable, Intake stage)
{
    const auto &message = deliverable.message();
    Result::Internal code = Result::Internal::Expired;
    // Both limits are inclusive. A message whose `consumed` equals its deadline goes on, and with
    // an attempt limit of 3 attempt 3 goes on while attempt 4 is stopped; a limit of 0 stops
    // nothing. The attempts are only looked at when the deadline has not passed, so a message
    // beyond both ends with `Expired`.
    bool stopped = message->consumed > message->deadline;
    if (!stopped)
    {
        auto limit = static_cast<uint64_t>(message->attemptlimit());
        stopped = limit != 0 && limit < static_cast<uint64_t>(message->results.attempt());
        code = Result::Internal::AttemptsExhausted;
    }
    if (stopped) return stop(deliverable, code);
    if (message->validated()) return validated(deliverable, stage);
    // the sending MTA is found here on the main loop, for the worker must not walk the sending MTAs; the validator
    // belongs to the worker from here, and gives the message back through `validated`
    message->jobs().onJob(new Validator(this, deliverable, _root->info(*message), stage));
}

void DomainGroup::expire(const Email::Deliverable &deliverable)
{
    stop(deliverable, Result::Internal::Expired);
}

// Ends a message without trying it. The `expired` counter rises for both codes, so exhausted
// attempts are counted there too; only the result tells them apart. The message is republished
// when `append` returns 0.
void DomainGroup::stop(const Email::Deliverable &deliverable, Result::Internal code)
{
    const auto &message = deliverable.message();
    _expired.increment(Tags(deliverable.tags()), 1);
    Result::Untried untried(Result::State::Process, code, _context->loop()->now(), true);
    if (message->append(_root->info(*message), untried) == 0) message->republish();
}

void DomainGroup::validated(const Email::Deliverable &deliverable, Intake stage)
{
    switch (stage)
    {
    case Intake::Route:
        return _root->route(this, deliverable.message());
    case Intake::Queue:
        return enqueue(deliverable);
    }
}

void DomainGroup::unvalidated(const Email::Deliverable &deliverable)
{
    _nobody.increment(Tags(deliverable.tags()), 1);
}

// Picks the narrowest queue that fits. One allowed address means that MTA's pair, and no address
// but a pool means the pool's pair. Two or more addresses go to the group's own queue, even when
// the message has a pool as well, and so does everything when there are no remote IPs. Only that
// last road starts the queue here.
void DomainGroup::enqueue(const Email::Deliverable &deliverable)
{
    const auto &message = deliverable.message();
    const Email::Ips &allowed = message->ips;
    if (!_ips.empty() && allowed.size() == 1)
    {
        // the root's checks just made sure that an MTA has the address; one that went since waits with the others
        if (SendingPair *pair = _root->mtapair(*allowed.set().begin(), this); pair != nullptr)
        {
            pair->add(deliverable);
            return;
        }
    }
    else if (!_ips.empty() && allowed.empty() && message->pool() != nullptr)
    {
        if (GroupPair *pair = _root->poolpair(message->pool(), this); pair != nullptr)
        {
            pair->add(deliverable);
            return;
        }
    }
    _queue.append(deliverable);
    runqueue();
}

// Messages that come back go to the front, ahead of those that have not been tried. With `process`
// set the message is first offered to the queue for immediate handling and the parking checks are
// skipped.
void DomainGroup::requeue(const Email::Deliverable &deliverable, bool process)
{
    // with all delivery held the message is parked by the root when it is taken in again
    if (_context->paused().paused()) return;
    if (process)
    {
        if (!_queue.process(deliverable)) _queue.prepend(deliverable);
        return;
    }
    const auto &message = deliverable.message();
    Tags tags(deliverable.tags());
    // The root's holder is asked first, so a pause at the root decides the parking place even when
    // the group is paused too.
    RabbitMQ::Temporary *holder = _root->parking(tags);
    if (holder == nullptr) holder = parking(tags);
    if (holder != nullptr) return message->park(holder);
    const Email::Ips &allowed = message->ips;
    if (allowed.size() == 1)
    {
        if (SendingPair *pair = _root->mtapair(*allowed.set().begin(), this); pair != nullptr)
            pair->queue().prepend(deliverable);
        return;
    }
    if (allowed.empty() && message->pool() != nullptr)
    {
        // a pool that went since is the routing decision's case, in the fractured queue
        if (GroupPair *pair = _root->poolpair(message->pool(), this); pair != nullptr)
        {
            pair->queue().prepend(deliverable);
            return;
        }
    }
    _queue.prepend(deliverable);
}

bool DomainGroup::runqueue()
{
    return _queue.run();
}

void DomainGroup::onExpired()
{
    _queue.run();
}

// The timer has no repeat, so it fires once and keeps going only because each run of the queue
// that stops with messages in memory arms it again. Stopping it first gives a full second from the
// latest stop. With nothing in memory it is left alone.
void DomainGroup::onStopped(FracturedQueue *)
{
    if (_queue.inmemory() == 0) return;
    _timer.stop();
    _timer.set(1.0, 0);
    _timer.start(_context->loop()->loop());
}

void DomainGroup::onOverflow(FracturedQueue *)
{
    DomainWatchers watchers(_root, this);
    if (watchers.monitored(true)) watchers.notify(Events::Overflown(this));
}

void DomainGroup::onFlushed(FracturedQueue *)
{
    DomainWatchers watchers(_root, this);
    if (watchers.monitored(true)) watchers.notify(Events::Flushed(this));
}

Ip *DomainGroup::remote(const Norvander::Dns::IpAddress &address) const
{
    for (const auto &[priority, ip] : _ips)
        if (ip->address() == address) return ip;
    return nullptr;
}

// Members come before the remaining names, and a named member before the others. The result refers
// to a name held by a member, by `_names` or by the static empty one, so copy it if it must
// survive a change of members.
const Norvander::Dns::Hostname &DomainGroup::name() const
{
    static const Norvander::Dns::Hostname empty;
    // a name that a setting names is the one the operator knows the destination by
    for (const auto *domain : _domains)
        if (domain->named() && !blank(domain->name())) return domain->name();
    for (const auto *domain : _domains)
        if (!blank(domain->name())) return domain->name();
    for (const auto &alias : _names)
        if (!blank(alias)) return alias;
    return empty;
}

// The flag belongs to a member, not to the name, so a name in `_names` that no member carries any
// more gives false. When two members share a name, the first one decides.
bool DomainGroup::smarthost(const Norvander::Dns::Hostname &name) const
{
    for (const auto *domain : _domains)
        if (!blank(domain->name()) && !blank(name) && strcasecmp(domain->name().ascii(), name.ascii()) == 0)
            return domain->smarthost();
    return false;
}

size_t DomainGroup::domains(const std::function<void(const Domain *domain)> &callback) const
{
    for (const auto *domain : _domains)
        callback(domain);
    return _domains.size();
}

void DomainGroup::refresh(const Responses::Settings &settings)
{
    _patterns.refresh(settings);
}

void DomainGroup::add(SendingPair *pair)
{
    _mtas.add(pair);
    // The queue limit depends on the number of MTA pairs, so it is recomputed after each addition
    // and removal. Pool pairs do not count in it, which is why their overloads leave it alone.
    limit();
}

void DomainGroup::remove(SendingPair *pair)
{
    _mtas.remove(pair);
    limit();
}

void DomainGroup::add(GroupPair *pair)
{
    _pools.add(pair);
}

void DomainGroup::remove(GroupPair *pair)
{
    _pools.remove(pair);
}

// The MTA pairs can only lower the limit. With a maxqueue of 1000 and 200 messages per pair, three
// pairs give 600, while six would give 1200 and so leave 1000. Without pairs, or with a per-pair
// value of 0, maxqueue alone applies.
void DomainGroup::limit()
{
    auto maximum = static_cast<unsigned long>(_setting.maxqueue.value());
    auto messages = static_cast<unsigned long>(_setting.domain.maxmessages.value());
    if (messages != 0 && !_mtas.empty()) maximum = std::min(maximum, _mtas.size() * messages);
    _queue.limit(maximum);
}

void DomainGroup::refresh(const Capacity::Settings &settings)
{
    const Capacity::Stored *best = nullptr;
    for (const auto &alias : _names)
    {
        auto found = settings.domains.find(alias);
        if (found == settings.domains.end() || found->second == nullptr) continue;
        const Capacity::Stored *rule = found->second;
        // The lowest precedence wins and the lowest id breaks a tie, so the order of the names
        // does not matter. Of the rules (precedence 5, id 9), (5, id 4) and (7, id 1), the one
        // with id 4 is taken.
        if (best == nullptr || rule->precedence < best->precedence ||
            (rule->precedence == best->precedence && rule->id < best->id))
            best = rule;
    }
    Capacity::Setting setting(settings.global);
    setting.assign(best, true);

    // The comparison needs the old values, so it comes before `store`. The steps after `store`
    // read `_setting` and so need the new ones.
    if (!same(setting, _setting) && Watchable::monitored(true))
        Watchable::notify(Events::Capacity(this, settings, setting));
    // the workers of the group's connections read these values while they change
    store(_setting, setting);
    limit();
    _retryBindErrors = _setting.connection.flags.value({Capacity::Flags::RETRY_BIND_ERRORS}) > 0;
    _mtas.refresh(settings);
    _pools.refresh(settings);
}

// The order matters: `_paused` is renewed first because every later test reads it. Tag holders
// whose tag is no longer paused are then dropped, and messages of the tags still paused are
// released from the queues. The pairs follow, and last the group as a whole.
void DomainGroup::refresh(const Local::Pauses &pauses)
{
    renew<DomainWatchers>(_paused, Paused(pauses, nullptr, _names), _root, this);
    for (auto entry = _parking.begin(); entry != _parking.end();)
        entry = paused(entry->first, true) ? std::next(entry) : _parking.erase(entry);
    for (const auto &[tag, pause] : _paused.tagged())
        release(tag);
    _mtas.refresh(pauses);
    _pools.refresh(pauses);
    bool all = paused(true);
    _queue.paused(all);
    // With false the tag holders stay, since their tags may still be paused.
    if (all) release(false);
}

void DomainGroup::refresh(const Local::Errors &errors)
{
    // The forced errors of all names are gathered in a fresh set, so an error that came only from
    // a removed name disappears. The differences are reported before the swap, while both sets are
    // at hand. The queue runs at the end whether or not anything changed.
    Errors current;
    for (const auto &name : _names)
        errors.extract(name, &current);
    if (!(current == _errors))
    {
        DomainWatchers watchers(_root, this);
        if (watchers.monitored(true)) _errors.changes(this, current, watchers);
        std::swap(_errors, current);
    }
    _mtas.refresh(errors);
    _pools.refresh(errors);
    runqueue();
}

// Tells whether every remote IP at the lowest priority of the MTA pairs passes the test. With
// weights 10, 10 and 20 and a lowest of 10, both at 10 must pass and the one at 20 is ignored.
// When no IP has that weight the answer is false, so a group without addresses does not count as
// paused through them.
bool DomainGroup::remote(const std::function<bool(const Ip *ip)> &test) const
{
    int lowest = _mtas.priority();
    bool any = false;
    for (const auto &[weight, ip] : _ips)
    {
        if (weight != lowest) continue;
        if (!test(ip)) return false;
        any = true;
    }
    return any;
}

bool DomainGroup::paused(bool remote) const
{
    if (_paused.paused()) return true;
    if (!remote) return false;
    return this->remote([](const Ip *ip) { return ip->paused().paused(); });
}

bool DomainGroup::paused(const Tag &tag, bool remote) const
{
    if (_paused.paused(tag)) return true;
    if (!remote) return false;
    return this->remote([&tag](const Ip *ip) { return ip->paused().paused(tag); });
}

// A pause of the whole group goes before tag pauses and uses the main queue's own holder.
// Otherwise the first paused tag of the message decides, so a message with two paused tags is
// parked in one place only.
RabbitMQ::Temporary *DomainGroup::parking(const Tags &tags)
{
    if (paused(true)) return &_queue.mainQueue().parking();
    if (_paused.tagged().empty()) return nullptr;
    for (const auto &tag : tags)
        if (paused(tag, true)) return parking(tag);
    return nullptr;
}

// The holder is made at the first use and then kept by tag. Its name is built from the group's
// name at that moment, such as "to:example.com tag:news", and stays the same when the group later
// goes by another name.
RabbitMQ::Temporary *DomainGroup::parking(const Tag &tag)
{
    auto found = _parking.find(tag);
    if (found != _parking.end()) return found->second.get();
    const char *display = name().utf8();
    std::string named = "to:" + std::string(display == nullptr ? "" : display) + " tag:" + std::string(tag.bytes());
    auto holder = std::make_unique<RabbitMQ::Temporary>(_context->connection(), _root->handler(), std::move(named), 0);
    return _parking.emplace(tag, std::move(holder)).first->second.get();
}

// The callback gets the tag holders only, while the result also includes the main queue's parking
// place. With 3 and 4 messages under two tags and 5 in the main one, it is called with 3 and 4 and
// the result is 12.
size_t DomainGroup::parked(const std::function<void(const Tag &tag, unsigned long count)> &callback) const
{
    size_t total = 0;
    for (const auto &[tag, holder] : _parking)
    {
        auto count = holder->size();
        callback(tag, count);
        total += count;
    }
    return total + _queue.mainQueue().parking().size();
}

size_t DomainGroup::parked(const Tag &tag) const
{
    auto found = _parking.find(tag);
    return found == _parking.end() ? 0 : found->second->size();
}

void DomainGroup::release(bool all)
{
    _queue.release(all);
    // Remote IPs can be shared between groups, so the group passes itself along to have only its
    // own messages released there.
    for (const auto &[weight, ip] : _ips)
        for (IpPair *mtaip : ip->mtaips())
            mtaip->release(this);
    if (all) _parking.clear();
}

void DomainGroup::release(const Tag &tag)
{
    _queue.release(tag);
    for (const auto &[weight, ip] : _ips)
        for (IpPair *mtaip : ip->mtaips())
            mtaip->release(tag, this);
}

// True keeps the group. The validating count matters because a `Validator` on a worker holds a
// pointer to the group until it gives its message back; messages, holders, pairs, watchers, pauses
// and members hold it in the same way.
bool DomainGroup::used() const
{
    if (_spies.load() > 0 || _validating > 0 || !_domains.empty()) return true;
    const Queue &main = _queue.mainQueue();
    if (!main.empty() || main.parking().used()) return true;
    if (!_mtas.empty() || !_pools.empty() || Watchable::monitored(true)) return true;
    if (_paused.paused() || !_paused.tagged().empty() || !_errors.untagged().empty()) return true;
    for (const auto &[tag, holder] : _parking)
        if (holder->used()) return true;
    // a group that several names reached may soon be reached again by them
    return _names.size() > 1 && _context->loop()->now() - _changed < 300;
}

void DomainGroup::add(Domain *domain)
{
    // The member is listed before its name is added, because `DomainWatchers` stays silent for a
    // group without members and the refresh for the new name may have something to report.
    _domains.push_back(domain);
    _changed = _context->loop()->now();
    add(domain->name(), domain->smarthost());
}

// The last member to leave takes the group's held messages with it. With `keep` the name stays in
// `_names`, so its settings still apply and the group can be held for its other names, but a group
// without addresses forgets it regardless. The refresh comes last, so that the rules of a name
// that is gone stop counting.
void DomainGroup::remove(Domain *domain, bool keep)
{
    std::erase(_domains, domain);
    if (_domains.empty()) release(true);
    Norvander::Dns::Hostname name = domain->name();
    if (!keep || _ips.empty()) remove(name);
    refresh(name);
}

void DomainGroup::add(const Norvander::Dns::Hostname &name, bool smarthost)
{
    // A name that the group already has changes nothing, so neither the settings nor the watchers
    // are troubled when a second member brings it.
    if (!_names.insert(name).second) return;
    refresh(name);
    if (Watchable::monitored(true) || _mtas.monitored(true))
    {
        Events::Alias alias(this, name, smarthost);
        Watchable::notify(alias);
        _mtas.notify(alias);
        _pools.notify(alias);
    }
}

void DomainGroup::remove(const Norvander::Dns::Hostname &name)
{
    // The name is erased before the event is made, because the event takes its "to" from `name()`,
    // which could otherwise still find this one in `_names`.
    _names.erase(name);
    Events::Unalias unalias(this, name);
    Watchable::notify(unalias);
    _mtas.notify(unalias);
    _pools.notify(unalias);
}

// Re-applies only the settings that mention the name, as the others give the same outcome with or
// without it. Rules for a name combined with an IP or a pool count as well, since the capacity
// refresh also reaches the pairs.
void DomainGroup::refresh(const Norvander::Dns::Hostname &name)
{
    const auto &snapshot = _context->snapshot();
    if (snapshot->capacities() != nullptr && mentions(*snapshot->capacities(), name)) refresh(*snapshot->capacities());
    if (snapshot->pauses() != nullptr && mentions(*snapshot->pauses(), name)) refresh(*snapshot->pauses());
    if (snapshot->errors() != nullptr && snapshot->errors()->contains(name)) refresh(*snapshot->errors());
    if (snapshot->responses() != nullptr && mentions(*snapshot->responses(), name)) refresh(*snapshot->responses());
}

// Moves the members that the other group's owner assigns to it; a group without owner takes none.
void DomainGroup::split(DomainGroup *other)
{
    Owner *owner = other->owner();
    if (owner == nullptr) return;
    // those that stay first, so that the ones that move form the tail
    auto first = std::stable_partition(_domains.begin(), _domains.end(),
                                       [owner, other](const Domain *domain) { return !owner->belongs(other, domain); });
    if (first == _domains.end()) return;
    // The queue, watchers and parking go along only when every member moves. If even one stays,
    // they remain with this group.
    if (first == _domains.begin()) transfer(other);
    std::vector<Domain *> moving(first, _domains.end());
    // The moving members are copied out and taken off the list before the first `install`, so this
    // group no longer counts them as its own while they join the other.
    _domains.erase(first, _domains.end());
    for (Domain *domain : moving)
        domain->install(other);
}

void DomainGroup::transfer(DomainGroup *other)
{
    _queue.transfer(other->_queue);
    Watchable::transfer(other);
    _mtas.transfer(other);
    _pools.transfer(other);
    if (handover(_parking, other->_parking)) return;
    // Reached only when `handover` returns false for the tag holders; whatever this group still
    // holds is then released.
    release(true);
}

void DomainWatchers::notify(const Events::Message &message) const
{
    _root->context()->watchable().notify(message);
    _group->Watchable::notify(message);
    _root->senders().notify(message);
    _group->ips().notify(message);
    for (const SendingPair *pair : _group->mtas().pairs())
    {
        pair->watchable().notify(message);
        pair->ips().notify(message);
    }
}

void DomainWatchers::notify(const Tag &tag, const Events::Message &message) const
{
    _root->context()->watchable().notify(tag, message);
    _group->Watchable::notify(tag, message);
    _root->senders().notify(tag, message);
    _group->ips().notify(tag, message);
    for (const SendingPair *pair : _group->mtas().pairs())
    {
        pair->watchable().notify(tag, message);
        pair->ips().notify(tag, message);
    }
}

// Asks the same places that `notify` writes to, so callers can skip building an event that nobody
// would get. A watcher place added to one must be added to the other. The check of the monitor
// count is a shortcut for the tagged question only, and a group without members answers false.
bool DomainWatchers::monitored(bool tagged) const
{
    if (tagged && _root->context()->monitors() == 0) return false;
    if (_group->members().empty()) return false;
    if (_root->context()->watchable().monitored(tagged) || _group->Watchable::monitored(tagged)) return true;
    if (_root->senders().monitored(tagged) || _group->ips().monitored(tagged)) return true;
    return std::any_of(_group->mtas().pairs().begin(), _group->mtas().pairs().end(),
                       [tagged](const SendingPair *pair)
                       { return pair->watchable().monitored(tagged) || pair->ips().monitored(tagged); });
}

// Replays the current state to one new watcher, which missed the events that led to it. Messages
// in RabbitMQ stand for an earlier overflow, so that event is sent again. Without members nothing
// is told, as with live events.
void DomainGroup::catchup(const Watcher *watcher, bool aliases) const
{
    if (_domains.empty()) return;
    if (aliases)
        for (const auto &name : _names)
            watcher->notify(Events::Alias(this, name, smarthost(name)));
    _paused.sendto<Events::Paused>(this, watcher);
    _errors.sendto(this, watcher);
    if (_queue.inrabbit() > 0) watcher->notify(Events::Overflown(this));
}

void DomainGroup::catchup(const Watcher *watcher, const Tag &tag, bool aliases) const
{
    if (_domains.empty()) return;
    if (aliases)
        for (const auto &name : _names)
            watcher->notify(Events::Alias(this, name, smarthost(name)));
    _paused.sendto<Events::Paused>(this, watcher, tag);
    _errors.sendto(this, watcher, tag);
    if (_queue.inrabbit() > 0) watcher->notify(Events::Overflown(this));
}

void DomainGroup::announce(Watcher *watcher, const Tag *tag) const
{
    for (const auto &[weight, ip] : _ips)
    {
        for (const auto &address : _identity.ips)
            if (address.address == ip->address() && address.preference == weight)
            {
                watcher->notify(Events::Ip(address));
                break;
            }
        if (tag != nullptr)
            ip->catchup(watcher, *tag);
        else
            ip->catchup(watcher);
    }
    if (_ips.empty()) watcher->notify(Events::Issue(this, "noip"));
    if (_owner != nullptr) _owner->catchup(watcher, const_cast<DomainGroup *>(this));
    if (const auto &capacities = _context->snapshot()->capacities())
        watcher->notify(Events::Capacity(this, *capacities, _setting));
}

// The group's addresses and settings are told first, then its own pauses and errors, and after
// these the state of the root and of the pairs.
void DomainGroup::onConnected(Watcher *watcher)
{
    announce(watcher, nullptr);
    catchup(watcher, true);
    _context->catchup(watcher);
    _mtas.catchup(watcher, true);
    _pools.catchup(watcher, true);
}

void DomainGroup::onConnected(Watcher *watcher, const Tag &tag)
{
    announce(watcher, &tag);
    catchup(watcher, tag, true);
    _context->catchup(watcher, tag);
    _mtas.catchup(watcher, tag, true);
    _pools.catchup(watcher, tag, true);
}

void DomainGroup::identify(Events::Identity &identity) const
{
    identity.domain(name());
}

void DomainGroup::onOutdated(Watcher *watcher, long second, bool history)
{
    // The counters are gathered anew for each request, so the event shows the queue sizes of this
    // moment.
    Events::Counters event(this);
    event.extract(DomainCounters(this, second, history));
    watcher->notify(event);
}

void DomainGroup::onOutdated(Watcher *watcher, const Tag &tag, long second, bool history)
{
    Events::Counters event(this, tag);
    event.extract(DomainCounters(this, second, history, tag));
    watcher->notify(event);
}

} // namespace Status

namespace Events
{

DomainGroupMessage::DomainGroupMessage(const char *name, const Status::DomainGroup *group) : Message(name)
{
    const char *display = group->name().utf8();
    // A group without a usable name gives JSON null rather than an empty text. "to" and "domain"
    // carry the same value.
    Norvander::JSON::Value text = display == nullptr ? Norvander::JSON::Value() : Norvander::JSON::Value(display);
    _json.set("to", text);
    _json.set("domain", text);
}

DomainGroupMessage::~DomainGroupMessage() = default;

Alias::Alias(const Status::DomainGroup *group, const Norvander::Dns::Hostname &alias, bool smarthost)
    : DomainGroupMessage("alias", group)
{
    _json.set("alias", alias.utf8() == nullptr ? Norvander::JSON::Value() : Norvander::JSON::Value(alias.utf8()));
    _json.set("smarthost", Norvander::JSON::Value(smarthost));
}

Alias::~Alias() = default;

Unalias::Unalias(const Status::DomainGroup *group, const Norvander::Dns::Hostname &alias)
    : DomainGroupMessage("unalias", group)
{
    _json.set("alias", alias.utf8() == nullptr ? Norvander::JSON::Value() : Norvander::JSON::Value(alias.utf8()));
}

Unalias::~Unalias() = default;

Ip::Ip(const Identifier::ExpirableIp &ip) : Message("ip")
{
    Norvander::JSON::Value address(static_cast<const char *>(DNS::Printable(ip.address)));
    _json.set("to", address);
    _json.set("ip", address);
    _json.set("expire", Norvander::JSON::Value(ip.expire));
    _json.set("weight", Norvander::JSON::Value(static_cast<int64_t>(ip.preference)));
    _json.set("ttl", Norvander::JSON::Value(static_cast<int64_t>(ip.ttl)));
}

// The form for one MTA and IP combination: the subject fills in its own fields through `identify`,
// and there is no "ttl", unlike in the form made from a resolved address.
Ip::Ip(const Status::Subject *mtaip, double expire, int weight) : Message("ip")
{
    identify(_json, mtaip);
    _json.set("expire", Norvander::JSON::Value(expire));
    _json.set("weight", Norvander::JSON::Value(static_cast<int64_t>(weight)));
}

Ip::~Ip() = default;

} // namespace Events
