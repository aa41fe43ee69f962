#pragma once
/*
 * Domain groups: the recipient domains that share their receiving mail servers
 * (the same MX or address set, one configured MX-pattern or IP-range group, or
 * one failed resolution). Every outgoing message passes through its domain's
 * group on the main loop, which checks its expiry and attempt limit, has it
 * validated on a worker and routes it to a sending-MTA pair, a pool pair or the
 * group's own fractured queue. The group also holds what applies to its domains
 * together: capacity, pauses, forced errors, parking, counters, response rules
 * and its remote IPs by weight. Groups are owned by the registry (`DomainGroups`)
 * and never move; everything runs on the main loop, except the count of spies,
 * which the web console changes atomically, and `patterns().match`.
 */
#include "capacity/setting.h"
#include "dns/error.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "identifier/expirabledomain.h"
#include "result/internal.h"
#include "status/base/message.h"
#include "status/counters/taggedcounter.h"
#include "status/counters/watchable.h"
#include "status/domains/ip.h"
#include "status/domains/ipmap.h"
#include "status/domains/owner.h"
#include "status/domains/pairs.h"
#include "status/domains/patterns.h"
#include "status/monitors/counters.h"
#include "status/monitors/subject.h"
#include "status/queues/errors.h"
#include "status/queues/fracturedqueue.h"
#include "status/queues/intake.h"
#include "status/queues/owner.h"
#include "status/queues/paused.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace Capacity
{
class Settings;
}

namespace Email
{
class Deliverable;
}

namespace Identifier
{
class ExpirableDomain;
class ExpirableIp;
} // namespace Identifier

namespace Local
{
class Errors;
class Paused;
class Pauses;
} // namespace Local

namespace RabbitMQ
{
class Temporary;
}

namespace Responses
{
class Settings;
}

