#pragma once
/*
 * One receiving server address of the delivery state (`Ip`): the domain groups
 * whose servers use it, the pool x IP and MTA x IP objects made for it, the
 * pauses set on it and its reverse name. The objects live on the main loop in the
 * root's `Ips` and are removed by its cleanup once nothing refers to them; only
 * the reverse name is also read on SMTP worker threads, as an immutable shared
 * value that the main loop replaces once.
 *
 * The receiving addresses and what console monitors of the destination side see (namespace `Status`, main loop only
 * unless said); built: `Ips` (every remote address once, in address order, made on first use; bounded round-robin
 * `cleanup` from a cursor that wraps; pauses, catch-ups and events to every IP) and `Ip` (its domain groups, pool x
 * IP and MTA x IP objects, its pauses with their own change events, a "paused" of id 0 for a pause of all only
 * beside tagged pauses; used while its reverse lookup runs, something refers to it, it is paused or watched; the
 * reverse name "[address]" until one PTR lookup through the counted resolver answers, published as an immutable
 * shared value that a connection copies as it is set up on its SMTP worker; "domain" events as groups come and go;
 * `offline` over its MTA x IP objects), `IpWatchers` (the IP, its groups, its MTA x IP objects with their pairs, the
 * sending MTAs, the root), `IpCounters` and `PoolTotals` (by pool, also a group's), the forwarding lists `IpMap` and
 * `Vector`; a domain group's catch-up (aliases with their smarthost flag, pauses, forced errors, overflow; nothing
 * without domains), a new monitor's first events ("ip" per remote IP by weight with the IP's pauses, or "issue"
 * {"type":"noip"}, the owner's part, "capacity" with its "sources", then the catch-up, the root's and the pairs'), its
 * per-second "counters" from `DomainCounters` (own rings, MTA pairs and their MTA x IP objects, pool pairs, the
 * fractured queue, validations; by pool, MTA and remote IP; a replayed second without live figures), and the event `Ip`
 * of a group (domaingroup.h) beside the monitors' `Capacity` and `Issue` of a group as a `Subject`.
 *
 * It links: as above.
 */
#include "database/atomicsharedpointer.h"
#include "dns/error.h"
#include "dns/handler.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "status/base/message.h"
#include "status/counters/counteddns.h"
#include "status/counters/watchable.h"
#include "status/domains/owner.h"
#include "status/monitors/counters.h"
#include "status/monitors/subject.h"
#include "status/queues/paused.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Capacity
{
class Connection;
}

namespace Local
{
class Pauses;
}

namespace Status
{

class DomainGroup;
class Pool;
class PoolIp;

/**
 * A list of watched objects (the domain groups of a remote IP) that forwards every event to each of them in list
 * order and is monitored as soon as one of them is. It does not own the elements; an element may
 * stand more than once. Main loop only.
 */
template <typename T> class Vector : public ExtWatcher, public std::vector<T>
{
public:
    Vector() = default;
    ~Vector() override = default;

    void notify(const Events::Message &message) const override;
    void notify(const Tag &tag, const Events::Message &message) const override;
    bool monitored(bool tagged) const override;
};

/**
 * One remote receiving address. Created by `Ips::get`, which starts its reverse lookup; domain groups add and
 * remove themselves, the pool x IP and MTA x IP objects enter and leave its lists themselves. A console monitor
 * that subscribes gets its pauses, domain groups and the catch-up of its MTA x IP objects, then its counters once
 * a second. Main loop only, except `reverse`.
 */
class Ip : public Norvander::Dns::Handler, public Watchable, public Subject
{
public:
    /// Builds the pauses of the address from the root's settings and starts the reverse lookup.
    Ip(DomainRoot *root, const Norvander::Dns::IpAddress &address);
    Ip(const Ip &) = delete;
    Ip &operator=(const Ip &) = delete;

    /// By its address.
    void identify(Events::Identity &identity) const override;

    /// The end of the reverse lookup; a failure keeps "[address]" for good.
    void onResolved(const Norvander::Dns::IpAddress &address, Norvander::Dns::Hostname &&hostname) override;
    void onError(const Norvander::Dns::IpAddress &address, Norvander::Dns::Error error, const char *message) override;
    using Norvander::Dns::Handler::onError;
    using Norvander::Dns::Handler::onResolved;

    void onConnected(Watcher *watcher) override;
    void onConnected(Watcher *watcher, const Tag &tag) override;
    void onOutdated(Watcher *watcher, long second, bool history) override;
    void onOutdated(Watcher *watcher, const Tag &tag, long second, bool history) override;
    ~Ip() override;

