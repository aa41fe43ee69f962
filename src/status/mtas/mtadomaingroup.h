#pragma once
#include "capacity/setting.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "status/counters/taggedcounter.h"
#include "status/counters/watchable.h"
#include "status/domains/ipmap.h"
#include "status/domains/owner.h"
#include "status/monitors/counters.h"
#include "status/monitors/subject.h"
#include "status/mtas/reduced.h"
#include "status/mtas/schedule.h"
#include "status/mtas/sender.h"
#include "status/pipes/owner.h"
#include "status/queues/errors.h"
#include "status/queues/paused.h"
#include "status/queues/queue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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

namespace Local
{
class Errors;
class Pauses;
} // namespace Local

namespace Norvander::Dns
{
class Hostname;
class IpAddress;
} // namespace Norvander::Dns

namespace Norvander::JSON
{
class Value;
}

namespace RabbitMQ
{
class Temporary;
}

namespace Status
{

class Context;
class DomainGroup;
class Mta;
class MtaIp;
class MtaRoot;
class Pool;
class PoolDomainGroup;
class Tag;
class Tags;

/**
 * One sending MTA towards one destination domain group: the queue of the
 * messages that name exactly this MTA's address, the effective capacity of
 * the pair (settings, warm-up schedule and flood reduction laid over each
 * other), the pair's remote IPs by priority, whether it is offline, and its
 * pauses, forced errors, parking and monitor feed. Made on first use by
 * `Mta::domaingroup` and owned by the MTA; it registers with its domain group
 * and with the pairs of its remote IPs. The workers of its connections read
 * its capacity live, so it outlives every pipe made for it. Main loop only.
 */
class MtaDomainGroup : public Watchable,
                       public Sender,
                       public PipePair,
                       public SendingPair,
                       private Norvander::Event::TimerHandler,
                       private Queue::Handler,
                       public Subject
{
public:
    MtaDomainGroup(MtaRoot *root, Mta *mta, DomainGroup *group);
    MtaDomainGroup(const MtaDomainGroup &) = delete;
    MtaDomainGroup &operator=(const MtaDomainGroup &) = delete;

    /// By its MTA's address and the group's display name.
    void identify(Events::Identity &identity) const override;
    /// Unregisters from the domain group and from the pairs with remote IPs.
    ~MtaDomainGroup() override;

    void onConnected(Watcher *watcher) override;
    void onConnected(Watcher *watcher, const Tag &tag) override;
    void onOutdated(Watcher *watcher, long second, bool history) override;
    void onOutdated(Watcher *watcher, const Tag &tag, long second, bool history) override;

private:
    /// The flood reduction's timer.
    void onExpired() override;
    void onStopped(Queue *queue) override;
    void onOverflow(Queue *queue) override;
    void onFlushed(Queue *queue) override;
    using Norvander::Event::TimerHandler::onExpired;

public:
    const Capacity::Setting &capacity() const override { return _capacity; }
    /// Whether the group's own limits allow one more connection now.
    bool mayConnect() const override;
    double lastConnect() const override;
    double lastAttempt() const override;
    /// Bytes sent over the pair's remote IPs in the last 60 seconds.
    uint64_t bytes() const override;

    /// Computes the effective capacity; true when it changed.
    bool assign(const Capacity::Settings &settings);
    /// Schedule and capacity again; on a change the waiting connections restart and a capacity event goes out.
    void refresh(const Capacity::Settings &settings) override;
    void refresh(const Local::Pauses &pauses) override;
    void refresh(const Local::Errors &errors) override;

    /// Sums over the pairs with remote IPs.
    uint64_t attempts() const;
    uint64_t connections() const;
    uint64_t connecting() const;
    uint64_t idle() const;
    /// The lowest priority among the remote IPs that were online when last computed; the largest int when none.
    int priority() const override { return _priority; }
    /// The key under which the pair with that remote IP is held; the largest int when absent.
    int priority(const MtaIp *mtaip) const;
    /// With `recompute`: every pair with a remote IP is offline under this pair's settings (true without any);
    /// otherwise the stored flag.
    bool offline(bool recompute) const;
    bool warning() const { return offline(false); }
    /// Whether a connection from that address may be opened towards this group now.
    bool active(const Norvander::Dns::IpAddress &address);
    /// A pair with a remote IP went offline or came back.
    void blocked(const MtaIp *mtaip);
    void unblocked(const MtaIp *mtaip);

    /// Queues the message (or parks it), then runs the queue.
    bool add(const Email::Deliverable &deliverable) override;
    /// Runs the queue; with nothing to do there, the pool's queue for the group.
    bool runqueue();
    /// Closes the connections still connecting, then runs the queue.
    bool reschedule();
    void release(bool all);
    void release(const Tag &tag);
    /// The group was merged: hands queue, parking, reduction and monitors to the MTA's pair for the new group.
    void transfer(MtaDomainGroup *target);
    /// The same towards the MTA's pair for `target`, made when missing.
    void transfer(DomainGroup *target) override;
    bool used() const;

    /// A connection matched the flood response `id`; the reduction goes to the pair that took over when this
    /// pair's group was replaced and lost its domains.
    void reduce(uint32_t id, int code, const Norvander::JSON::Value &text) override;
    /// Messages delivered over one of the pair's remote IPs.
    void delivered(uint64_t count);
    /// Ends a reduction at once.
    void revive();
    void install(Reduced &&reduced);
    bool timeout(double seconds);

    /// Whether the pair's pauses hold all messages, or the tag; with `parents` also those above.
    bool paused(bool parents) const;
    bool paused(const Tag &tag, bool parents) const;
    /// The parking queue for a message with these tags, or null when it may go on.
    RabbitMQ::Temporary *parking(const Tags &tags);
    /// That tag's parking queue, made when missing.
    RabbitMQ::Temporary *parking(const Tag &tag);
    unsigned long parked() const;
    unsigned long parked(const std::function<void(const Tag &, unsigned long)> &callback) const;
    unsigned long parked(const Tag &tag) const;
    unsigned long inmemory() const;
    unsigned long inmemory(const std::function<void(const Tag &, unsigned long)> &callback) const;
    unsigned long inmemory(const Tag &tag) const;

    /// The pair's own state; with `parts` also that of its pairs with remote IPs.
    void catchup(Watcher *watcher, bool parts) const override;
    void catchup(Watcher *watcher, const Tag &tag, bool parts) const override;
    /// Its totals with those of its remote IPs' pairs, to the group's report, under its MTA and pool.
    void count(DomainCounters &counters, long second, bool history, const Tag *tag) const override;
    const Watchable &watchable() const override { return *this; }

    /// The MTA's local address.
    const Norvander::Dns::IpAddress &from() const override;
    /// The group's display name.
    const Norvander::Dns::Hostname &name() const;
    /// The group's domain names.
    const std::set<Norvander::Dns::Hostname> &names() const;
    Pool *pool() const override;
    /// The pool's pair for the group, made when missing.
    PoolDomainGroup *pooldomaingroup() const;

    /// A pipe of this pair was made (+1) or destroyed (-1).
    void live(int delta) override { _live += static_cast<uint64_t>(static_cast<int64_t>(delta)); }
    uint64_t live() const { return _live; }

    Mta *mta() const { return _mta; }
    DomainGroup *domaingroup() const override { return _group; }
    const Capacity::Connection &connection() const override { return _capacity.connection; }
    Schedule &schedule() { return _schedule; }
    const Paused &pauses() const { return _paused; }
    Errors &errors() { return _errors; }
    const Errors &errors() const { return _errors; }
    /// The pairs with the group's remote IPs by priority; equal priorities keep their order.
    IpMap<MtaIp *> &ips() { return _ips; }
    const IpMap<MtaIp *> &ips() const override { return _ips; }
    Queue &queue() override { return _queue; }
    const Queue &queue() const { return _queue; }
    const Reduced &reduced() const { return _reduced; }
    /// Counted by the queue processor: forced errors without, and with, a 4xx code.
    TaggedCounter<60> &forcedErrors() { return _forcedErrors; }
    TaggedCounter<60> &forcedGreylisted() { return _forcedGreylisted; }
    const TaggedCounter<60> &forcedErrors() const { return _forcedErrors; }
    const TaggedCounter<60> &forcedGreylisted() const { return _forcedGreylisted; }

private:
    /// The tests' way to the flood reduction's timer, whose libev clock they cannot move.
    friend class FloodProbe;

    /// What only a new monitor of the pair learns: each remote IP's pair by priority with its state, "noip"
    /// without any, and the capacity. With `tag` the catch-ups are that tag's.
    void announce(Watcher *watcher, const Tag *tag) const;
    /// Whether the pairs with the remote IPs of the current priority are at least one and all pass the test.
    template <typename Test> bool everyone(Test test) const;
    /// Links this pair to the one that took over its group's place, and its own predecessors with it.
    void succeed(MtaDomainGroup *target);

    MtaRoot *_root;
    Context *_context;
    Mta *_mta;
    DomainGroup *_group;
    Schedule _schedule;
    Paused _paused;
    Errors _errors;
    IpMap<MtaIp *> _ips;
    Capacity::Setting _capacity;
    Queue _queue;
    std::map<Tag, std::unique_ptr<RabbitMQ::Temporary>> _parking;
    Reduced _reduced;
    bool _blocked = false;
    TaggedCounter<60> _forcedErrors;
    TaggedCounter<60> _forcedGreylisted;
    Norvander::Event::TimerWatcher _timer;
    uint64_t _live = 0;
    int _priority = 2147483647;
    /// The pair that took over when the group was replaced, while it exists: the connections made for this pair
    /// still report here. Its predecessors point at it, so that either end can undo the link.
    MtaDomainGroup *_successor = nullptr;
    std::vector<MtaDomainGroup *> _predecessors;
};

/**
 * A list of pairs of MTAs with domain groups, in the order they were added:
 * an `MtaIp`'s list of the pairs that use its remote IP. Owns nothing;
 * destroying it frees the list only. Main loop only.
 */
class MtaDomainGroups : public ExtWatcher
{
public:
    MtaDomainGroups() = default;
    MtaDomainGroups(const MtaDomainGroups &) = delete;
    MtaDomainGroups &operator=(const MtaDomainGroups &) = delete;
    ~MtaDomainGroups() override = default;

