#pragma once
/*
 * The root of the in-memory state of outgoing delivery. The application makes
 * exactly one, after the settings loader, the broker connection and the SMTP
 * connection counter, and destroys it at shutdown. It takes in every message
 * consumed from the outbox and every message that one of its parking queues
 * hands back, sends each to the recipient domain (or smarthost) it is for, and
 * owns everything else of the delivery state: the remote IPs, domain groups,
 * pools, sending MTAs and domains, the installed settings snapshot, the pauses
 * and forced errors that apply to all delivery, the parking queues of paused
 * tags, the timers and the cleanup passes.
 *
 * It lives on the main loop, and so does every operation here except `info`,
 * which the SMTP server's sessions call on their worker threads. Messages are
 * shared pointers: one that the containers let go and nobody else holds is
 * rejected to its broker queue, which delivers it again.
 *
 * The delivery state's roles below the root (pipes, monitors, queues, domains, sending MTAs, pools) reach it only
 * through the interfaces they declare (`PipeRoot`, `QueueRoot`, `DomainRoot`, `MtaRoot`) and through
 * `Context`; some of its tests link stand-ins of a pipe, a processor, a monitor and a journal from
 * `tests/status/doubles/`.
 *
 * It is the library status, which links: every role below it (status_pools, status_mtas, status_domains,
 * status_queues, status_monitors, status_pipes) and status_security, status_counters, status_base, status_cluster,
 * threads, email, result, rabbitmq, rewrites, responses, local, database, capacity, config, global, dns,
 * foundation_event, foundation_logging, foundation_json.
 *
 * The root as owner and hub (namespace `Status`, main loop only): it owns, besides the nodes, the counted DNS front
 * end and its resolver with the AD bit and partial address answers, asking "dns-nameserver" or else the system's
 * servers, the saver and its counters; `add` refuses while an untagged pause holds, counts "consumed" unless seen,
 * and finishes a message without a valid recipient, failed or delayed by a final rewrite trigger, or suppressed,
 * with an untried result; `republish`; the rewrite rules: `activate` when built and in `refresh`, which lets every
 * held message go when the rules' fingerprint changed, `name` (as `Capacity::Recipients`: the domain made and marked
 * as named), and `rewrite`, the complex pass that `route` starts with, republishing what a rule failed or delayed;
 * `route`, the root's step after validation at the `Route` stage: the rewrite pass, then the message goes to its
 * domain at the `Queue` stage when one of its addresses is a sending MTA here, or when it has no addresses and names
 * no pool or one that exists; else the cluster peer owning one of its addresses may take it, and otherwise it is
 * counted unassignable and fails ("bind" `NoSourceIp` or `NoPool`, retried under "retry_bind_errors"); the response
 * rules: `activate` when built and in `refresh`, which then has every domain group rebuild its list; one parking
 * holder " tag:<tag>" per paused tag, flushed when let go; `release` through domain groups, pools, MTAs and domains;
 * the catch-up of its pauses and forced errors and then of everything below it; registered once in the broker
 * layer's watcher list while watched; `RootWatchers` (every monitor of the tree, and whether any watches).
 *
 * How the root follows the settings (namespace `Status`, main loop only): `Root::install` of a snapshot (a running
 * cleanup pass ended, every domain's settings mark cleared, the new snapshot the root's at once so that what the
 * refreshes make reads the new settings, each record compared by its content hash with the one the previous
 * snapshot held) and its eleven `refresh` forms in the order pools, pauses, capacities, DNS overrides, MTA names,
 * forced errors, external MTAs, IP-range groups, MX-pattern groups, response rules, rewrite rules: a changed record
 * goes to exactly its containers; the capacities, pauses, forced errors, rewrite and response rules activate
 * themselves every time (their domains made and marked, `enforce` for the rows naming a sending address or pool
 * with a domain), the response rules always reach the groups, changed rewrite rules let every in-memory message go
 * (`release(true)`); changed pauses go to the remote IPs, groups, MTAs and pools, then the delivery-wide set (kept
 * when only ids of the same scope changed, else announced through `RootWatchers` and taken over), the tag parking
 * holders whose tag lost its pause flushed, every paused tag released, `release(false)` under an untagged pause
 * else the groups' queues run; changed forced errors announced as "blocked"/"unblocked", the hits since the last
 * save kept by row id, then passed to the pools, MTAs and groups; `Root::install(LocalIps)`; construction's
 * activation of the same records; `Root::enforce` (an available MTA or an existing pool with a domain: the pair at
 * once when the domain has its group, else an `Enforcer<Mta>`/`Enforcer<Pool>` on the domain's waiter list that
 * keeps the address or pool id, finds the object again when the group is known and deletes itself, and goes with
 * the domain when the domain goes first) and `mtaIp`, `poolIp`, `ip`, `domain` of `Local::DeliveryState`.
 */
