#pragma once
#include "database/atomicsharedpointer.h"
#include "dns/handler.h"
#include "dns/ipaddress.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "rabbitmq/temporary.h"
#include "status/counters/counteddns.h"
#include "status/counters/taggedcounter.h"
#include "status/counters/watchable.h"
#include "status/monitors/counters.h"
#include "status/monitors/subject.h"
#include "status/monitors/watchers.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaip.h"
#include "status/mtas/owner.h"
#include "status/queues/errors.h"
#include "status/queues/paused.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

class LocalIps;

namespace Database
{
class Saver;
}

namespace Email
{
class Deliverable;
}

namespace Local
{
class Errors;
class ExternalMta;
class ExternalMtas;
class Names;
class Pauses;
} // namespace Local

namespace Status
{

class DomainGroup;
class Ip;
class Context;
class MtaInfo;
class Pool;
class Tag;
class Tags;

/// An MTA's pairs with remote IPs.
class MtaIps : public NodeMap<const Ip *, MtaIp>
{
};

/// An MTA's pairs with destination domain groups.
class MtaDomainGroupMap : public NodeMap<const DomainGroup *, MtaDomainGroup>
{
};

/**
 * One sending MTA: a local IP address of the server, or an address that an
 * external MTA serves. It holds the current facts of the address (replaced
 * whole, read from any thread), its pool, its pairs with remote IPs and with
 * destination domain groups (made on first use), its pauses, forced errors,
 * parking, the count of messages without a recipient, and the timer that
 * repeats a failed reverse lookup. Owned by value by the root's `Mtas`; an
 * unavailable MTA stays until the cleaner finds it unused. Main loop only,
 * except `info`.
 */
class Mta : private Norvander::Event::TimerHandler, private Norvander::Dns::Handler, public Watchable, public Subject
{
public:
    /// What one cleaner step removed.
    struct Cleaned
    {
        size_t groups = 0;
        size_t ips = 0;
    };

    /// `record` is null for a local address; an MTA never changes kind.
    Mta(MtaRoot *root, const Norvander::Dns::IpAddress &address, const std::shared_ptr<MtaInfo> &facts,
        const std::shared_ptr<Local::ExternalMta> &record);
    Mta(const Mta &) = delete;
    Mta &operator=(const Mta &) = delete;

    /// By its address.
    void identify(Events::Identity &identity) const override;

private:
    /// Time to look the address up again.
    void onExpired() override;
    void onResolved(const Norvander::Dns::IpAddress &address, Norvander::Dns::Hostname &&hostname) override;
    void onError(const Norvander::Dns::IpAddress &address, Norvander::Dns::Error error, const char *message) override;
    using Norvander::Dns::Handler::onError;
    using Norvander::Dns::Handler::onResolved;
    using Norvander::Event::TimerHandler::onExpired;
    /// The capacity that applies to the MTA, for a new monitor.
    void announce(Watcher *watcher) const;

public:
    void onConnected(Watcher *watcher) override;
    void onConnected(Watcher *watcher, const Tag &tag) override;
    void onOutdated(Watcher *watcher, long second, bool history) override;
    void onOutdated(Watcher *watcher, const Tag &tag, long second, bool history) override;
    ~Mta() override;

    /// The fixed facts of the address's configured name; null when it has none or the name is refused (a warning).
    static std::shared_ptr<MtaInfo> named(const Norvander::Dns::IpAddress &address, const Local::Names &names,
                                          const std::shared_ptr<Local::ExternalMta> &record);
    /// Replaces the facts.
    void install(const std::shared_ptr<MtaInfo> &facts);
    /// Whether this MTA may send the message; the router passes false.
    bool usable(const Email::Deliverable &deliverable, bool check) const;
    void available(bool available);
    /// Moves the MTA to the pool; nothing when it is there already.
    void assign(MtaPool *pool);
    void refresh(const LocalIps &ips);
    void refresh(const Local::ExternalMtas &mtas);
    void refresh(const Local::Names &names);
    void refresh(const Local::Pauses &pauses);
    void refresh(const Local::Errors &errors);

    /// The pair with the remote IP, made when missing; null for an IP of the other family.
    MtaIp *ip(Ip *ip);
    MtaIp *ip(const Norvander::Dns::IpAddress &address);
    /// The existing pair with the domain group, or null.
    const MtaDomainGroup *domaingroup(const DomainGroup *group) const;
    /// The same, made when missing and `create` is true.
    MtaDomainGroup *domaingroup(DomainGroup *group, bool create);

