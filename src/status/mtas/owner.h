#pragma once
/*
 * What the sending MTAs reach above them, each an interface that the higher role implements, so that the MTAs link
 * none of the roles that own them: `MtaPool` (the pool an MTA belongs to, with the pool's pairs towards the MTA's
 * domain groups and remote IPs: `Pool`) and `MtaRoot` (the delivery state that owns the MTAs, the pools, the remote
 * IPs and the domain groups, beyond the shared services of its `Context`, as the MTAs and the pools see it: `Root`).
 */
#include <cstdint>
#include <string>

namespace Capacity
{
class Setting;
class Settings;
} // namespace Capacity

namespace Norvander::Dns
{
class IpAddress;
}

namespace RabbitMQ
{
class Handler;
}

namespace Status
{

class Context;
class DomainGroup;
class DomainGroups;
class ExtWatcher;
class Ip;
class Ips;
class Mta;
class Mtas;
class PipeRoot;
class QueueRoot;
class Pool;
class PoolDomainGroup;
class PoolIp;
class Queue;
class Tag;

/// The pool of a sending MTA as the MTA and its pairs see it. Main loop.
class MtaPool
{
public:
    MtaPool(const MtaPool &) = delete;
    MtaPool &operator=(const MtaPool &) = delete;

    /// The pool itself, for the roles above that know it.
    virtual Pool *pool() = 0;
    /// 0 for the default pool; "default" for its name.
    virtual uint64_t id() const = 0;
    virtual const std::string &name() const = 0;
    /// The MTA joins or leaves the pool.
    virtual void add(Mta *mta) = 0;
    virtual void remove(Mta *mta) = 0;
    /// The availability of one of its MTAs changed: the pool's pairs with domain groups recompute their limits.
    virtual void update() = 0;
    /// What applies to the pool's MTAs before their own capacity.
    virtual Capacity::Setting capacity(const Capacity::Settings &settings) const = 0;
    /// Whether the pool holds all messages, or the tag.
    virtual bool paused() const = 0;
    virtual bool paused(const Tag &tag) const = 0;

    /// The pool's pair with the domain group, made when missing; only named here.
    virtual PoolDomainGroup *domaingroup(DomainGroup *group) = 0;
    /// Runs the queue of that pair (made when missing); true when a message went on.
    virtual bool runqueue(DomainGroup *group) = 0;
    /// The queue of the pool's pair with the group when the pair exists, else null.
    virtual Queue *queue(DomainGroup *group) = 0;
    /// The pool's pair with the remote IP, made when missing; only named here.
    virtual PoolIp *ip(Ip *ip) = 0;
    /// Whether that pair's own pauses hold all messages, or the tag.
    virtual bool paused(Ip *ip) = 0;
    virtual bool paused(Ip *ip, const Tag &tag) = 0;

    /// Where the watcher lists of its MTAs and their pairs reach the pool's monitors: the pool's own, those of all its
    /// pairs with domain groups or with remote IPs, and those of its pair with the group or the remote IP (made
    /// when missing).
    virtual ExtWatcher *watcher() = 0;
    virtual ExtWatcher *domainwatchers() = 0;
    virtual ExtWatcher *ipwatchers() = 0;
    virtual ExtWatcher *watcher(DomainGroup *group) = 0;
    virtual ExtWatcher *watcher(Ip *ip) = 0;

protected:
    MtaPool() = default;
    ~MtaPool() = default;
};

/// The delivery state as its sending MTAs, and the pools above them, see it. Main loop.
class MtaRoot
{
public:
    MtaRoot(const MtaRoot &) = delete;
    MtaRoot &operator=(const MtaRoot &) = delete;

    /// The shared services of the delivery state.
    virtual Context *context() = 0;
    /// The same as the MTAs' connections see it.
    virtual PipeRoot *piperoot() = 0;
    /// The same as the queues of its pairs see it.
    virtual QueueRoot *queueroot() = 0;
    /// Every sending MTA, whose index an MTA renews when its facts change and which the pools assign again.
    virtual Mtas &mtas() = 0;
    /// The pool the address selects: the one that lists it, else the default pool.
    virtual MtaPool *pool(const Norvander::Dns::IpAddress &address) = 0;
    /// The remote IPs and the domain groups, which an MTA's pairs face.
    virtual Ips &ips() = 0;
    virtual DomainGroups &domaingroups() = 0;
    /// Takes in again what the MTAs' and the pools' parking queues hand back.
    virtual RabbitMQ::Handler *handler() = 0;

protected:
    MtaRoot() = default;
    ~MtaRoot() = default;
};

} // namespace Status