#include "capacity/recipients.h"
#include "config/localips.h"
#include "database/saver.h"
#include "dns/resolver.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "local/deliverystate.h"
#include "rabbitmq/handler.h"
#include "rabbitmq/watcher.h"
#include "status/base/tag.h"
#include "status/counters/context.h"
#include "status/counters/counteddns.h"
#include "status/counters/counter.h"
#include "status/counters/taggedcounter.h"
#include "status/counters/watchable.h"
#include "status/domains/owner.h"
#include "status/monitors/subject.h"
#include "status/mtas/mtas.h"
#include "status/mtas/owner.h"
#include "status/pipes/owner.h"
#include "status/queues/errors.h"
#include "status/queues/owner.h"
#include "status/root/mtadata.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace Capacity
{
class Settings;
}

namespace Cluster
{
class Link;
}

namespace Config
{
class File;
}

namespace Database
{
class Snapshot;
class UpdateFlag;
} // namespace Database

namespace Email
{
class Message;
}

namespace Events
{
class Message;
}

namespace Local
{
class DNS;
class Errors;
class ExternalMtas;
class IpRangeGroups;
class MxPatternGroups;
class Names;
class Pauses;
class Pools;
} // namespace Local

namespace Norvander::Dns
{
class Hostname;
class IpAddress;
} // namespace Norvander::Dns

namespace Norvander::Event
{
class Loop;
}

namespace RabbitMQ
{
class Connection;
class Temporary;
} // namespace RabbitMQ

namespace Responses
{
class Settings;
}

namespace Result
{
class Untried;
}

namespace Rewrites
{
class Settings;
}

namespace Smtp
{
class Connections;
}

