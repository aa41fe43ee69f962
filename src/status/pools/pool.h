#pragma once
/*
 * The IP pools of the delivery state (namespace `Status`, main loop unless said), built: `Pools` and `Pool` (the
 * default pool first, then the configured ones in the settings' order, a name index that a later pool takes over,
 * then those out of force; `get` by id, name and address among the pools in force, the default pool for an address no
 * pool lists; `refresh` of the pools that the settings name under their id and name, new ones for the others, and
 * `Pool::retire` of those the settings no longer hold (unindexed, no addresses, what they hold in memory handed back,
 * their parking as at a reload of the pauses), then every available MTA, and every MTA of a retired pool, to the pool
 * of its address; a pool in force without available MTA says "noip"; bounded round-robin `cleanup` of pools without
 * addresses, MTAs, pairs, pauses (not for a retired pool), parking or monitors), the watcher list `PoolWatchers`,
 * `PoolDomainGroup` (a pool towards a domain group: its queue limited to one minute of sending by the pool's available
 * MTAs and never more than maxqueue, its capacity from the default, the pool's rule merged with the group's, where a
 * limit the rule leaves unset is the group's, and the (pool, alias) rules, the later alias winning; kept a minute after
 * its group gained a domain) in its group's `GroupPairs`, `PoolIp` (a pool towards a remote IP over the pairs of every
 * MTA of the pool, available or not) and the watcher list `PoolDomainWatchers`; the pause sets of the three pool forms,
 * built as the MTA forms' (status/mtas/mtaip.h); `Pool::paused` (a configured pool without an available MTA) and
 * `PoolIp::paused`, which `MtaIp::paused` asks through `MtaPool`; the pauses, forced errors and parking of the pool
 * nodes: `Pools::refresh` over every pool, `Pool::refresh` (its pairs first, then its own set; a pool that is paused,
 * by its rows or because none of its configured addresses has an available MTA, lets its MTAs and pairs drop their
 * messages, otherwise its own parking queue "from:<pool>" is flushed; tag holders "from:<pool> tag:<tag>" go with their
 * pause, and every paused tag is released), `PoolIp::refresh` (tag releases, then the MtaIps of the pool towards the IP
 * let go of everything while it is paused with its parents), `PoolDomainGroup::refresh` (tag holders
 * "from:<pool> to:<group> tag:<tag>", its queue paused by its own set only, never by its pool's) and the forced errors
 * of the pool and its pairs with their "unblocked"/"blocked" events (`Errors::changes`); `parking` by the first paused
 * tag of the message, `parked` and `inmemory`; `PoolIpWatchers` (the root, the pool's pair, its pool and the remote
 * IP); the catch-ups of the pool nodes: `Pool::catchup` and `Pools::catchup` (the pool's pauses and forced errors, a
 * tag monitor only its own tag's, "issue" {"type":"noip"} without an available MTA, on request every pair in full,
 * whatever the tag), `PoolIp::catchup` (its pauses), `PoolDomainGroup::catchup` (its pauses and forced errors),
 * `Pool::onConnected` (its state with its pairs, every MTA of it, available or not, the pairs with groups once more for
 * a monitor of one tag, the root's, "capacity" of the defaults and the pool's rule), `PoolIp::onConnected` (the MTAs'
 * pairs with its remote IP, its own, the remote IP's, the pool's, the root's) and `PoolDomainGroup::onConnected` (its
 * own, the domain group's with its names, the available MTAs', the root's, its own "capacity" last); the per-second
 * "counters" of the pool nodes from `PoolIpCounters` (the pairs of the pool's MTAs, available or not, with the remote
 * IP, by MTA), `PoolDomainCounters` (the available MTAs' own counts and pairs with the group and their remote IPs'
 * pairs, "ips" one item per pair, so two MTAs reaching one remote IP give two; live the pool pair's queue and parking)
 * and `PoolCounters` (the available MTAs with every pair, "domains" by group name regardless of case over the groups
 * that hold domains, live the pool pairs' queues and parking and the pool's own parking; never an MTA's own queue), of
 * the MTAs' blocks (status/mtas/counterblocks.h). What the pools reach above them is declared in owner.h; what the MTAs
 * reach of their pool, `MtaPool`, `Pool` implements.
 *
 * It is the library status_pools, which links: status_mtas, status_domains, status_queues, status_monitors,
 * status_counters, status_base, rabbitmq, local, database, capacity, dns, foundation_json.
 */
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "rabbitmq/temporary.h"
#include "status/counters/watchable.h"
#include "status/monitors/counters.h"
#include "status/monitors/subject.h"
#include "status/monitors/watchers.h"
#include "status/mtas/owner.h"
#include "status/pools/pooldomaingroup.h"
#include "status/pools/poolip.h"
#include "status/queues/errors.h"
#include "status/queues/paused.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Capacity
{
class Setting;
class Settings;
} // namespace Capacity