namespace Status
{

class Context;
class Domain;
class Ip;
class Mta;
class MtaDomainGroup;
class MtaIp;
class Pool;
class PoolDomainGroup;
class Tags;

/**
 * The pairs of one kind (`SendingPair` or `GroupPair`) with a domain group, in the order they registered: the group
 * passes its settings, merges, alias events and catch-ups on through it. Owns nothing. Main loop only.
 */
template <typename Pair> class GroupPairs : public ExtWatcher
{
public:
    GroupPairs() = default;
    GroupPairs(const GroupPairs &) = delete;
    GroupPairs &operator=(const GroupPairs &) = delete;
    ~GroupPairs() override = default;

    void notify(const Events::Message &message) const override
    {
        for (const Pair *pair : _pairs)
            pair->watchable().notify(message);
    }
    void notify(const Tag &tag, const Events::Message &message) const override
    {
        for (const Pair *pair : _pairs)
            pair->watchable().notify(tag, message);
    }
    bool monitored(bool tagged) const override
    {
        return std::any_of(_pairs.begin(), _pairs.end(),
                           [tagged](const Pair *pair) { return pair->watchable().monitored(tagged); });
    }

    void add(Pair *pair) { _pairs.push_back(pair); }
    void remove(Pair *pair) { std::erase(_pairs, pair); }

    template <typename Settings> void refresh(const Settings &settings) const
    {
        for (Pair *pair : _pairs)
            pair->refresh(settings);
    }
    /// Every pair hands over to its owner's pair for `target`, made when missing.
    void transfer(DomainGroup *target)
    {
        // a copy: the targets register with their groups while this list is walked
        for (Pair *pair : std::vector<Pair *>(_pairs))
            pair->transfer(target);
    }
    /// Every pair's catch-up with the same arguments (a watcher, maybe a tag, the flag).
    template <typename... Arguments> void catchup(const Arguments &...arguments) const
    {
        for (const Pair *pair : _pairs)
            pair->catchup(arguments...);
    }
    /// The lowest priority of the pairs; the largest int when empty. Sending pairs only.
    int priority() const
    {
        int best = INT_MAX;
        for (const Pair *pair : _pairs)
            best = std::min(best, pair->priority());
        return best;
    }

    const std::vector<Pair *> &pairs() const { return _pairs; }
    bool empty() const { return _pairs.empty(); }
    size_t size() const { return _pairs.size(); }

private:
    std::vector<Pair *> _pairs;
};

/**
 * A set of recipient domains served alike, and the state they share. Made by the registry: a resolved group
 * through the matcher that owns it, or the per-name group of a failed resolution (no owner, no remote IPs). A
 * domain joins through `Domain::install`. Console monitors subscribe to it as a `Watchable`.
 */
class DomainGroup : public Watchable,
                    public FracturedQueue::Handler,
                    public ValidatorOwner,
                    private Norvander::Event::TimerHandler,
                    public Subject
{
public:
    /// The matcher that made a resolved group, as the group reaches it.
    class Owner
    {
    public:
        /// Whether the domain belongs in the given group of this owner.
        virtual bool belongs(DomainGroup *group, const Domain *domain) const = 0;
        /// What the owner knows about the group, for a new monitor; nothing by default.
        virtual void catchup(const Watcher *watcher, DomainGroup *group) const
        {
            (void)watcher;
            (void)group;
        }

    protected:
        ~Owner() = default;
    };

    /// A resolved group: copies the identity, takes the name as its first alias and registers its remote IPs.
    DomainGroup(DomainRoot *root, const Norvander::Dns::Hostname &name, const Identifier::ExpirableDomain &identity,
                Owner *owner);
    /// The group of a failed resolution of `name`: no owner, an empty identity, no remote IPs.
    DomainGroup(DomainRoot *root, const Norvander::Dns::Hostname &name, const Norvander::Dns::Error &error);
    DomainGroup(const DomainGroup &) = delete;
    DomainGroup &operator=(const DomainGroup &) = delete;

    /// By its display name.
    void identify(Events::Identity &identity) const override;

    void onConnected(Watcher *watcher) override;
    void onConnected(Watcher *watcher, const Tag &tag) override;
    void onOutdated(Watcher *watcher, long second, bool history) override;
    void onOutdated(Watcher *watcher, const Tag &tag, long second, bool history) override;
    /// The retry timer: runs the fractured queue.
    void onExpired() override;
    using Norvander::Event::TimerHandler::onExpired;
    void onOverflow(FracturedQueue *queue) override;
    void onFlushed(FracturedQueue *queue) override;
    /// Restarts the 1-second retry timer while messages are held in memory.
    void onStopped(FracturedQueue *queue) override;
    /// Every remote IP forgets the group.
    ~DomainGroup() override;

    /// Whether the identity's addresses fit the group's (they are then merged) and none of the group's expired.
    bool update(const Identifier::ExpirableDomain &identity);
    /**
     * The display name: the first member domain with a name that a setting names, else the first member with a
     * name, else the first non-empty alias, else an empty name.
     */
    const Norvander::Dns::Hostname &name() const override;
    /// The smarthost flag of the first member domain of that name; false when none.
    bool smarthost(const Norvander::Dns::Hostname &name) const;
    /// Whether a remote IP of the group has the IP version (4 or 6).
    bool supports(unsigned long version) const;
    /// The expiry of the IP in the group's address set; 0 when the set does not hold it.
    double expire(const Ip *ip) const;
    /// Calls the function for each member domain, in joining order; returns their number.
    size_t domains(const std::function<void(const Domain *domain)> &callback) const;

    void add(Domain *domain);
    /// With `keep` (the domain is destroyed) a resolved group keeps the domain's name as an alias.
    void remove(Domain *domain, bool keep);
    void add(const Norvander::Dns::Hostname &name, bool smarthost);
    void remove(const Norvander::Dns::Hostname &name);
    /// Moves the members that belong to `other` there (with queues and monitors when all of them do).
    void split(DomainGroup *other);
    void transfer(DomainGroup *other);

    /// A message enters at a stage of its intake; one not validated yet goes to a `Validator` first.
    void add(const Email::Deliverable &deliverable, Intake stage);
    /// A validated message goes on: at `Route` to the root's routing checks, at `Queue` to `enqueue`.
    void validated(const Email::Deliverable &deliverable, Intake stage) override;
    /// A message whose validation failed or was put off counts in the nobody counter.
    void unvalidated(const Email::Deliverable &deliverable) override;
    /// A message past the routing checks joins its MTA's pair, its pool's pair or the fractured queue.
    void enqueue(const Email::Deliverable &deliverable);
    /// A message that a connection or a pair gave back; `process`: offer it to a connection at once.
    void requeue(const Email::Deliverable &deliverable, bool process);
    /// Runs the fractured queue; returns whether processing is pending.
    bool runqueue();

    /// The pairs register themselves when made and unregister when destroyed: a sending MTA's, a pool's.
    void add(SendingPair *pair);
    void remove(SendingPair *pair);
    void add(GroupPair *pair);
    /// Erases every entry of the pair.
    void remove(GroupPair *pair);

    void refresh(const Capacity::Settings &settings);
    void refresh(const Local::Pauses &pauses);
    void refresh(const Local::Errors &errors);
    void refresh(const Responses::Settings &settings);

    /// Whether all messages are paused; with `remote`, also when every remote IP at the lowest pair priority is.
    bool paused(bool remote) const;
    bool paused(const Tag &tag, bool remote) const;
    /// The parking queue that a message with these tags must go to, or null. Owned by the group.
    RabbitMQ::Temporary *parking(const Tags &tags);
    /// The tag's parking queue, made on demand. Owned by the group.
    RabbitMQ::Temporary *parking(const Tag &tag);
    /// Calls back each tag's parked count; returns their sum plus the untagged parking queue's size.
    size_t parked(const std::function<void(const Tag &tag, unsigned long count)> &callback) const;
    size_t parked(const Tag &tag) const;

    /// Drops the messages held in memory; with `all` also the parking queues.
    void release(bool all);
    void release(const Tag &tag);
    /// Whether the registry's cleanup must keep the group.
    bool used() const;

    /// The aliases (when `aliases`), pauses, forced errors and overflow state, to one monitor; nothing without domains.
    void catchup(const Watcher *watcher, bool aliases) const;
    /// The same with the untagged items and those of the tag.
    void catchup(const Watcher *watcher, const Tag &tag, bool aliases) const;

    /// Null for the group of a failed resolution.
    Owner *owner() const { return _owner; }
    const Identifier::ExpirableDomain &identity() const { return _identity; }
    /// The effective capacity of the group.
    const Capacity::Setting &setting() const { return _setting; }
    /// When a domain last joined, or the group was made (event-loop time).
    double changed() const { return _changed; }
    /// The resolution error of a failed group, `NoError` for a resolved one.
    Norvander::Dns::Error error() const { return _error; }
    /// The remote IPs by weight; fixed after construction.
    const IpMap<Ip *> &ips() const { return _ips; }
    /// Looked up among the group's own remote IPs, not the root's, which would make one.
    Ip *remote(const Norvander::Dns::IpAddress &address) const override;
    void expire(const Email::Deliverable &deliverable) override;
    const std::vector<Domain *> &members() const { return _domains; }
    /// Ordered without regard to case by the ASCII form.
    const std::set<Norvander::Dns::Hostname> &names() const { return _names; }
    FracturedQueue &queue() { return _queue; }
    const FracturedQueue &queue() const { return _queue; }
    bool retryBindErrors() const { return _retryBindErrors; }
    GroupPairs<SendingPair> &mtas() { return _mtas; }
    const GroupPairs<SendingPair> &mtas() const { return _mtas; }
    GroupPairs<GroupPair> &pools() { return _pools; }
    const GroupPairs<GroupPair> &pools() const { return _pools; }
    /// Any thread may match against the patterns.
    const Patterns &patterns() const { return _patterns; }
    const Paused &pauses() const { return _paused; }
    const Errors &errors() const { return _errors; }
    /// The registry's save takes the hit counts.
    Errors &errors() { return _errors; }
    /// Raised by the routing decision, the validator and the expiry check.
    TaggedCounter<60> &noips() { return _noips; }
    TaggedCounter<60> &notsecure() { return _notsecure; }
    TaggedCounter<60> &nobody() { return _nobody; }
    TaggedCounter<60> &expired() { return _expired; }
    const TaggedCounter<60> &noips() const { return _noips; }
    const TaggedCounter<60> &notsecure() const { return _notsecure; }
    const TaggedCounter<60> &nobody() const { return _nobody; }
    const TaggedCounter<60> &expired() const { return _expired; }

    /// The web console attaches and detaches its live-traffic spies from its own thread.
    void attachSpy() { _spies.fetch_add(1); }
    void detachSpy() { _spies.fetch_sub(1); }
    /// Messages of the group being loaded and validated on a worker (the validator's life).
    void startValidation() override { ++_validating; }
    void endValidation() override { --_validating; }
    uint64_t validating() const { return _validating; }

private:
    /// Registers the remote IPs, applies the capacity and pauses the queue when the group is paused.
    void initialize();
    /// The fractured queue's limit from the setting and the number of MTA pairs.
    void limit();
    /// The message fails before any attempt, for `code`: it came too late, or used up its attempts.
    void stop(const Email::Deliverable &deliverable, Result::Internal code);
    /// Re-applies every setting that names the name (capacity, pauses, forced errors, response rules).
    void refresh(const Norvander::Dns::Hostname &name);
    /// The first part of a new monitor's catch-up: the remote IPs (or the "noip" issue), the owner's part and the
    /// capacity; the tagged catch-ups of the IPs with `tag`.
    void announce(Watcher *watcher, const Tag *tag) const;
    /// Whether every remote IP at the lowest priority of the MTA pairs passes the test; false when none is there.
    bool remote(const std::function<bool(const Ip *ip)> &test) const;

    DomainRoot *_root;
    Context *_context;
    Owner *_owner;
    Identifier::ExpirableDomain _identity;
    Capacity::Setting _setting;
    double _changed;
    Norvander::Dns::Error _error = Norvander::Dns::Error::NoError;
    IpMap<Ip *> _ips;
    std::vector<Domain *> _domains;
    std::set<Norvander::Dns::Hostname> _names;
    FracturedQueue _queue;
    bool _retryBindErrors = false;
    TagParking _parking;
    GroupPairs<GroupPair> _pools;
    GroupPairs<SendingPair> _mtas;
    Patterns _patterns;
    Paused _paused;
    Errors _errors;
    TaggedCounter<60> _noips;
    TaggedCounter<60> _notsecure;
    TaggedCounter<60> _nobody;
    TaggedCounter<60> _expired;
    std::atomic<uint64_t> _spies{0};
    uint64_t _validating = 0;
    Norvander::Event::TimerWatcher _timer;
};

/**
 * Everybody who may want an event about one domain group: the root's monitors, the group's own, those of every
 * sending MTA, of each remote IP of the group and of each MTA pair with its MTA x IP objects, in that order. A
 * small value made on the stack wherever a group reaches its watchers.
 */
class DomainWatchers : public ExtWatcher
{
public:
    DomainWatchers(DomainRoot *root, DomainGroup *group) : _root(root), _group(group) {}
    ~DomainWatchers() override = default;

