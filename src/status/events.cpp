/*
 * Turns delivery counters into the JSON of two event messages, "counters" and "runtime". A
 * "counters" message starts with its type and at most a tag; the extract methods then each fill
 * one member of the shared `_json` from a `Status::Counters`, and leave that member out when there
 * is nothing to report. A "runtime" message is complete once constructed.
 */
#include "status/events.h"

#include "status/base/tag.h"
#include "status/counter.h"
#include "status/counters.h"
#include "status/totals.h"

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
    // Without this step a counter that has had no recent updates would still report amounts that
    // have since left its window.
    counter.advance();
    Value result(fjson_type_array);
    result.append(Value(counter.total()));
    result.append(Value(counter.peak()));
    return result;
}

} // namespace

// The array has no keys, so a number's position is its meaning: `bytes` is at index 0,
// `deliveries` at 5 and `parked` at 23. A field put in the middle shifts all later ones for the
// reader. The braced list also needs every field to be of one type, or the loop does not compile.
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
    // Has to be set before `extract_tags` runs, which looks for this member to tell a one-tag
    // report from a full one.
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
    // A tag with empty totals is still listed, by its name alone: {"name": "a"}.
    Value list(fjson_type_array);
    for (const auto &[tag, totals] : counters.tagged())
        list.append(entry(tag.value(), totals));
    if (list.size() > 0) _json.set("tags", list);
}

namespace
{

using Visit = void (Status::Counters::*)(const Status::Counters::Visitor &) const;

/// One entry per listed item, also for items with empty totals; no member when nothing is listed.
void extract(Value &json, const char *member, const Status::Counters &counters, Visit visit)
{
    // The visitor fills this local list by reference, so the visit must make all its calls before
    // it returns.
    Value list(fjson_type_array);
    (counters.*visit)([&list](const Value &name, const Status::Totals &totals) { list.append(entry(name, totals)); });
    if (list.size() > 0) json.set(member, list);
}

} // namespace

void Counters::extract_pools(const Status::Counters &counters)
{
    extract(_json, "pools", counters, &Status::Counters::pools);
}

void Counters::extract_mtas(const Status::Counters &counters)
{
    extract(_json, "mtas", counters, &Status::Counters::mtas);
}

void Counters::extract_domains(const Status::Counters &counters)
{
    extract(_json, "domains", counters, &Status::Counters::domains);
}

void Counters::extract_ips(const Status::Counters &counters)
{
    extract(_json, "ips", counters, &Status::Counters::ips);
}

// The three windows are [total, peak] pairs, but "total" is a plain number: a reader cannot treat
// the four members alike.
Runtime::Wrapper::Wrapper(const Status::RuntimeCounter &counter) : Value(fjson_type_object)
{
    set("minute", window(counter.minute()));
    set("hour", window(counter.hour()));
    set("day", window(counter.day()));
    set("total", Value(counter.total()));
}

// Both arguments have the same type, so swapping them compiles and silently exchanges the two
// members.
Runtime::Runtime(const Status::RuntimeCounter &deliveries, const Status::RuntimeCounter &consumed) : Message("runtime")
{
    _json.set("deliveries", Wrapper(deliveries));
    _json.set("consumed", Wrapper(consumed));
}

Runtime::~Runtime() = default;

} // namespace Events