namespace Local
{
class Errors;
class Pauses;
class Pool;
} // namespace Local

namespace Status
{

class Context;
class DomainGroup;
class Ip;
class Mta;
class MtaIp;
class Tag;
class Tags;

/// A pool's pairs with remote IPs.
class PoolIps : public NodeMap<const Ip *, PoolIp>
{
};

/// A pool's pairs with destination domain groups.
class PoolDomainGroupMap : public NodeMap<DomainGroup *, PoolDomainGroup>
{
};

/**
 * An IP pool: a named set of sending MTAs that a message chooses by naming
 * the pool (or gets as the default pool), with its configured local
 * addresses, the MTAs assigned to it, its pairs with remote IPs and with
 * destination domain groups (made on first use), its pauses, forced errors,
 * parking and monitor feed. Owned by the root's `Pools`; the MTAs move
 * themselves in and out with `add` and `remove`. Main loop only.
 */
class Pool : public Watchable, public MtaPool, public Subject
{
public:
    /// What one cleaner step removed.
    struct Cleaned
    {
        size_t groups = 0;
        size_t ips = 0;
    };

    /// The default pool: id 0, "default", no addresses.
    Pool(MtaRoot *root);
    /// A configured pool; its id and name never change afterwards.
    Pool(MtaRoot *root, const Local::Pool &record);
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    /// By its id.
    void identify(Events::Identity &identity) const override;
    ~Pool() override;

    void onConnected(Watcher *watcher) override;
    void onConnected(Watcher *watcher, const Tag &tag) override;
    void onOutdated(Watcher *watcher, long second, bool history) override;
    void onOutdated(Watcher *watcher, const Tag &tag, long second, bool history) override;

    /// Calls back for every available MTA in the order of assignment; returns how many.
    size_t mtas(const std::function<void(Mta &)> &callback);
    size_t mtas(const std::function<void(const Mta &)> &callback) const;
    /// The number of available MTAs.
    size_t mtas() const;
    /// Assigns the MTA and updates the pairs with domain groups.
    void add(Mta *mta) override;
    /// Unassigns the MTA, updates the pairs and sends the "noip" issue when no available MTA is left.
    void remove(Mta *mta) override;
    /// Its pairs with domain groups recompute their limits from the available MTAs.
    void update() override;
    /// Takes the record's addresses; the id and the name stay.
    void refresh(const Local::Pool &record);
    /**
     * Out of force, as the settings no longer hold the pool: its addresses go, what it holds in memory is handed
     * back to be routed again, and what it parked comes back unless its own pauses still hold it. The object stays
     * for those that point to it until the cleaner finds it unused.
     */
    void retire();
    /// Whether `retire` was called: no pool of the settings any more.
    bool retired() const { return _retired; }
    void refresh(const Local::Pauses &pauses);
    void refresh(const Local::Errors &errors);

    /// What applies to the pool's MTAs before their own capacity: the built-in defaults, then the default capacity,
    /// then the pool's.
    Capacity::Setting capacity(const Capacity::Settings &settings) const override;

    /// The pair with the remote IP, made when missing.
    PoolIp *ip(Ip *ip) override;
    /// The same through the root's remote IP of the address, made when missing.
    PoolIp *ip(const Norvander::Dns::IpAddress &address);
    /// The pair with the domain group, made when missing.
    PoolDomainGroup *domaingroup(DomainGroup *group) override;
    /// Runs the queue of the pair with the group, made when missing.
    bool runqueue(DomainGroup *group) override;
    /// The queue of the existing pair with the group, or null: one that does not exist has nothing queued.
    Queue *queue(DomainGroup *group) override;

    /// Every MTA (available or not) and every pair drop their messages of the tag held in memory.
    void release(const Tag &tag);
    /// The same for all messages; with true also the pool's parking queues are flushed.
    void release(bool all);
    bool used() const;
    /// One bounded step over the pairs with domain groups and with remote IPs.
    Cleaned cleanup(unsigned long maxgroups, unsigned long maxips);

