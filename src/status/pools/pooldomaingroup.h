#pragma once
#include "capacity/setting.h"
#include "status/counters/watchable.h"
#include "status/domains/owner.h"
#include "status/monitors/counters.h"
#include "status/monitors/subject.h"
#include "status/queues/errors.h"
#include "status/queues/paused.h"
#include "status/queues/queue.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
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

namespace RabbitMQ
{
class Temporary;
}

namespace Status
{

class Context;
class DomainGroup;
class Mta;
class MtaDomainGroup;
class MtaIp;
class Pool;
class Tag;
class Tags;

/**
 * One IP pool towards one destination domain group: the queue of the
 * messages that named the pool and wait for one of its MTAs, and the
 * effective capacity of the pool towards the group, with its own pauses,
 * forced errors, tag parking and monitor feed. Made on first use by
 * `Pool::domaingroup` and owned by the pool; it registers with its domain
 * group for capacity refreshes and merges. Main loop only.
 */
class PoolDomainGroup : public Watchable, public GroupPair, private Queue::Handler, public Subject
{
public:
    PoolDomainGroup(Context *context, Pool *pool, DomainGroup *group);
    PoolDomainGroup(const PoolDomainGroup &) = delete;
    PoolDomainGroup &operator=(const PoolDomainGroup &) = delete;

    /// By its pool's id and the group's display name.
    void identify(Events::Identity &identity) const override;
    /// Unregisters from the domain group.
    ~PoolDomainGroup() override;

    void onConnected(Watcher *watcher) override;
    void onConnected(Watcher *watcher, const Tag &tag) override;
    void onOutdated(Watcher *watcher, long second, bool history) override;
    void onOutdated(Watcher *watcher, const Tag &tag, long second, bool history) override;

    /// Queues the message (or parks it while the queue is paused or full), then runs the queue.
    bool add(const Email::Deliverable &deliverable) override;
    /// Runs the queue; with nothing to do there, the domain group's queue of messages bound to no pool.
    bool runqueue();
    /// The pool's available MTAs changed; ignored for another pool.
    void update(const Pool *pool);
    /// Recomputes the effective capacity; the domain group has recomputed its own first.
    void refresh(const Capacity::Settings &settings) override;
    void refresh(const Local::Pauses &pauses) override;
    void refresh(const Local::Errors &errors) override;
    /// The existing pairs of the pool's available MTAs towards the same group, in the pool's order.
    size_t mtadomaingroups(const std::function<void(MtaDomainGroup &)> &callback);
    /// Drops the messages in memory here and in those pairs; with true also the parking.
    void release(bool all);
    void release(const Tag &tag);
    bool used() const;
    /// The group was merged into another: hands this pair's queue and monitors to the pool's pair for it.
    void transfer(PoolDomainGroup *other);
    /// The same towards the pool's pair for `target`, made when missing.
    void transfer(DomainGroup *target) override;

    /// The parking queue for a message with these tags, or null when it may go on.
    RabbitMQ::Temporary *parking(const Tags &tags);
    /// That tag's parking queue, made when missing.
    RabbitMQ::Temporary *parking(const Tag &tag);
    unsigned long parked(const std::function<void(const Tag &, unsigned long)> &callback) const;
    unsigned long parked(const Tag &tag) const;
    unsigned long inmemory(const std::function<void(const Tag &, unsigned long)> &callback) const;
    unsigned long inmemory(const Tag &tag) const;

    /// The pair's own state; the flag changes nothing, the pair has no parts.
    void catchup(Watcher *watcher, bool parts) const override;
    void catchup(Watcher *watcher, const Tag &tag, bool parts) const override;
    /// Its queue and parking to the group's report, under its pool.
    void count(DomainCounters &counters, long second, bool history, const Tag *tag) const override;
    const Watchable &watchable() const override { return *this; }

    Context *context() const { return _context; }
    Pool *pool() const { return _pool; }
    DomainGroup *domaingroup() const { return _group; }
    const Paused &pauses() const { return _paused; }
    const Errors &errors() const { return _errors; }
    /// Read live by the workers of the pool's connections.
    const Capacity::Setting &capacity() const { return _capacity; }
    Queue &queue() override { return _queue; }
    const Queue &queue() const { return _queue; }

private:
    void onOverflow(Queue *queue) override;
    void onFlushed(Queue *queue) override;
    /// With an empty queue, runs the domain group's queue.
    void onStopped(Queue *queue) override;
    /// The pair's capacity event, when the settings hold capacities.
    void sendcapacity(Watcher *watcher) const;

    Context *_context;
    Pool *_pool;
    DomainGroup *_group;
    Paused _paused;
    Errors _errors;
    Capacity::Setting _capacity;
    Queue _queue;
    std::map<Tag, std::unique_ptr<RabbitMQ::Temporary>> _parking;
};

/**
 * The delivery counters of a pool towards one domain group for one second: those of the pairs of the pool's
 * available MTAs with the group, with their remote IPs' pairs, the MTAs' own and the queue and parking of the pool's
 * pair itself. Listed by MTA and by the MTAs' pairs with remote IPs (two MTAs reaching one IP are two items).
 */
class PoolDomainCounters : public Counters
{
public:
    PoolDomainCounters(PoolDomainGroup *pair, long second, bool history);
    /// The counts of one tag only, without a split by tag.
    PoolDomainCounters(PoolDomainGroup *pair, long second, bool history, const Tag &tag);
    ~PoolDomainCounters() override;

    /// Keyed by the MTA's local address as text, one item per available MTA in the pool's order.
    void mtas(const Visitor &visitor) const override;
    /// Keyed by the remote address as text, one item per MTA x IP pair.
    void ips(const Visitor &visitor) const override;

private:
    void walk(PoolDomainGroup *pair, long second, bool history, const Tag *tag);
    void process_mta(Mta &mta, const PoolDomainGroup *pair, long second, bool history, const Tag *tag);
    void process_mta_domaingroup(const MtaDomainGroup &sending, Totals &entry, long second, bool history,
                                 const Tag *tag);

    std::vector<std::pair<const Mta *, Totals>> _mtas;
    std::map<const MtaIp *, Totals> _ips;
};

} // namespace Status