    void notify(const Events::Message &message) const override;
    void notify(const Tag &tag, const Events::Message &message) const override;
    bool monitored(bool tagged) const override;

    void add(MtaDomainGroup *pair) { _pairs.push_back(pair); }
    void remove(MtaDomainGroup *pair);

    void blocked(const MtaIp *mtaip) const;
    void unblocked(const MtaIp *mtaip) const;

    const std::vector<MtaDomainGroup *> &pairs() const { return _pairs; }
    bool empty() const { return _pairs.empty(); }
    size_t size() const { return _pairs.size(); }

private:
    std::vector<MtaDomainGroup *> _pairs;
};

/**
 * The counters of an MTA's pair with a domain group for one second: its forced errors, each of its remote IPs'
 * pairs in priority order and, live, its queue and parked messages. The split by tag is the pair's as a whole.
 */
class MtaDomainCounters : public Counters
{
public:
    MtaDomainCounters(const MtaDomainGroup *pair, long second, bool history);
    /// The counts of one tag only, without a split by tag.
    MtaDomainCounters(const MtaDomainGroup *pair, long second, bool history, const Tag &tag);
    ~MtaDomainCounters() override;

    /// Keyed by the remote address as text, one entry per remote IP's pair in priority order.
    void ips(const Visitor &visitor) const override;

private:
    void walk(const MtaDomainGroup *pair, long second, bool history, const Tag *tag);

    std::vector<std::pair<const MtaIp *, Totals>> _ips;
};

} // namespace Status
