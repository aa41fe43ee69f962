/*
 * Builds the JSON events that tell the web console about the delivery state. A constructor passes
 * the event's name to `Message` and, when a node is concerned, lets that node write its own
 * identity through `identify` before further members follow. Later steps depend on that order: the
 * capacity event looks for "from" among the identity members, and the counters event looks for
 * "tag" to decide whether to list tags. Counter events are filled after construction by the
 * extract functions, which read a snapshot; the other events here are complete once constructed.
 */
#include "status/monitors/events.h"

#include "capacity/json.h"
#include "capacity/settings.h"
#include "dns/hostname.h"
#include "dns/resolver/ip.h"
#include "foundation/toolbox/datetime.h"
#include "local/pauses.h"
#include "status/base/tag.h"
#include "status/counters/counter.h"
#include "status/counters/totals.h"
#include "status/monitors/counters.h"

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
    // The ring must be advanced before it is read, or total and peak would describe the second of
    // its last update rather than the current one.
    counter.advance();
    Value result(fjson_type_array);
    result.append(Value(counter.total()));
    result.append(Value(counter.peak()));
    return result;
}

} // namespace

// The array carries no names, so the position is the only key: strange sits at index 13,
// connections at 18 and parked at 23. Zero counts are appended too, which keeps the length at 24.
// Inserting or moving an entry shifts the ones behind it for the reader.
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
    // Also acts as the marker that makes `extract_tags` return early, so it has to be set before
    // any extraction.
    _json.set("tag", tag.value());
}

Counters::~Counters() = default;

void Counters::extract_data(const Status::Counters &counters)
{
    // `Totals` is tested as a condition here: an empty record leaves "data" out instead of sending
    // 24 zeros.
    if (counters.totals()) _json.set("data", Wrapper(counters.totals()));
}