    /// A domain group starts or stops using the address; `remove` erases every entry of the group.
    void add(DomainGroup *group);
    void remove(DomainGroup *group);
    /// Whether an MTA x IP object of the address is offline under the connection settings.
    bool offline(const Capacity::Connection &connection) const;
    /// Whether the cleanup must keep the object.
    bool used() const;
    /// New pause settings; unchanged pauses send nothing and release nothing.
    void refresh(const Local::Pauses &pauses);
    /// The pauses of the address, to one monitor (all, or the untagged ones and those of the tag).
    void catchup(const Watcher *watcher) const;
    void catchup(const Watcher *watcher, const Tag &tag) const;

    const Norvander::Dns::IpAddress &address() const { return _address; }
    /// Any thread: "[address]" until the reverse lookup found a name, then that name; never null.
    std::shared_ptr<const Norvander::Dns::Hostname> reverse() const { return _reverse.load(); }
    const Paused &paused() const { return _paused; }
    /// The domain groups that use the address, in the order they added themselves.
    const Vector<DomainGroup *> &domaingroups() const { return _domaingroups; }
    /// The pool x IP and MTA x IP objects append themselves when made and remove themselves when destroyed.
    std::vector<PoolIp *> &poolips() { return _poolips; }
    const std::vector<PoolIp *> &poolips() const { return _poolips; }
    std::vector<IpPair *> &mtaips() { return _mtaips; }
    const std::vector<IpPair *> &mtaips() const { return _mtaips; }

private:
    /// A "domain" event with its expiry for each domain group, to a new monitor.
    void domains(Watcher *watcher) const;

    DomainRoot *_root;
    Norvander::Dns::IpAddress _address;
    AtomicSharedPointer<const Norvander::Dns::Hostname> _reverse;
    Vector<DomainGroup *> _domaingroups;
    std::vector<PoolIp *> _poolips;
    std::vector<IpPair *> _mtaips;
    Paused _paused;
    bool _lookup = true;
    /// The reverse lookup while it runs; the object forgets it when it goes first.
    CountedDns::Tracked *_tracked = nullptr;
};

/**
 * Everybody who must hear of a change of one remote IP: its own monitors, those of its domain groups, of its MTA x
 * IP objects and their MTA x domain-group pairs, of every sending MTA and of the root, in that order. A small
 * value made on the stack for one notification.
 */
class IpWatchers : public ExtWatcher
{
public:
    IpWatchers(DomainRoot *root, Ip *ip) : _root(root), _ip(ip) {}
    ~IpWatchers() override = default;

    void notify(const Events::Message &message) const override;
    void notify(const Tag &tag, const Events::Message &message) const override;
    /// False at once when `tagged` is set and the root counts no monitor at all.
    bool monitored(bool tagged) const override;

private:
    DomainRoot *_root;
    Ip *_ip;
};

/// The totals of a report by pool, each beside the id that lists the pool, which is only named here. Main loop.
class PoolTotals
{
public:
    void add(const Pool *pool, uint64_t id, const Totals &totals);
    /// Keyed by the pool's numeric id.
    void list(const Counters::Visitor &visitor) const;

private:
    std::map<const Pool *, std::pair<uint64_t, Totals>> _pools;
};

/**
 * The delivery counters of one remote IP for one second, over all connections to the address, with their split
 * by tag, by pool and by sending MTA. Built on demand for a monitor; `history` leaves out the live figures.
 */
class IpCounters : public Counters
{
public:
    IpCounters(const Ip *ip, long second, bool history);
    /// The counts of one tag only, without a split by tag.
    IpCounters(const Ip *ip, long second, bool history, const Tag &tag);
    ~IpCounters() override;

    /// Each MTA's totals, keyed by its address as text, in the order of the IP's MTA x IP objects.
    void mtas(const Visitor &visitor) const override;
    /// Each pool's totals, keyed by its numeric id.
    void pools(const Visitor &visitor) const override;

    /// What an MTA x IP object adds (`IpPair::count`): its totals under its MTA's address and its pool (null for
    /// none, listed as `id`).
    void add(const Norvander::Dns::IpAddress &mta, const Pool *pool, uint64_t id, const Totals &totals);

private:
    PoolTotals _pools;
    std::vector<std::pair<Norvander::Dns::IpAddress, Totals>> _mtas;
};

} // namespace Status

namespace Events
{

/// An event about a remote IP: "event", then "to" and "ip", both the address as text.
class IpMessage : public Message
{
public:
    IpMessage(const char *name, const Status::Ip *ip);
    ~IpMessage() override;

    /// "domain": a domain group's name, null without text.
    void name(const Norvander::Dns::Hostname &group);
    /// "expire": the address's expiry in a group's address set (0 when the group let go of it).
    void expire(double time);
};

} // namespace Events