    void notify(const Events::Message &message) const override;
    void notify(const Tag &tag, const Events::Message &message) const override;
    /// False without an open monitor anywhere (when `tagged`) and for a group without domains.
    bool monitored(bool tagged) const override;

private:
    DomainRoot *_root;
    DomainGroup *_group;
};

/**
 * The counters of one domain group for one second: its own rings, its MTA pairs with their MTA x IP objects and
 * its pool pairs, also split by pool, sending MTA and remote IP. `history` (a replayed second) leaves out the live
 * figures.
 */
class DomainCounters : public Counters
{
public:
    DomainCounters(DomainGroup *group, long second, bool history);
    /// The counts of one tag only, without a split by tag.
    DomainCounters(DomainGroup *group, long second, bool history, const Tag &tag);
    ~DomainCounters() override;

    /// Keyed by the pool's numeric id.
    void pools(const Visitor &visitor) const override;
    /// Keyed by the MTA's local address as text, one entry per MTA pair in registration order.
    void mtas(const Visitor &visitor) const override;
    /// Keyed by the remote address as text.
    void ips(const Visitor &visitor) const override;

    /// What the pairs add (`GroupPair::count`): a sending MTA's totals under its address and its pool (null for
    /// none, listed as `id`), a pool pair's totals, a remote IP's share of its sending MTA's.
    void addSender(const Norvander::Dns::IpAddress &mta, const Pool *pool, uint64_t id, const Totals &totals);
    void addPool(const Pool *pool, uint64_t id, const Totals &totals);
    void addIp(const Ip *ip, const Totals &totals) { _ips[ip] += totals; }

private:
    void walk(DomainGroup *group, long second, bool history, const Tag *tag);

