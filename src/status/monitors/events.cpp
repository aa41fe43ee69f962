#include "status/monitors/events.h"

#include "capacity/json.h"
#include "capacity/settings.h"
#include "foundation/toolbox/datetime.h"
#include "local/pauses.h"
#include "status/base/tag.h"
#include "status/counters/counter.h"
#include "status/counters/totals.h"
#include "status/domains/domaingroup.h"
#include "status/domains/ip.h"
#include "status/monitors/counters.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtaip.h"
#include "status/mtas/reduced.h"
#include "status/pools/pool.h"
#include "status/pools/pooldomaingroup.h"
#include "status/pools/poolip.h"
#include "status/queues/errors.h"
#include "status/root/root.h"

#include <algorithm>

namespace Events
{

using Norvander::JSON::Value;

namespace
{

/// {"name": name, "data": [...]}, without "data" for an empty record.
Value entry(const Value &name, const Status::Totals &totals)
{
    Value result(fjson_type_object);
    result.set("name", name);
    if (totals) result.set("data", Counters::Wrapper(totals));
    return result;
}

/// [total, peak] of a ring brought to the current second.
template <unsigned long N> Value window(const Status::Counter<N> &counter)
{
    counter.advance();
    Value result(fjson_type_array);
    result.append(Value(counter.total()));
    result.append(Value(counter.peak()));
    return result;
}

} // namespace

Counters::Wrapper::Wrapper(const Status::Totals &totals) : Value(fjson_type_array)
{
    // The console's order, which is not the record's: strange and the forced counters follow nobody.
    for (uint64_t count : {totals.bytes,         totals.connects,
                           totals.reuses,        totals.attempts,
                           totals.unassignable,  totals.deliveries,
                           totals.errors,        totals.greylisted,
                           totals.expired,       totals.norecipients,
                           totals.noips,         totals.notsecure,
                           totals.nobody,        totals.strange,
                           totals.forcedErrors,  totals.forcedGreylisted,
                           totals.untriedErrors, totals.untriedGreylisted,
                           totals.connections,   totals.connecting,
                           totals.idle,          totals.queue,
                           totals.assigned,      totals.parked})
        append(Value(count));
}

Counters::Counters() : Message("counters") {}

Counters::Counters(const Status::Tag &tag) : Message("counters")
{
    _json.set("tag", tag.value());
}

Counters::~Counters() = default;

void Counters::extract_data(const Status::Counters &counters)
{
    if (counters.totals()) _json.set("data", Wrapper(counters.totals()));
}

void Counters::extract_tags(const Status::Counters &counters)
{
    // The report of one tag covers that tag alone.
    if (_json.contains("tag")) return;
    Value list(fjson_type_array);
    for (const auto &[tag, totals] : counters.tagged())
        list.append(entry(tag.value(), totals));
    if (list.size() > 0) _json.set("tags", list);
}

namespace
{

using Visit = void (Status::Counters::*)(const Status::Counters::Visitor &) const;

/// One entry per listed item, also for items with empty totals; no member when nothing is listed.
void listing(Value &json, const char *member, const Status::Counters &counters, Visit visit)
{
    Value list(fjson_type_array);
    (counters.*visit)([&list](const Value &name, const Status::Totals &totals) { list.append(entry(name, totals)); });
    if (list.size() > 0) json.set(member, list);
}

} // namespace

void Counters::extract_pools(const Status::Counters &counters)
{
    listing(_json, "pools", counters, &Status::Counters::pools);
}

void Counters::extract_mtas(const Status::Counters &counters)
{
    listing(_json, "mtas", counters, &Status::Counters::mtas);
}

void Counters::extract_domains(const Status::Counters &counters)
{
    listing(_json, "domains", counters, &Status::Counters::domains);
}

void Counters::extract_ips(const Status::Counters &counters)
{
    listing(_json, "ips", counters, &Status::Counters::ips);
}

void Counters::extract(const Status::Counters &counters)
{
    extract_data(counters);
    extract_tags(counters);
    extract_pools(counters);
    extract_mtas(counters);
    extract_domains(counters);
    extract_ips(counters);
}

Runtime::Wrapper::Wrapper(const Status::RuntimeCounter &counter) : Value(fjson_type_object)
{
    set("minute", window(counter.minute()));
    set("hour", window(counter.hour()));
    set("day", window(counter.day()));
    set("total", Value(counter.total()));
}

Runtime::Runtime(const Status::RuntimeCounter &deliveries, const Status::RuntimeCounter &consumed) : Message("runtime")
{
    _json.set("deliveries", Wrapper(deliveries));
    _json.set("consumed", Wrapper(consumed));
}

Runtime::~Runtime() = default;

const char *outcome(Norvander::Dns::Error state)
{
    switch (static_cast<int>(state))
    {
    case 0:
        return "ok";
    case 1:
    case 2:
    case 3:
        return "servfail";
    case 4:
        return "nxdomain";
    case 5:
        return "nodata";
    case 6:
        return "system";
    default:
        return "unknown";
    }
}

namespace
{

/// "from" and "mta": the MTA's address as text.
void identify(Value &json, const Status::Mta *mta)
{
    Value address(static_cast<const char *>(DNS::Printable(mta->address())));
    json.set("from", address);
    json.set("mta", address);
}

/// "from" and "pool": the pool's id.
void identify(Value &json, const Status::Pool *pool)
{
    json.set("from", Value(pool->id()));
    json.set("pool", Value(pool->id()));
}

} // namespace

Mta::Mta(const Status::Mta *mta) : Message("mta")
{
    auto facts = mta->info();
    identify(_json, mta);
    _json.set("name", Value(facts->hostname().utf8()));
    _json.set("pool_id", Value(mta->pool() != nullptr ? mta->pool()->id() : uint64_t(0)));
    _json.set("state", Value(outcome(facts->state())));
}

Mta::~Mta() = default;

Pool::Pool(const Status::Pool *pool) : Message("pool")
{
    identify(_json, pool);
    _json.set("name", Value(pool->name()));
}

Pool::~Pool() = default;

Issue::Issue(const Status::Mta *mta, const char *type) : Message("issue")
{
    identify(_json, mta);
    _json.set("type", Value(type));
}

Issue::Issue(const Status::Pool *pool, const char *type) : Message("issue")
{
    identify(_json, pool);
    _json.set("type", Value(type));
}

Issue::~Issue() = default;

namespace
{

/// The members that say which node an event concerns; the root's events have none.
void identity(Value &, const Status::Root *) {}

/// A domain group's display name, null without text.
Value display(const Norvander::Dns::Hostname &name)
{
    return name.utf8() == nullptr ? Value() : Value(name.utf8());
}

void identity(Value &json, const Status::DomainGroup *group)
{
    Value name = display(group->name());
    json.set("to", name);
    json.set("domain", name);
}

void identity(Value &json, const Status::Ip *ip)
{
    Value address(static_cast<const char *>(DNS::Printable(ip->address())));
    json.set("to", address);
    json.set("ip", address);
}

void identity(Value &json, const Status::MtaDomainGroup *pair)
{
    Value address(static_cast<const char *>(DNS::Printable(pair->from())));
    Value name = display(pair->name());
    json.set("from", address);
    json.set("mta", address);
    json.set("to", name);
    json.set("domain", name);
}

void identity(Value &json, const Status::PoolDomainGroup *pair)
{
    Value id(pair->pool()->id());
    Value name = display(pair->domaingroup()->name());
    json.set("from", id);
    json.set("pool", id);
    json.set("to", name);
    json.set("domain", name);
}

void identity(Value &json, const Status::Mta *mta)
{
    identify(json, mta);
}

void identity(Value &json, const Status::Pool *pool)
{
    identify(json, pool);
}

// Through the inline accessors only, so that the events of MTAs and pools alone do not pull in the pairs.
void identity(Value &json, const Status::MtaIp *mtaip)
{
    Value from(static_cast<const char *>(DNS::Printable(mtaip->mta()->address())));
    Value to(static_cast<const char *>(DNS::Printable(mtaip->ip()->address())));
    json.set("from", from);
    json.set("mta", from);
    json.set("to", to);
    json.set("ip", to);
}

void identity(Value &json, const Status::PoolIp *poolip)
{
    Value id(poolip->pool()->id());
    Value to(static_cast<const char *>(DNS::Printable(poolip->ip()->address())));
    json.set("from", id);
    json.set("pool", id);
    json.set("to", to);
    json.set("ip", to);
}

void tagged(Value &json, const Status::Tag *tag)
{
    if (tag != nullptr) json.set("tag", tag->value());
}

} // namespace

Ip::Ip(const Status::MtaIp *mtaip, double expire, int weight) : Message("ip")
{
    identity(_json, mtaip);
    _json.set("expire", Value(expire));
    _json.set("weight", Value(static_cast<int64_t>(weight)));
}

namespace
{

void alias(Value &json, const Norvander::Dns::Hostname &alias)
{
    if (alias.utf8() != nullptr && *alias.utf8() != '\0') json.set("alias", Value(alias.utf8()));
}

void alias(Value &json, const std::string &alias)
{
    if (!alias.empty()) json.set("alias", Value(alias));
}

void pause(Value &json, const Status::Tag *tag, const Local::Paused &paused, bool named)
{
    tagged(json, tag);
    json.set("id", Value(paused.id));
    json.set("cluster", Value(paused.cluster));
    if (named) alias(json, paused.domain);
}

void error(Value &json, const Status::Tag *tag, const Status::Error &error, bool cluster)
{
    tagged(json, tag);
    json.set("id", Value(error.id));
    json.set("code", error.code);
    json.set("extended", error.extended);
    json.set("description", error.description);
    if (cluster) json.set("cluster", Value(error.cluster));
    alias(json, error.alias);
}

} // namespace

template <typename Node> Counters::Counters(const Node *node) : Message("counters")
{
    identity(_json, node);
}

template <typename Node> Counters::Counters(const Node *node, const Status::Tag &tag) : Message("counters")
{
    identity(_json, node);
    _json.set("tag", tag.value());
}

template Counters::Counters(const Status::DomainGroup *);
template Counters::Counters(const Status::DomainGroup *, const Status::Tag &);
template Counters::Counters(const Status::Ip *);
template Counters::Counters(const Status::Ip *, const Status::Tag &);
template Counters::Counters(const Status::Mta *);
template Counters::Counters(const Status::Mta *, const Status::Tag &);
template Counters::Counters(const Status::MtaIp *);
template Counters::Counters(const Status::MtaIp *, const Status::Tag &);
template Counters::Counters(const Status::MtaDomainGroup *);
template Counters::Counters(const Status::MtaDomainGroup *, const Status::Tag &);
template Counters::Counters(const Status::Pool *);
template Counters::Counters(const Status::Pool *, const Status::Tag &);
template Counters::Counters(const Status::PoolIp *);
template Counters::Counters(const Status::PoolIp *, const Status::Tag &);
template Counters::Counters(const Status::PoolDomainGroup *);
template Counters::Counters(const Status::PoolDomainGroup *, const Status::Tag &);

Issue::Issue(const Status::MtaDomainGroup *pair, const char *type) : Message("issue")
{
    identity(_json, pair);
    _json.set("type", Value(type));
}

Issue::Issue(const Status::PoolDomainGroup *pair, const char *type) : Message("issue")
{
    identity(_json, pair);
    _json.set("type", Value(type));
}

template <typename Node> Paused::Paused(const Node *node, const Local::Paused &paused) : Message("paused")
{
    identity(_json, node);
    pause(_json, nullptr, paused, true);
}

template <typename Node>
Paused::Paused(const Node *node, const Status::Tag &tag, const Local::Paused &paused) : Message("paused")
{
    identity(_json, node);
    pause(_json, &tag, paused, true);
}

Paused::~Paused() = default;

template <typename Node> Resumed::Resumed(const Node *node, const Local::Paused &paused) : Message("resumed")
{
    identity(_json, node);
    pause(_json, nullptr, paused, false);
}

template <typename Node>
Resumed::Resumed(const Node *node, const Status::Tag &tag, const Local::Paused &paused) : Message("resumed")
{
    identity(_json, node);
    pause(_json, &tag, paused, false);
}

Resumed::~Resumed() = default;

template <typename Node> Blocked::Blocked(const Node *node, const Status::Error &blocked) : Message("blocked")
{
    identity(_json, node);
    error(_json, nullptr, blocked, true);
}

template <typename Node>
Blocked::Blocked(const Node *node, const Status::Tag &tag, const Status::Error &blocked) : Message("blocked")
{
    identity(_json, node);
    error(_json, &tag, blocked, true);
}

Blocked::~Blocked() = default;

template <typename Node> Unblocked::Unblocked(const Node *node, const Status::Error &unblocked) : Message("unblocked")
{
    identity(_json, node);
    error(_json, nullptr, unblocked, false);
}

template <typename Node>
Unblocked::Unblocked(const Node *node, const Status::Tag &tag, const Status::Error &unblocked) : Message("unblocked")
{
    identity(_json, node);
    error(_json, &tag, unblocked, false);
}

Unblocked::~Unblocked() = default;

Overflown::Overflown(const Status::DomainGroup *group) : Message("overflown")
{
    identity(_json, group);
}

Overflown::Overflown(const Status::MtaDomainGroup *pair) : Message("overflown")
{
    identity(_json, pair);
}

Overflown::Overflown(const Status::PoolDomainGroup *pair) : Message("overflown")
{
    identity(_json, pair);
}

Overflown::~Overflown() = default;

Flushed::Flushed(const Status::DomainGroup *group) : Message("flushed")
{
    identity(_json, group);
}

Flushed::Flushed(const Status::MtaDomainGroup *pair) : Message("flushed")
{
    identity(_json, pair);
}

Flushed::Flushed(const Status::PoolDomainGroup *pair) : Message("flushed")
{
    identity(_json, pair);
}

Flushed::~Flushed() = default;

OfflineGroup::OfflineGroup(const Status::MtaDomainGroup *pair) : Message("offlinegroup")
{
    identity(_json, pair);
    // the earliest time at which one of the remote IPs may be tried again; 0 is not known yet
    double until = 0;
    for (const auto &[priority, mtaip] : pair->ips())
    {
        double next = mtaip->nextAttempt(*pair);
        if (until == 0 || next < until) until = next;
    }
    if (until <= 0) return;
    Norvander::Toolbox::DateTime time(until);
    const char *text = time.sql(false);
    _json.set("until", text == nullptr ? Value() : Value(text));
}

OfflineGroup::~OfflineGroup() = default;

OnlineGroup::OnlineGroup(const Status::MtaDomainGroup *pair) : Message("onlinegroup")
{
    identity(_json, pair);
}

OnlineGroup::~OnlineGroup() = default;

// The nodes whose pauses and forced errors are announced.
#define KESTROM_PAUSE_EVENTS(Node)                                                                                     \
    template Paused::Paused(const Node *, const Local::Paused &);                                                      \
    template Paused::Paused(const Node *, const Status::Tag &, const Local::Paused &);                                 \
    template Resumed::Resumed(const Node *, const Local::Paused &);                                                    \
    template Resumed::Resumed(const Node *, const Status::Tag &, const Local::Paused &);
#define KESTROM_ERROR_EVENTS(Node)                                                                                     \
    template Blocked::Blocked(const Node *, const Status::Error &);                                                    \
    template Blocked::Blocked(const Node *, const Status::Tag &, const Status::Error &);                               \
    template Unblocked::Unblocked(const Node *, const Status::Error &);                                                \
    template Unblocked::Unblocked(const Node *, const Status::Tag &, const Status::Error &);
KESTROM_PAUSE_EVENTS(Status::Root)
KESTROM_ERROR_EVENTS(Status::Root)
KESTROM_PAUSE_EVENTS(Status::DomainGroup)
KESTROM_ERROR_EVENTS(Status::DomainGroup)
KESTROM_PAUSE_EVENTS(Status::Ip)
KESTROM_PAUSE_EVENTS(Status::Mta)
KESTROM_ERROR_EVENTS(Status::Mta)
KESTROM_PAUSE_EVENTS(Status::MtaIp)
KESTROM_PAUSE_EVENTS(Status::MtaDomainGroup)
KESTROM_ERROR_EVENTS(Status::MtaDomainGroup)
KESTROM_PAUSE_EVENTS(Status::Pool)
KESTROM_ERROR_EVENTS(Status::Pool)
KESTROM_PAUSE_EVENTS(Status::PoolIp)
KESTROM_PAUSE_EVENTS(Status::PoolDomainGroup)
KESTROM_ERROR_EVENTS(Status::PoolDomainGroup)
#undef KESTROM_PAUSE_EVENTS
#undef KESTROM_ERROR_EVENTS

namespace
{

/// An event-loop time as an SQL time in UTC; null when it cannot be written.
Value since(double time)
{
    Norvander::Toolbox::DateTime start(time);
    const char *text = start.sql(false);
    return text == nullptr ? Value() : Value(text);
}

const char *matching(int type)
{
    switch (type)
    {
    case ::Capacity::Reduced::regex_type:
        return "regex";
    case ::Capacity::Reduced::fnmatch_type:
        return "fnmatch";
    case ::Capacity::Reduced::substr_type:
        return "substr";
    default:
        return "invalid";
    }
}

} // namespace

template <typename Node>
Capacity::Capacity(const Node *node, const ::Capacity::Settings &settings, const ::Capacity::Setting &setting)
    : Message("capacity"), _sources(fjson_type_array)
{
    identity(_json, node);
    // a node that names no sender shows the values that only the whole destination has
    bool extended = !_json.contains("from");
    ::Capacity::Json(setting, extended)
        .members([this](const char *name, const Value &value) { _json.set(name, value); });

    collect(settings, setting);
}

void Capacity::collect(const ::Capacity::Settings &settings, const ::Capacity::Setting &setting)
{
    _sources.append(::Capacity::Json(::Capacity::Setting(), true));
    for (uint32_t id : setting.sources)
    {
        auto found = std::find_if(settings.capacities.begin(), settings.capacities.end(),
                                  [id](const ::Capacity::Stored &stored) { return stored.id == id; });
        // deleted by a reload since the setting was computed
        if (found == settings.capacities.end()) continue;
        ::Capacity::Json source(*found, true);
        source.set("id", Value(found->id));
        source.set("name", Value(found->name));
        _sources.append(source);
    }
    _json.set("sources", _sources);
}

Capacity::Capacity(const Status::MtaDomainGroup *pair, const ::Capacity::Settings &settings,
                   const ::Capacity::Setting &setting, const Status::Reduced &reduced)
    : Capacity(pair, settings, setting)
{
    if (!reduced.active()) return;
    Value members(fjson_type_object);
    members.set("since", since(reduced.start()));
    members.set("pause", Value(reduced.pause()));
    members.set("duration", Value(reduced.duration()));
    members.set("state", Value(reduced.paused() ? "paused" : "reduced"));
    members.set("code", Value(reduced.code()));
    members.set("message", reduced.message());
    _json.set("reduced", members);

    const ::Capacity::Reduced *flood = settings.reduced.find(reduced.id());
    if (flood == nullptr) return;
    ::Capacity::Json source(*flood, false);
    source.set("id", Value(flood->id));
    source.set("name", Value(flood->name));
    source.set("pause", Value(flood->pause));
    source.set("duration", Value(flood->duration));
    source.set("pattern", Value(flood->pattern));
    source.set("type", Value(matching(flood->type)));
    _sources.append(source);
}

Capacity::~Capacity() = default;

template Capacity::Capacity(const Status::Pool *, const ::Capacity::Settings &, const ::Capacity::Setting &);
template Capacity::Capacity(const Status::PoolDomainGroup *, const ::Capacity::Settings &, const ::Capacity::Setting &);
template Capacity::Capacity(const Status::Mta *, const ::Capacity::Settings &, const ::Capacity::Setting &);
template Capacity::Capacity(const Status::MtaDomainGroup *, const ::Capacity::Settings &, const ::Capacity::Setting &);

Reduced::Times::Times(double required, double remaining) : Value(fjson_type_object)
{
    set("elapsed", Value(required - remaining));
    set("remaining", Value(remaining));
    set("required", Value(required));
}

Reduced::Reduced(const Status::MtaDomainGroup *pair, const Status::Reduced &reduced) : Message("reduced")
{
    identity(_json, pair);
    double elapsed = pair->root()->loop()->now() - reduced.start();
    double pause = reduced.pause(), duration = reduced.duration();
    _json.set("since", since(reduced.start()));
    _json.set("pause", Times(pause, std::max(0.0, pause - elapsed)));
    _json.set("duration", Times(duration, std::max(0.0, pause + duration - elapsed)));
    _json.set("code", Value(reduced.code()));
    _json.set("message", reduced.message());
    _json.set("id", Value(reduced.id()));
    _json.set("state", Value(reduced.paused() ? "paused" : reduced.active() ? "reduced" : "finished"));
}

Reduced::~Reduced() = default;

Normalized::Normalized(const Status::MtaDomainGroup *pair) : Message("normalized")
{
    identity(_json, pair);
}

Normalized::~Normalized() = default;

} // namespace Events