void Counters::extract_tags(const Status::Counters &counters)
{
    // The report of one tag covers that tag alone.
    if (_json.contains("tag")) return;
    // Filled from an unordered map, so the order of the tags is unspecified. A tag whose totals
    // are empty still gets an entry with its name alone.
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
    // The call through the member pointer is still virtual, so the listing of the derived snapshot
    // runs. A snapshot that does not override the visitor lists nothing, the array stays empty and
    // the member is omitted.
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
    // The sequence of these calls fixes the order of the members in the event.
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
    // The cast is needed because a scoped enum does not convert to the integer labels by itself.
    // State 2 gives "servfail", 6 gives "system" and 7 falls through to "unknown". The results are
    // string literals, so the caller may keep the pointer.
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

void Identity::mta(const Norvander::Dns::IpAddress &address)
{
    // The printable form is a temporary that lives until the end of this statement, so its text
    // has to go into the `Value` here.
    Value text(static_cast<const char *>(DNS::Printable(address)));
    _json.set("from", text);
    _json.set("mta", text);
}

void Identity::pool(uint64_t id)
{
    // The id is written as a number, while a sending MTA puts address text in "from". In both
    // cases the presence of "from" is what the capacity event tests.
    _json.set("from", Value(id));
    _json.set("pool", Value(id));
}

void Identity::domain(const Norvander::Dns::Hostname &name)
{
    // A name without text still yields both members, with null as their value.
    Value text = name.utf8() == nullptr ? Value() : Value(name.utf8());
    _json.set("to", text);
    _json.set("domain", text);
}

void Identity::ip(const Norvander::Dns::IpAddress &address)
{
    Value text(static_cast<const char *>(DNS::Printable(address)));
    _json.set("to", text);
    _json.set("ip", text);
}

void identify(Value &json, const Status::Subject *node)
{
    if (node == nullptr) return;
    // The node calls back into this writer and so chooses which of the members "from", "mta",
    // "pool", "to", "domain" and "ip" its event gets.
    Identity identity(json);
    node->identify(identity);
}

Issue::Issue(const Status::Subject *node, const char *type) : Message("issue")
{
    identify(_json, node);
    _json.set("type", Value(type));
}

Issue::~Issue() = default;

namespace
{

void tagged(Value &json, const Status::Tag *tag)
{
    if (tag != nullptr) json.set("tag", tag->value());
}

} // namespace

namespace
{

void alias(Value &json, const Norvander::Dns::Hostname &alias)
{
    // The null test must come first, since the second test reads the first character.
    if (alias.utf8() != nullptr && *alias.utf8() != '\0') json.set("alias", Value(alias.utf8()));
}

void alias(Value &json, const std::string &alias)
{
    if (!alias.empty()) json.set("alias", Value(alias));
}

void pause(Value &json, const Status::Tag *tag, const Local::Paused &paused, bool named)
{
    // Written first so that "tag" directly follows the identity; a null tag stands for all
    // messages and adds nothing.
    tagged(json, tag);
    json.set("id", Value(paused.id));
    json.set("cluster", Value(paused.cluster));
    if (named) alias(json, paused.domain);
}

void error(Value &json, const Status::Tag *tag, const Status::ForcedError &error, bool cluster)
{
    tagged(json, tag);
    json.set("id", Value(error.id));
    json.set("code", error.code);
    json.set("extended", error.extended);
    json.set("description", error.description);
    // Blocked events pass true and unblocked events false, which is the only difference between
    // their members.
    if (cluster) json.set("cluster", Value(error.cluster));
    alias(json, error.alias);
}

} // namespace

Counters::Counters(const Status::Subject *node) : Message("counters")
{
    identify(_json, node);
}

Counters::Counters(const Status::Subject *node, const Status::Tag &tag) : Message("counters")
{
    identify(_json, node);
    // As with the root's report of one tag, this keeps `extract_tags` from adding a list.
    _json.set("tag", tag.value());
}

Paused::Paused(const Status::Subject *node, const Local::Paused &paused) : Message("paused")
{
    identify(_json, node);
    pause(_json, nullptr, paused, true);
}

Paused::Paused(const Status::Subject *node, const Status::Tag &tag, const Local::Paused &paused) : Message("paused")
{
    identify(_json, node);
    pause(_json, &tag, paused, true);
}

Paused::~Paused() = default;

Resumed::Resumed(const Status::Subject *node, const Local::Paused &paused) : Message("resumed")
{
    identify(_json, node);
    pause(_json, nullptr, paused, false);
}

Resumed::Resumed(const Status::Subject *node, const Status::Tag &tag, const Local::Paused &paused) : Message("resumed")
{
    identify(_json, node);
    pause(_json, &tag, paused, false);
}

Resumed::~Resumed() = default;

Blocked::Blocked(const Status::Subject *node, const Status::ForcedError &blocked) : Message("blocked")
{
    identify(_json, node);
    error(_json, nullptr, blocked, true);
}

Blocked::Blocked(const Status::Subject *node, const Status::Tag &tag, const Status::ForcedError &blocked)
    : Message("blocked")
{
    identify(_json, node);
    error(_json, &tag, blocked, true);
}

Blocked::~Blocked() = default;

Unblocked::Unblocked(const Status::Subject *node, const Status::ForcedError &unblocked) : Message("unblocked")
{
    identify(_json, node);
    error(_json, nullptr, unblocked, false);
}

Unblocked::Unblocked(const Status::Subject *node, const Status::Tag &tag, const Status::ForcedError &unblocked)
    : Message("unblocked")
{
    identify(_json, node);
    error(_json, &tag, unblocked, false);
}

Unblocked::~Unblocked() = default;

Overflown::Overflown(const Status::Subject *node) : Message("overflown")
{
    identify(_json, node);
}

Overflown::~Overflown() = default;

Flushed::Flushed(const Status::Subject *node) : Message("flushed")
{
    identify(_json, node);
}

Flushed::~Flushed() = default;

OnlineGroup::OnlineGroup(const Status::Subject *pair) : Message("onlinegroup")
{
    identify(_json, pair);
}

OnlineGroup::~OnlineGroup() = default;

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
    // The leading `::` is required: inside this namespace plain `Capacity` and `Reduced` name the
    // event classes, not the settings.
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

Capacity::Capacity(const Status::Subject *node, const ::Capacity::Settings &settings,
                   const ::Capacity::Setting &setting)
    : Message("capacity"), _sources(fjson_type_array)
{
    // Has to precede the test for "from" below, which would otherwise find no sender for any node
    // and show the extended values everywhere.
    identify(_json, node);
    // a node that names no sender shows the values that only the whole destination has
    bool extended = !_json.contains("from");
    ::Capacity::Json(setting, extended)
        .members([this](const char *name, const Value &value) { _json.set(name, value); });

    collect(settings, setting);
}

void Capacity::collect(const ::Capacity::Settings &settings, const ::Capacity::Setting &setting)
{
    // The defaults come first, so the array has at least one entry even when the setting has no
    // stored sources.
    _sources.append(::Capacity::Json(::Capacity::Setting(), true));
    for (uint32_t id : setting.sources)
    {
        // Sources are held by id and looked up anew each time. With sources 4 and 9 of which only
        // 4 is still stored, the array becomes the defaults followed by 4.
        auto found = std::find_if(settings.capacities.begin(), settings.capacities.end(),
                                  [id](const ::Capacity::Stored &stored) { return stored.id == id; });
        // deleted by a reload since the setting was computed
        if (found == settings.capacities.end()) continue;
        ::Capacity::Json source(*found, true);
        source.set("id", Value(found->id));
        source.set("name", Value(found->name));
        _sources.append(source);
    }
    // The event shares this array rather than taking a snapshot of it, so entries appended to
    // `_sources` later also show up in the event.
    _json.set("sources", _sources);
}

Capacity::Capacity(const Status::Subject *pair, const ::Capacity::Settings &settings,
                   const ::Capacity::Setting &setting, const Status::Reduction &reduced)
    : Capacity(pair, settings, setting)
{
    // The delegated constructor has already written the setting and its sources, so without an
    // active reduction the event equals that of the other form.
    if (!reduced.active()) return;
    Value members(fjson_type_object);
    members.set("since", since(reduced.start()));
    members.set("pause", Value(reduced.pause()));
    members.set("duration", Value(reduced.duration()));
    // Two states are enough here because an inactive reduction has already returned above.
    members.set("state", Value(reduced.paused() ? "paused" : "reduced"));
    members.set("code", Value(reduced.code()));
    members.set("message", reduced.message());
    _json.set("reduced", members);

    // Looked up only after "reduced" is set: when the response is gone from the settings, the
    // reduction is still reported and just the extra source is missing.
    const ::Capacity::Reduced *flood = settings.reduced.find(reduced.id());
    if (flood == nullptr) return;
    ::Capacity::Json source(*flood, false);
    source.set("id", Value(flood->id));
    source.set("name", Value(flood->name));
    // Pause and duration here are those of the stored response, whereas the "reduced" member shows
    // those of the reduction in force.
    source.set("pause", Value(flood->pause));
    source.set("duration", Value(flood->duration));
    source.set("pattern", Value(flood->pattern));
    source.set("type", Value(matching(flood->type)));
    // No second `set` is needed, as the array is already part of the event.
    _sources.append(source);
}

Capacity::~Capacity() = default;

Reduced::Times::Times(double required, double remaining) : Value(fjson_type_object)
{
    set("elapsed", Value(required - remaining));
    set("remaining", Value(remaining));
    set("required", Value(required));
}

Reduced::Reduced(const Status::Subject *pair, const Status::Reduction &reduced) : Message("reduced")
{
    identify(_json, pair);
    // Read once so that both times below refer to the same instant.
    double elapsed = reduced.elapsed();
    double pause = reduced.pause(), duration = reduced.duration();
    _json.set("since", since(reduced.start()));
    _json.set("pause", Times(pause, std::max(0.0, pause - elapsed)));
    // With a pause of 60 and a duration of 300, an elapsed time of 20 leaves 40 of the pause and
    // 340 of the duration, whose "elapsed" is then -40. At 100 the pause has 0 left and the
    // duration 260, with 40 elapsed. From 360 on both remain at 0.
    _json.set("duration", Times(duration, std::max(0.0, pause + duration - elapsed)));
    _json.set("code", Value(reduced.code()));
    _json.set("message", reduced.message());
    _json.set("id", Value(reduced.id()));
    // The pause is tested first because a paused reduction can be active as well and would
    // otherwise be reported as "reduced".
    _json.set("state", Value(reduced.paused() ? "paused" : reduced.active() ? "reduced" : "finished"));
}

Reduced::~Reduced() = default;

Normalized::Normalized(const Status::Subject *pair) : Message("normalized")
{
    identify(_json, pair);
}

Normalized::~Normalized() = default;

Online::Online(const Status::Subject *mtaip) : Message("online")
{
    identify(_json, mtaip);
}

Online::~Online() = default;

Domain::Domain(const Status::Subject *mtaip, const Norvander::Dns::Hostname &domain) : Message("domain")
{
    identify(_json, mtaip);
    // null for a name without text
    _json.set("domain", Value(domain.utf8()));
}

Domain::Domain(const Status::Subject *mtaip, const Norvander::Dns::Hostname &domain, double expire)
    : Domain(mtaip, domain)
{
    // Passed on as a plain number, unlike "since" in the reduction events, which is converted to
    // an SQL time.
    _json.set("expire", Value(expire));
}

Domain::~Domain() = default;

} // namespace Events
