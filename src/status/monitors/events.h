#pragma once
/*
 * The live events of the delivery state for the web console, built on the main
 * loop (the SMTP client's on its worker) only when somebody watches: the
 * per-second "counters", "dns" and "runtime" reports, the "mta" and "pool"
 * introductions and the pause and forced-error changes (the conversation of a
 * connection that spies follow is the SMTP code's). Each is an `Events::Message`:
 * "event" first, then the members below in their order. The events of one node start
 * with the node's identity members; the root's have none.
 */
#include "foundation/json/value.h"
#include "status/base/message.h"

#include <cstdint>
#include <string_view>

namespace Capacity
{
class Setting;
class Settings;
} // namespace Capacity

namespace Local
{
class Paused;
}

namespace Result
{
class Error;
}

namespace Norvander::Dns
{
enum class Error : int;
class Hostname;
class IpAddress;
} // namespace Norvander::Dns

namespace Status
{
class Counters;
class DomainGroup;
class Error;
class Mta;
class MtaDomainGroup;
class MtaIp;
class Pool;
class PoolDomainGroup;
class Reduced;
class Root;
class RuntimeCounter;
class Tag;
class Totals;
} // namespace Status

namespace Events
{

/**
 * "counters": one object's report of one second, from its snapshot. A member is
 * left out when it would be empty; a listed item whose totals are empty has
 * "name" only.
 */
class Counters : public Message
{
public:
    /// The 24 counters of one record as the console's array: bytes, connects, reuses,
    /// attempts, unassignable, deliveries, errors, greylisted, expired, norecipients,
    /// noips, notsecure, nobody, strange, forced errors, forced greylisted, untried
    /// errors, untried greylisted, connections, connecting, idle, queue, assigned, parked.
    class Wrapper : public Norvander::JSON::Value
    {
    public:
        explicit Wrapper(const Status::Totals &totals);
    };

    /// The root's report for all messages.
    Counters();
    /// The root's report of one tag: "tag" follows "event".
    explicit Counters(const Status::Tag &tag);
    /// A node's report: its identity follows "event".
    template <typename Node> explicit Counters(const Node *node);
    template <typename Node> Counters(const Node *node, const Status::Tag &tag);
    ~Counters() override;

    /// "data": the snapshot's own totals, unless empty.
    void extract_data(const Status::Counters &counters);
    /// "tags": {"name": the tag, "data"} per entry of the snapshot's per-tag totals. Never in the report of one tag.
    void extract_tags(const Status::Counters &counters);
    /// "pools", {"name": id, "data"} per item of the snapshot's `pools` visitor.
    void extract_pools(const Status::Counters &counters);
    /// "mtas", {"name": address text, "data"}.
    void extract_mtas(const Status::Counters &counters);
    /// "domains", {"name": the name of the domain group or domain, "data"}.
    void extract_domains(const Status::Counters &counters);
    /// "ips", {"name": remote address text, "data"}.
    void extract_ips(const Status::Counters &counters);
    /// All of them in that order; what the snapshot does not list stays out.
    void extract(const Status::Counters &counters);
};

/// "runtime": the root's long-term counters, "deliveries" then "consumed"; live seconds only.
class Runtime : public Message
{
public:
    /// {"minute": [total, peak], "hour": [total, peak], "day": [total, peak], "total": n}.
    /// Brings the counter's rings to the current second first.
    class Wrapper : public Norvander::JSON::Value
    {
    public:
        explicit Wrapper(const Status::RuntimeCounter &counter);
    };