    PoolTotals _pools;
    std::vector<std::pair<Norvander::Dns::IpAddress, Totals>> _mtas;
    std::map<const Ip *, Totals> _ips;
};

} // namespace Status

namespace Events
{

/// An event about a domain group: "event", then "to" and "domain", both the group's display name.
class DomainGroupMessage : public Message
{
public:
    DomainGroupMessage(const char *name, const Status::DomainGroup *group);
    ~DomainGroupMessage() override;
};

/// "alias": a name joined the group.
class Alias : public DomainGroupMessage
{
public:
    Alias(const Status::DomainGroup *group, const Norvander::Dns::Hostname &alias, bool smarthost);
    ~Alias() override;
};

/// "unalias": a name left the group.
class Unalias : public DomainGroupMessage
{
public:
    Unalias(const Status::DomainGroup *group, const Norvander::Dns::Hostname &alias);
    ~Unalias() override;
};

/// "ip": one remote IP of a group as a new monitor learns it: "to" and "ip" (the address as text), "expire",
/// "weight" (its MX preference) and "ttl", from the group's identity. Not built on the group's name.
class Ip : public Message
{
public:
    explicit Ip(const Identifier::ExpirableIp &ip);
    /// The form of a sending MTA's pair with a group: the identity of its pair with the remote IP, "expire" (when
    /// the group lets go of the address, 0 once it no longer lists it) and "weight" (the priority the pair holds
    /// it under).
    Ip(const Status::Subject *mtaip, double expire, int weight);
    ~Ip() override;
};

} // namespace Events