namespace Status
{

class Cleaner;
class CountedDns;
class Domain;
class DomainGroup;
class DomainGroups;
class Domains;
class Errors;
class Ips;
class MtaInfo;
class Paused;
class Pool;
class Pools;
class RuntimeCounter;
class Tag;
class Tags;

/**
 * The delivery-state root. As a broker handler it receives the outbox's messages
 * and those of its parking queues; as a watchable the web console follows the
 * whole delivery state through it; as a broker-layer watcher it relays that
 * layer's events to its monitors while it is watched; as the saver's handler it
 * hears which settings groups were written; activating settings records asks it
 * to make the objects they name exist; as the `Context` its roles hold it gives
 * them the shared services without their linking it; the connections, the sending
 * MTAs and the pools, and the domain groups reach it through `PipeRoot`, `MtaRoot`
 * and `DomainRoot`.
 */
class Root : public Norvander::Event::TimerHandler,
             public RabbitMQ::Handler,
             public MtaData,
             public Watchable,
             public RabbitMQ::Watcher,
             public Database::SaveHandler,
             public Local::DeliveryState,
             public Capacity::Recipients,
             public PipeRoot,
             public Context,
             public DomainRoot,
             public MtaRoot,
             public Subject
{
public:
    /// Builds the whole delivery state from the snapshot and activates its settings records;
    /// the snapshot is the installed one until the first `install`.
    Root(Norvander::Event::Loop *loop, RabbitMQ::Connection *connection, Smtp::Connections *connections,
         const Config::File &config, const std::shared_ptr<Database::Snapshot> &snapshot, Cluster::Link *cluster,
         Mtas::Handler *handler);
    Root(const Root &) = delete;
    Root &operator=(const Root &) = delete;

    /// Names no node: an event of the whole delivery state has no identity members.
    void identify(Events::Identity &identity) const override;

    using TimerHandler::onExpired;
    /// Every second: saves, writes the minute's memory and connection lines, starts cleanup passes.
    void onExpired() override;
    /// `add`; a refused message is republished at once.
    void onReceived(RabbitMQ::Connection *connection, const std::shared_ptr<Email::Message> &message) override;
    /// An event of the broker layer, on the main loop: to every monitor of the root.
    void send(const Events::Message &message) override;
    /// The saver wrote these groups: a reload of the suppressions and pauses for the cluster.
    void onSaved(const Database::UpdateFlag &groups) override;
    /// Registers with the broker layer's watchers while watched.
    void onMonitored(bool monitored) override;
    /// The catch-up of the root and of everything below it.
    void onConnected(Status::Watcher *watcher) override;
    void onConnected(Status::Watcher *watcher, const Tag &tag) override;
    /// "counters", "dns" and, for a live second, "runtime".
    void onOutdated(Status::Watcher *watcher, long second, bool history) override;
    /// "counters" of the tag only.
    void onOutdated(Status::Watcher *watcher, const Tag &tag, long second, bool history) override;
    /// Saves once more, lets every message go and flushes the parking queues.
    ~Root() override;
    std::shared_ptr<MtaInfo> info(const Norvander::Dns::IpAddress &ip) const override;

    void mtaIp(const Norvander::Dns::IpAddress &local, const Norvander::Dns::IpAddress &remote) override;
    void poolIp(int pool, const Norvander::Dns::IpAddress &remote) override;
    void ip(const Norvander::Dns::IpAddress &remote) override;
    /// Marks the domain as named by the settings and makes sure the MTA's object towards
    /// its group exists, now or once the group is known. Nothing for an IP that is no sending MTA.
    void enforce(const Norvander::Dns::IpAddress &local, const Norvander::Dns::Hostname &domain) override;
    /// The same for the pool of the id; nothing for an id that no pool has.
    void enforce(int pool, const Norvander::Dns::Hostname &domain) override;
    void domain(const Norvander::Dns::Hostname &domain) override;
    /// Gets or makes the ordinary recipient domain and marks it as named by a setting.
    void name(const Norvander::Dns::Hostname &domain) override;

    /**
     * Takes one message in. False: refused while all delivery is paused, nothing
     * counted or changed, and the caller must republish it. True: taken care of
     * (filed under its domain, or finished with an untried result).
     */
    bool add(const std::shared_ptr<Email::Message> &message) override;
    /// The routing decision (`Processor`) for a message of a queue towards the group, held to the addresses of
    /// its greylisted attempt while they exist.
    bool decide(const Email::Deliverable &deliverable, const QueueGroup &group) override;
    /// The routing checks of a message its domain group validated at the `Route` stage: complex rewrites, then a
    /// sending MTA or pool, or an untried result when it cannot be assigned here.
    void route(const DomainGroup *group, const std::shared_ptr<Email::Message> &message) override;
    /**
     * The complex rewrite pass of a validated message whose group has the recipient domain names `domains`, the
     * first step of `route`: true when a rule took it out of delivery (failed or delayed, through `republish`).
     */
    bool rewrite(const std::set<Norvander::Dns::Hostname> &domains, const std::shared_ptr<Email::Message> &message);
    /// Finishes a message that a rewrite rule failed or delayed; always true.
    bool republish(const std::shared_ptr<Email::Message> &message);
    /// The parking queue of the tag (" tag:" + its text), made on first use. Owned by the root.
    RabbitMQ::Temporary *parking(const Tag &tag);
    /// The parking queue of the first of the tags that is paused for all delivery, else null.
    RabbitMQ::Temporary *parking(const Tags &tags) override;
    /// Calls `callback` per tag with the messages parked for it, in tag order; the sum.
    size_t parked(const std::function<void(const Tag &, unsigned long)> &callback) const;
    /// 0 for a tag without a parking queue.
    size_t parked(const Tag &tag) const;
    /// Domain groups, pools, sending MTAs and domains let their in-memory messages go;
    /// with `all` the tag parking queues go too.
    void release(bool all);
    void release(const Tag &tag);
    /// Null for a name that no pool has.
    Pool *pool(const char *name);
    SendingPair *mtapair(const Norvander::Dns::IpAddress &address, DomainGroup *group) override;
    GroupPair *poolpair(const char *name, DomainGroup *group) override;
    /// The facts of the MTA that `Mtas::get` finds for the message.
    std::shared_ptr<MtaInfo> info(const Email::Message &message) const override;
    const ExtWatcher &senders() const override;
    MtaPool *pool(const Norvander::Dns::IpAddress &address) override;
    bool itself(const Norvander::Dns::IpAddress &address, bool chosen) const override;

    /// Passes each changed settings record to the objects that use it, then keeps the snapshot.
    void install(const std::shared_ptr<Database::Snapshot> &snapshot);
    /// The machine's addresses changed.
    void install(const LocalIps &ips);
    void refresh(const Local::Pools &pools);
    void refresh(const Local::Pauses &pauses);
    void refresh(const Capacity::Settings &capacity);
    void refresh(const Local::DNS &dns);
    void refresh(const Local::Names &names);
    void refresh(const Local::Errors &errors);
    void refresh(const Local::ExternalMtas &mtas);
    void refresh(const Local::IpRangeGroups &groups);
    void refresh(const Local::MxPatternGroups &groups);
    void refresh(const Responses::Settings &responses);
    void refresh(const Rewrites::Settings &rewrites);
    /// Error hit counts and MTA and group state through the saver, at most every 5 seconds.
    void save();
    /// One step of the running cleanup pass.
    void cleanup();

    /// The "paused" and "blocked" events of the root's own pauses and forced errors.
    void catchup(Status::Watcher *watcher) const override;
    /// The same of the untagged ones and those of the tag.
    void catchup(Status::Watcher *watcher, const Tag &tag) const override;

    Norvander::Event::Loop *loop() const override { return Watchable::loop(); }
    const Config::File &config() const override;
    Smtp::Connections *connections() const override;
    /// The lookup front end of the delivery state, counting lookups in progress.
    CountedDns *dns() override;
    Norvander::Dns::Resolver *resolver();
    const std::shared_ptr<Database::Snapshot> &snapshot() const override;
    /// The broker connection, to which the parking queues are bound.
    RabbitMQ::Connection *connection() const override;
    Cluster::Link *cluster() const override;
    Database::Saver *saver() override;
    /// The delivery-wide pauses and forced errors.
    const Paused &paused() const override;
    Errors &errors() override;
    const Errors &errors() const override;
    Ips &ips() override;
    DomainGroups &domaingroups() override;
    Pools &pools();
    Mtas &mtas() override;
    /// The root itself, which takes back what parking queues hand back.
    RabbitMQ::Handler *handler() override { return this; }
    /// The root is the context its queues and MTAs run in.
    Context *context() override { return this; }
    PipeRoot *piperoot() override { return this; }
    QueueRoot *queueroot() override { return this; }
    Domains &domains();
    void domains(const std::function<void(Domain &)> &callback);
    void domaingroups(const std::function<void(DomainGroup &)> &callback);
    /// Messages delivered; an MTA x remote IP adds what its pipes delivered.
    RuntimeCounter &deliveries() override;
    /// Messages taken in for the first time.
    const RuntimeCounter &consumed() const { return _consumed; }
    /// Per tag: messages failed by a rewrite rule, and messages that no pool or source IP could take.
    const TaggedCounter<60> &rewritten() const { return _rewritten; }
    const TaggedCounter<60> &unassignable() const { return _unassignable; }
    /// Per tag: messages passed on for delivery by `route`.
    const TaggedCounter<60> &passed() const { return _passed; }
    /// Console monitors subscribed anywhere in the delivery state: one more per subscription,
    /// one less when a subscribed monitor goes.
    void monitors(int delta) override;
    uint64_t monitors() const override;
    Watchable &watchable() override { return *this; }

private:
    /// The domain a message goes to: its smarthost's host, else its recipient's domain; made when new.
    Domain &destination(const std::shared_ptr<Email::Message> &message);

    /// Whether the settings send from the address: a default address of the records, a pool's, an external MTA's.
    bool sends(const Norvander::Dns::IpAddress &address) const;
    /// `route` hands the message on to its domain at the `Queue` stage, counted under its tags.
    void pass(Domain &domain, const std::shared_ptr<Email::Message> &message);
    /// The "[Memory]" line with the sizes of the containers, and its time.
    void memory();
    /// The settings records of the installed snapshot make the objects they name exist and mark their domains.
    void activate();
    /// What a refresh compares its record with: during `install` the previous snapshot, else the installed one.
    const Database::Snapshot &compared() const;

    /// The result of an intake step goes to the message with its sending MTA's facts; a message that did not
    /// pass itself on goes back to the outbox as it is.
    bool finish(const std::shared_ptr<Email::Message> &message, const std::shared_ptr<MtaInfo> &info,
                const Result::Untried &result);

    // In the order of construction.
    const Config::File *_config;
    Smtp::Connections *_connections;
    /// The machine's addresses as the sending MTAs were last given them.
    LocalIps _machine;
    CountedDns _dns;
    /// Built after the front end, which only keeps its address.
    Norvander::Dns::Resolver _resolver;
    std::shared_ptr<Database::Snapshot> _snapshot;
    /// The snapshot before the one `install` is passing on, for the comparisons; null outside `install`.
    std::shared_ptr<Database::Snapshot> _previous;
    /// By tag text, byte-wise.
    std::map<Tag, std::unique_ptr<RabbitMQ::Temporary>> _parking;
    std::unique_ptr<Paused> _paused;
    Errors _errors;
    std::unique_ptr<Ips> _ips;
    RabbitMQ::Connection *_connection;
    std::unique_ptr<DomainGroups> _domaingroups;
    std::unique_ptr<Pools> _pools;
    std::unique_ptr<Mtas> _mtas;
    std::unique_ptr<Domains> _domains;
    /// Every second, started last of the members.
    Norvander::Event::TimerWatcher _timer;
    std::unique_ptr<Database::Saver> _saver;
    /// Whole seconds; 0 at first, so the first tick saves.
    long _lastsave = 0;
    /// While a cleanup pass runs; a new snapshot ends it.
    std::unique_ptr<Cleaner> _cleaner;
    /// Whole seconds of the last "[Memory]" line; the construction time at first.
    long _lastmemory;
    Cluster::Link *_cluster;
    TaggedCounter<60> _rewritten;
    TaggedCounter<60> _unassignable;
    TaggedCounter<60> _passed;
    RuntimeCounter _deliveries;
    RuntimeCounter _consumed;
    uint64_t _monitors = 0;
    /// In the broker layer's watcher list.
    bool _registered = false;
};

/**
 * Every monitor of the delivery tree as one watcher: the root's, the domain
 * groups', the remote IPs', then pool by pool and MTA by MTA with their parts.
 * Announces changes of the root's pauses and forced errors everywhere. Made on
 * the stack for one call; main loop only.
 */
class RootWatchers : public ExtWatcher
{
public:
    explicit RootWatchers(Root *root) : _root(root) {}
    ~RootWatchers() override = default;
    void notify(const Events::Message &message) const override;
    void notify(const Tag &tag, const Events::Message &message) const override;
    /// With `tagged`: whether any console monitor is subscribed anywhere (one count); else
    /// whether some object has a subscription for all messages.
    bool monitored(bool tagged) const override;

private:
    Root *_root;
};

} // namespace Status