    Runtime(const Status::RuntimeCounter &deliveries, const Status::RuntimeCounter &consumed);
    ~Runtime() override;
};

/// "dns": the DNS lookups of the delivery state in one second: "started", "completed", "threads" (0).
class Dns : public Message
{
public:
    /// A replayed second.
    Dns(uint64_t started, uint64_t completed);
    /// A live second: also "active", the lookups in flight now.
    Dns(uint64_t started, uint64_t completed, uint64_t active);
    ~Dns() override;
};

/// A sending MTA's reverse lookup outcome as the console names it: "ok", "servfail" (1 to 3), "nxdomain", "nodata",
/// "system", "unknown" for any other code.
const char *outcome(Norvander::Dns::Error state);

/// "mta": a sending MTA as a new console monitor learns it: "from" and "mta" (its address
/// text), "name" (its host name), "pool_id", "state" (the reverse lookup's outcome as a word).
class Mta : public Message
{
public:
    explicit Mta(const Status::Mta *mta);
    ~Mta() override;
};

/// "pool": "from" and "pool" (the pool's id), "name" ("default" for the default pool, id 0).
class Pool : public Message
{
public:
    explicit Pool(const Status::Pool *pool);
    ~Pool() override;
};

/// "paused": ["tag"], "id", "cluster", ["alias" when not empty].
class Paused : public Message
{
public:
    template <typename Node> Paused(const Node *node, const Local::Paused &paused);
    template <typename Node> Paused(const Node *node, const Status::Tag &tag, const Local::Paused &paused);
    ~Paused() override;
};

/// "resumed": ["tag"], "id", "cluster"; never "alias".
class Resumed : public Message
{
public:
    template <typename Node> Resumed(const Node *node, const Local::Paused &paused);
    template <typename Node> Resumed(const Node *node, const Status::Tag &tag, const Local::Paused &paused);
    ~Resumed() override;
};

/// "blocked": ["tag"], "id", "code", "extended", "description" (as stored), "cluster", ["alias" when not empty].
class Blocked : public Message
{
public:
    template <typename Node> Blocked(const Node *node, const Status::Error &error);
    template <typename Node> Blocked(const Node *node, const Status::Tag &tag, const Status::Error &error);
    ~Blocked() override;
};

/// "unblocked": ["tag"], "id", "code", "extended", "description", ["alias"]; never "cluster".
class Unblocked : public Message
{
public:
    template <typename Node> Unblocked(const Node *node, const Status::Error &error);
    template <typename Node> Unblocked(const Node *node, const Status::Tag &tag, const Status::Error &error);
    ~Unblocked() override;
};

/// "overflown": a queue of the node began to park messages (for a domain group: its first queue did).
class Overflown : public Message
{
public:
    explicit Overflown(const Status::DomainGroup *group);
    explicit Overflown(const Status::MtaDomainGroup *pair);
    explicit Overflown(const Status::PoolDomainGroup *pair);
    ~Overflown() override;
};

/// "flushed": the node's queue ended parking (for a domain group: its last overflowing queue did).
class Flushed : public Message
{
public:
    explicit Flushed(const Status::DomainGroup *group);
    explicit Flushed(const Status::MtaDomainGroup *pair);
    explicit Flushed(const Status::PoolDomainGroup *pair);
    ~Flushed() override;
};

/**
 * "capacity": the node's effective setting and the capacities it came from. After the identity, the setting's
 * keys ("retry_bind_errors" and "maxqueue" too for a node whose identity has no "from"), then "sources": the
 * built-in defaults, each stored capacity among the setting's sources that the settings still hold (with "id"
 * and "name"), and for a sending MTA's pair during a flood reduction the flood response; then, during a
 * reduction, "reduced".
 */
class Capacity : public Message
{
public:
    Capacity(const Status::DomainGroup *group, const ::Capacity::Settings &settings,
             const ::Capacity::Setting &setting);
    /// A pool, a sending MTA, or the pair of either with a domain group.
    template <typename Node>
    Capacity(const Node *node, const ::Capacity::Settings &settings, const ::Capacity::Setting &setting);
    /// With the pair's flood reduction while it is in force; a response the settings no longer hold is no source.
    Capacity(const Status::MtaDomainGroup *pair, const ::Capacity::Settings &settings,
             const ::Capacity::Setting &setting, const Status::Reduced &reduced);
    ~Capacity() override;

    /// The array of "sources", shared with the event.
    const Norvander::JSON::Value &sources() const { return _sources; }

private:
    /// The built-in defaults, then every stored capacity of the setting that the settings still hold.
    void collect(const ::Capacity::Settings &settings, const ::Capacity::Setting &setting);

    Norvander::JSON::Value _sources;
};

/**
 * "reduced": a sending MTA's pair with a domain group started or moved on in a flood reduction. After the identity,
 * "since" (the start as an SQL time in UTC), "pause" and "duration" (each a `Times`), "code" and "message" (the
 * flood reply), "id" (the flood response), "state": "paused", "reduced" or "finished".
 */
class Reduced : public Message
{
public:
    /// {"elapsed": required - remaining, "remaining", "required"}, all doubles. The remaining time of the reduced
    /// phase counts from the start of the pause, so during the pause it exceeds what is required.
    class Times : public Norvander::JSON::Value
    {
    public:
        Times(double required, double remaining);
    };

    Reduced(const Status::MtaDomainGroup *pair, const Status::Reduced &reduced);
    ~Reduced() override;
};

/// "normalized": a delivery lifted the pause of that pair's queue; its identity only.
class Normalized : public Message
{
public:
    explicit Normalized(const Status::MtaDomainGroup *pair);
    ~Normalized() override;
};

/// "offlinegroup": every remote IP of a sending MTA's pair with a domain group is offline; "until", when known,
/// the earliest next attempt over them as an SQL time in UTC.
class OfflineGroup : public Message
{
public:
    explicit OfflineGroup(const Status::MtaDomainGroup *pair);
    ~OfflineGroup() override;
};

/// "onlinegroup": a remote IP of that pair is back.
class OnlineGroup : public Message
{
public:
    explicit OnlineGroup(const Status::MtaDomainGroup *pair);
    ~OnlineGroup() override;
};

/**
 * "offline": a sending MTA towards one remote IP stopped connecting after a failure. After its identity,
 * "error" (the failure's record, shared) and "domains": per domain group of the remote IP that holds a domain,
 * {"name", "until"}, "until" being the MTA's next attempt towards the group in UTC when it has one; "domains"
 * is left out when no group qualifies.
 */
class Offline : public Message
{
public:
    Offline(const Status::MtaIp *mtaip, const Result::Error &error);
    ~Offline() override;
};

/// "online": the pair took up connecting again; its identity only.
class Online : public Message
{
public:
    explicit Online(const Status::MtaIp *mtaip);
    ~Online() override;
};

/// "domain": the pair now serves a domain group; its identity, then "domain": the group's name (null without one).
class Domain : public Message
{
public:
    Domain(const Status::MtaIp *mtaip, const Norvander::Dns::Hostname &name);
    /// The form of a catch-up, with "expire": when the remote IP leaves the group (0 once it is no longer listed).
    Domain(const Status::MtaIp *mtaip, const Norvander::Dns::Hostname &name, double expire);
    ~Domain() override;
};

} // namespace Events