    /// Whether the pool's pauses hold all messages, or the tag.
    bool paused() const override;
    bool paused(const Tag &tag) const override;
    /// Whether the own pauses of the pair with the remote IP (made when missing) hold all messages, or the tag.
    bool paused(Ip *ip) override;
    bool paused(Ip *ip, const Tag &tag) override;
    /// The parking queue for a message with these tags, or null when it may go on.
    RabbitMQ::Temporary *parking(const Tags &tags);
    /// That tag's parking queue, made when missing.
    RabbitMQ::Temporary *parking(const Tag &tag);
    unsigned long parked(const std::function<void(const Tag &, unsigned long)> &callback) const;
    unsigned long parked(const Tag &tag) const;

    /// The pool's own state; with `parts` also that of its pairs.
    void catchup(Watcher *watcher, bool parts);
    void catchup(Watcher *watcher, const Tag &tag, bool parts);

    Context *context() const { return _context; }
    MtaRoot *root() const { return _root; }
    Pool *pool() override { return this; }
    ExtWatcher *watcher() override { return this; }
    ExtWatcher *domainwatchers() override { return &_domaingroups; }
    ExtWatcher *ipwatchers() override { return &_ips; }
    ExtWatcher *watcher(DomainGroup *group) override { return domaingroup(group); }
    ExtWatcher *watcher(Ip *ip) override { return this->ip(ip); }
    /// 0 for the default pool.
    uint64_t id() const override { return _id; }
    /// "default" for the default pool.
    const std::string &name() const override { return _name; }
    /// Empty for the default pool.
    const std::set<Norvander::Dns::IpAddress> &addresses() const { return _addresses; }
    /// Available or not, in the order of assignment.
    const std::vector<Mta *> &assigned() const { return _mtas; }
    PoolIps &ips() { return _ips; }
    const PoolIps &ips() const { return _ips; }
    PoolDomainGroupMap &domaingroups() { return _domaingroups; }
    const PoolDomainGroupMap &domaingroups() const { return _domaingroups; }
    const Paused &pauses() const { return _paused; }
    const Errors &errors() const { return _errors; }

private:
    /// The "noip" issue, to the root and the pool's views.
    void issue();
    /// The catch-up of every pair with a domain group, then of every pair with a remote IP.
    void catchpairs(Watcher *watcher) const;
    /// The pool's capacity event, when the settings hold capacities.
    void sendcapacity(Watcher *watcher) const;

    Context *_context;
    MtaRoot *_root;
    uint64_t _id;
    std::string _name;
    std::set<Norvander::Dns::IpAddress> _addresses;
    std::vector<Mta *> _mtas;
    PoolIps _ips;
    PoolDomainGroupMap _domaingroups;
    Paused _paused;
    Errors _errors;
    RabbitMQ::Temporary _parking;
    std::map<Tag, std::unique_ptr<RabbitMQ::Temporary>> _tagparking;
    bool _retired = false;
};

/**
 * The delivery counters of a pool for one second: those of its available MTAs with their pairs, the queues and
 * parking of its pairs with domain groups and its own parking. Listed by MTA and by the name of the destination
 * domain group, names that differ in case alone sharing one item; groups without a domain are left out.
 */
class PoolCounters : public Counters
{
public:
    PoolCounters(Pool *pool, long second, bool history);
    /// The counts of one tag only, without a split by tag.
    PoolCounters(Pool *pool, long second, bool history, const Tag &tag);
    ~PoolCounters() override;

    /// Keyed by the MTA's local address as text, one item per available MTA in the pool's order.
    void mtas(const Visitor &visitor) const override;
    /// Keyed by the group's name.
    void domains(const Visitor &visitor) const override;

private:
    void walk(Pool *pool, long second, bool history, const Tag *tag);
    void process_mta(Mta &mta, long second, bool history, const Tag *tag);
    void process_pool_domaingroup(const PoolDomainGroup &pair, bool history, const Tag *tag);

    std::vector<std::pair<const Mta *, Totals>> _mtas;
    /// Each pair with a remote IP of the walked MTAs, for the domain items; not listed.
    std::map<const MtaIp *, Totals> _index;
    /// By the name's ASCII form without regard to case.
    std::map<Norvander::Dns::Hostname, Totals> _domains;
};

} // namespace Status
