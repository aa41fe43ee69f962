#pragma once
/*
 * What the domain groups and the remote IPs reach above them, each an interface that the higher role implements, so
 * that the destination side links none of the roles that send to it: `GroupPair` (a sender's pair with a domain
 * group, whose queue, settings, merge and catch-up the group drives: `MtaDomainGroup` and `PoolDomainGroup`),
 * `SendingPair` (the pair of a sending MTA, which also holds remote IPs by priority: `MtaDomainGroup`), `IpPair` (a
 * sending MTA towards one remote IP, as that IP and its groups reach it: `MtaIp`) and `DomainRoot` (the delivery
 * state's registries, routing and parking as the domains, their groups and the remote IPs use them, besides the
 * shared services and what the groups' queues ask: `Root`).
 */
#include "status/queues/owner.h"

#include <cstdint>
#include <memory>

namespace Capacity
{
class Connection;
class Settings;
} // namespace Capacity

namespace Email
{
class Deliverable;
class Message;
} // namespace Email

namespace Local
{
class Errors;
class Pauses;
} // namespace Local

namespace Norvander::Dns
{
class IpAddress;
}

namespace RabbitMQ
{
class Handler;
class Temporary;
} // namespace RabbitMQ

namespace Status
{

class DomainCounters;
class DomainGroup;
class DomainGroups;
class ExtWatcher;
class IpCounters;
class Ips;
class MtaInfo;
class Queue;
class Tag;
class Tags;
class Watchable;
class Watcher;

/// A sending MTA's or a pool's pair with a domain group as the group reaches it. Main loop.
class GroupPair
{
public:
    GroupPair(const GroupPair &) = delete;
    GroupPair &operator=(const GroupPair &) = delete;

    /// The pair's own monitors, which hear the group's alias events.
    virtual const Watchable &watchable() const = 0;
    /// Queues the message (or parks it), then runs the queue; whether processing is pending.
    virtual bool add(const Email::Deliverable &deliverable) = 0;
    /// Where a message given back goes in again.
    virtual Queue &queue() = 0;
    /// The group has applied new settings to itself first.
    virtual void refresh(const Capacity::Settings &settings) = 0;
    virtual void refresh(const Local::Pauses &pauses) = 0;
    virtual void refresh(const Local::Errors &errors) = 0;
    /// The group merged into `target`: hands everything to its owner's pair with `target`, made when missing.
    virtual void transfer(DomainGroup *target) = 0;
    /// The pair's state to a new monitor of the group; with `parts` also that of its own parts.
    virtual void catchup(Watcher *watcher, bool parts) const = 0;
    virtual void catchup(Watcher *watcher, const Tag &tag, bool parts) const = 0;
    /// Adds the pair's share to the group's report of `second`; the group asks a pool's pair only for a live second.
    virtual void count(DomainCounters &counters, long second, bool history, const Tag *tag) const = 0;

protected:
    GroupPair() = default;
    ~GroupPair() = default;
};

/// The pair of a sending MTA with a domain group. Main loop.
class SendingPair : public GroupPair
{
public:
    /// The lowest priority among its remote IPs that were online when last computed; the largest int when none.
    virtual int priority() const = 0;
    /// Its pairs with the group's remote IPs, as one watcher.
    virtual const ExtWatcher &ips() const = 0;

protected:
    SendingPair() = default;
    ~SendingPair() = default;
};

/// A sending MTA towards one remote IP as the remote IP and its domain groups reach it. Main loop.
class IpPair
{
public:
    IpPair(const IpPair &) = delete;
    IpPair &operator=(const IpPair &) = delete;

    /// Its own monitors, and those of the MTA's pairs with the groups it serves.
    virtual const Watchable &watchable() const = 0;
    virtual const ExtWatcher &groups() const = 0;
    /// Whether it is offline under those connection settings.
    virtual bool offline(const Capacity::Connection &connection) const = 0;
    /// Drops the messages it holds in memory: all, those of one group, of one tag, of one tag and group.
    virtual void release() = 0;
    virtual void release(const DomainGroup *group) = 0;
    virtual void release(const Tag &tag) = 0;
    virtual void release(const Tag &tag, const DomainGroup *group) = 0;
    /// Its state to a new monitor of the remote IP.
    virtual void catchup(const Watcher *watcher) const = 0;
    virtual void catchup(const Watcher *watcher, const Tag &tag) const = 0;
    /// Adds its share to the remote IP's report of `second`.
    virtual void count(IpCounters &counters, long second, bool history, const Tag *tag) const = 0;

protected:
    IpPair() = default;
    ~IpPair() = default;
};

/// The delivery state as the domains, their groups and the remote IPs see it; also what the groups' queues see
/// (the shared services among it). Main loop.
class DomainRoot : public QueueRoot
{
public:
    /// Takes in again what the domains' parking queues hand back.
    virtual RabbitMQ::Handler *handler() = 0;
    /// The pair of the sending MTA of that address with the group, made when missing; null without such an MTA.
    virtual SendingPair *mtapair(const Norvander::Dns::IpAddress &address, DomainGroup *group) = 0;
    /// The pair of the pool of that name with the group, made when missing; null without such a pool.
    virtual GroupPair *poolpair(const char *name, DomainGroup *group) = 0;
    /// The facts of the sending MTA that the message names; empty when none does.
    virtual std::shared_ptr<MtaInfo> info(const Email::Message &message) const = 0;
    /// The routing checks of a message that its group validated at the `Route` stage.
    virtual void route(const DomainGroup *group, const std::shared_ptr<Email::Message> &message) = 0;
    /// The delivery-wide parking queue that a message with these tags must go to, or null.
    virtual RabbitMQ::Temporary *parking(const Tags &tags) = 0;
    virtual Ips &ips() = 0;
    virtual DomainGroups &domaingroups() = 0;
    /// The monitors of every sending MTA, as one watcher.
    virtual const ExtWatcher &senders() const = 0;
    /**
     * Whether a destination address leads back to this host: an unspecified address, a sending address or one the
     * SMTP server listens on; unless `chosen` (the settings name the address) or the "loopback" switch is on, also
     * a loopback address or another address of the machine.
     */
    virtual bool itself(const Norvander::Dns::IpAddress &address, bool chosen) const = 0;

protected:
    DomainRoot() = default;
    ~DomainRoot() = default;
};

} // namespace Status
