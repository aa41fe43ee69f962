#pragma once
/*
 * The live events of the delivery state for the web console, built on the main
 * loop (the SMTP client's on its worker) only when somebody watches: the
 * per-second "counters", "dns" and "runtime" reports, the pause and forced-error
 * changes and the other events of the nodes that read no more of a node than its
 * identity (the node as a `Subject`) and the values passed (the conversation of a
 * connection that spies follow is the SMTP code's; the events that read more of one
 * kind of node are with that node, as "mta" and "offline" in status/mtas/mtaevents.h
 * and "pool" in status/pools/poolevents.h). Each is an `Events::Message`: "event"
 * first, then the members below in their order. The events of one node start with
 * the node's identity members; the root's have none.
 *
 * It is the library status_monitors, which links: status_counters, status_base, local, capacity, dns,
 * foundation_toolbox, foundation_json.
 */
#include "foundation/json/value.h"
#include "status/base/message.h"
#include "status/monitors/subject.h"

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

namespace Norvander::Dns
{
enum class Error : int;
class Hostname;
class IpAddress;
} // namespace Norvander::Dns

namespace Status
{
class Counters;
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
    explicit Counters(const Status::Subject *node);
    Counters(const Status::Subject *node, const Status::Tag &tag);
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

/// The identity members of the node into an event's members; none for a null node, as for the root.
void identify(Norvander::JSON::Value &json, const Status::Subject *node);

/// "issue": a problem of a node, with "type" after the node's identity: "noip" (a group without remote IP, a pool
/// without available MTA, a sending MTA's pair with a group without one) or "reverse-lookup" (an MTA whose host name
/// could not be looked up).
class Issue : public Message
{
public:
    Issue(const Status::Subject *node, const char *type);
    ~Issue() override;
};

/// "paused": ["tag"], "id", "cluster", ["alias" when not empty].
class Paused : public Message
{
public:
    Paused(const Status::Subject *node, const Local::Paused &paused);
    Paused(const Status::Subject *node, const Status::Tag &tag, const Local::Paused &paused);
    ~Paused() override;
};

/// "resumed": ["tag"], "id", "cluster"; never "alias".
class Resumed : public Message
{
public:
    Resumed(const Status::Subject *node, const Local::Paused &paused);
    Resumed(const Status::Subject *node, const Status::Tag &tag, const Local::Paused &paused);
    ~Resumed() override;
};

/// "blocked": ["tag"], "id", "code", "extended", "description" (as stored), "cluster", ["alias" when not empty].
class Blocked : public Message
{
public:
    Blocked(const Status::Subject *node, const Status::ForcedError &error);
    Blocked(const Status::Subject *node, const Status::Tag &tag, const Status::ForcedError &error);
    ~Blocked() override;
};

/// "unblocked": ["tag"], "id", "code", "extended", "description", ["alias"]; never "cluster".
class Unblocked : public Message
{
public:
    Unblocked(const Status::Subject *node, const Status::ForcedError &error);
    Unblocked(const Status::Subject *node, const Status::Tag &tag, const Status::ForcedError &error);
    ~Unblocked() override;
};

/// "overflown": a queue of the node began to park messages (for a domain group: its first queue did).
class Overflown : public Message
{
public:
    /// A domain group or the pair of a pool or of a sending MTA with one.
    explicit Overflown(const Status::Subject *node);
    ~Overflown() override;
};

/// "flushed": the node's queue ended parking (for a domain group: its last overflowing queue did).
class Flushed : public Message
{
public:
    explicit Flushed(const Status::Subject *node);
    ~Flushed() override;
};

/**
 * "capacity": the node's effective setting and the capacities it came from. After the identity, the setting's
 * keys ("retry_bind_errors" and "maxqueue" too for a node whose identity has no "from"), then "sources": the
 * built-in defaults with every key, each stored capacity among the setting's sources that the settings still hold
 * (with "id" and "name"), and for a sending MTA's pair during a flood reduction the flood response (with its
 * "pattern" and "type"); then, during a reduction, "reduced".
 */
class Capacity : public Message
{
public:
    /// A domain group, a pool, a sending MTA, or the pair of either with a domain group.
    Capacity(const Status::Subject *node, const ::Capacity::Settings &settings, const ::Capacity::Setting &setting);
    /// A sending MTA's pair with a domain group, with its flood reduction while it is in force; a response the
    /// settings no longer hold is no source.
    Capacity(const Status::Subject *pair, const ::Capacity::Settings &settings, const ::Capacity::Setting &setting,
             const Status::Reduction &reduced);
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

    Reduced(const Status::Subject *pair, const Status::Reduction &reduced);
    ~Reduced() override;
};

/// "normalized": a delivery lifted the pause of that pair's queue; its identity only.
class Normalized : public Message
{
public:
    explicit Normalized(const Status::Subject *pair);
    ~Normalized() override;
};

/// "onlinegroup": a remote IP of that pair is back.
class OnlineGroup : public Message
{
public:
    explicit OnlineGroup(const Status::Subject *pair);
    ~OnlineGroup() override;
};

/// "online": the pair took up connecting again; its identity only.
class Online : public Message
{
public:
    explicit Online(const Status::Subject *mtaip);
    ~Online() override;
};

/// "domain": the pair now serves a domain group; its identity, then "domain": the group's name (null without one).
class Domain : public Message
{
public:
    Domain(const Status::Subject *mtaip, const Norvander::Dns::Hostname &name);
    /// The form of a catch-up, with "expire": when the remote IP leaves the group (0 once it is no longer listed).
    Domain(const Status::Subject *mtaip, const Norvander::Dns::Hostname &name, double expire);
    ~Domain() override;
};

} // namespace Events