    /// Saves the counted forced errors and the schedule states of the pairs.
    void save(Database::Saver *saver);
    bool used() const;
    /// One bounded step over the pairs with domain groups and with remote IPs.
    Cleaned cleanup(size_t domaingroups, size_t ips);
    /// Drops the messages held in memory; with true also the per-tag parking.
    void release(bool all);
    void release(const Tag &tag);

    /// The parking queue for a message with these tags, or null when it may go on.
    RabbitMQ::Temporary *parking(const Tags &tags);
    /// That tag's parking queue, made when missing.
    RabbitMQ::Temporary *parking(const Tag &tag);
    unsigned long parked(const std::function<void(const Tag &, unsigned long)> &callback) const;
    unsigned long parked(const Tag &tag) const;
    unsigned long inmemory(const std::function<void(const Tag &, unsigned long)> &callback) const;
    unsigned long inmemory(const Tag &tag) const;

    /// The MTA's own state; with `parts` also that of its pairs.
    void catchup(Watcher *watcher, bool parts) const;
    void catchup(Watcher *watcher, const Tag &tag, bool parts) const;

    /// Never null.
    Pool *pool() const { return _pool->pool(); }
    /// The same as the MTA and its pairs see it.
    MtaPool *mtapool() const { return _pool; }
    const Norvander::Dns::IpAddress &address() const { return _address; }
    /// Null for the MTA of a local address.
    const std::shared_ptr<Local::ExternalMta> &external() const { return _external; }
    /// The current facts. Any thread.
    std::shared_ptr<MtaInfo> info() const { return _info.load(); }
    bool available() const { return _available; }
    const Paused &pauses() const { return _paused; }
    Errors &errors() { return _errors; }
    const Errors &errors() const { return _errors; }
    MtaIps &ips() { return _ips; }
    const MtaIps &ips() const { return _ips; }
    MtaDomainGroupMap &domaingroups() { return _domaingroups; }
    const MtaDomainGroupMap &domaingroups() const { return _domaingroups; }
    /// Messages without a recipient, counted per tag by the root's intake.
    TaggedCounter<60> &counter() { return _counter; }
    const TaggedCounter<60> &counter() const { return _counter; }
    /// Seconds until the host name is looked up again.
    double relookup() const { return _timer.remaining(); }

private:
    /// Starts a reverse lookup of the address unless one runs.
    void lookup();
    /// The next lookup after `after` seconds, then every `repeat` seconds (0: once).
    void rearm(double after, double repeat);
    /// Facts with the host name, keeping the external record's connection data.
    std::shared_ptr<MtaInfo> facts(Norvander::Dns::Hostname host, bool fixed) const;

    MtaRoot *_root;
    Context *_context;
    MtaPool *_pool;
    Norvander::Dns::IpAddress _address;
    std::shared_ptr<Local::ExternalMta> _external;
    AtomicSharedPointer<MtaInfo> _info;
    Paused _paused;
    Errors _errors;
    MtaIps _ips;
    MtaDomainGroupMap _domaingroups;
    RabbitMQ::Temporary _parking;
    std::map<Tag, std::unique_ptr<RabbitMQ::Temporary>> _tagparking;
    Norvander::Event::TimerWatcher _timer;
    bool _available = true;
    bool _registered = false;
    TaggedCounter<60> _counter;
    /// The reverse lookup while it runs; it deletes itself once it has answered.
    CountedDns::Tracked *_lookup = nullptr;
};

/**
 * The counters of one sending MTA for one second: its messages without recipients, each of its pairs with remote
 * IPs once, and per destination domain group name (groups without domains left out) the pairs with those groups
 * with their remote IPs' pairs; live also the parked and queued messages of the MTA and its pairs.
 */
class MtaCounters : public Counters
{
public:
    MtaCounters(const Mta *mta, long second, bool history);
    /// The counts of one tag only, without a split by tag.
    MtaCounters(const Mta *mta, long second, bool history, const Tag &tag);
    ~MtaCounters() override;

    /// Keyed by the domain group's name; groups of one name share an entry.
    void domains(const Visitor &visitor) const override;

private:
    void walk(const Mta *mta, long second, bool history, const Tag *tag);

    /// The block of each pair with a remote IP, for the entries of the groups that use it.
    std::unordered_map<const MtaIp *, Totals> _blocks;
    std::map<std::string, Totals> _domains;
};

} // namespace Status
