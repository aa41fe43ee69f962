// The root's report of one second: the counter snapshot of the whole tree, the DNS lookups and the runtime counters.
#include "status/root/rootcounters.h"

#include "dns/resolver/ip.h"
#include "foundation/json/value.h"
#include "rabbitmq/temporary.h"
#include "status/counters/counteddns.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domaingroups.h"
#include "status/domains/domains.h"
#include "status/domains/ip.h"
#include "status/monitors/events.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaip.h"
#include "status/pools/pool.h"
#include "status/pools/pooldomaingroup.h"
#include "status/pools/pools.h"
#include "status/root/root.h"

namespace Status
{

namespace
{

// A null text becomes the empty string, so names without a text share one entry in `_names` and no
// null pointer reaches the string constructor.
std::string text(const Norvander::Dns::Hostname &name)
{
    const char *utf8 = name.utf8();
    return utf8 == nullptr ? std::string() : std::string(utf8);
}

} // namespace

// The whole count happens during construction, and the visitors later just read the totals. A null
// `_tag` selects the figures of all messages.
RootCounters::RootCounters(Root *root, long second, bool history) : _second(second), _history(history), _tag(nullptr)
{
    walk(root);
}

// Keeps the address of the caller's tag rather than a copy, so the tag must stay alive while the
// walk reads it.
RootCounters::RootCounters(Root *root, long second, bool history, const Tag &tag)
    : _second(second), _history(history), _tag(&tag)
{
    walk(root);
}

RootCounters::~RootCounters() = default;

template <typename Ring> uint64_t RootCounters::ring(const Ring &counter, Update update)
{
    return read(counter, _second, _tag, update);
}

template <typename Node> uint64_t RootCounters::parked(const Node &node)
{
    return Counters::parked(node, _tag);
}

template <typename Node> uint64_t RootCounters::inmemory(const Node &node)
{
    return Counters::inmemory(node, _tag);
}

void RootCounters::walk(Root *root)
{
    // The pools first: every MTA x remote IP entry that a domain group adds is filled by then.
    std::as_const(root->pools())([this](const Pool &pool) { process_pool(pool); });
    std::as_const(root->domaingroups())([this](const DomainGroup &group) { process_domaingroup(group); });
    _totals.forcedErrors += ring(root->rewritten(), &Counters::updateForcedErrors);
    _totals.unassignable += ring(root->unassignable(), &Counters::updateUnassignable);
    // Parked and queued messages are known only as they stand now, so a report of a past second
    // ends with the per-second counters.
    if (_history) return;
    _totals.parked += parked(*root);
    std::as_const(root->domains())([this](const Domain &domain) { process_domain(domain); });
}

void RootCounters::process_pool(const Pool &pool)
{
    // The reference stays usable through this method because `process_mta` appends to `_mtas` and
    // not to `_pools`.
    Totals &totals = _pools.emplace_back(&pool, Totals()).second;
    // `process_mta` has already added these figures to `_totals`, so here they go to the pool
    // alone; adding them to `_totals` again would count them twice.
    pool.mtas([&](const Mta &mta) { totals += process_mta(mta); });
    if (_history) return;
    for (const auto &[group, pair] : pool.domaingroups().map())
    {
        Totals &entry = _names[text(group->name())];
        uint64_t held = parked(pair);
        uint64_t queued = inmemory(pair);
        // Nothing else adds these pairs to the overall sum, so each pair goes to three places.
        // With 3 parked and 2 in memory, the pool, the group's name and `_totals` all grow by 3
        // and 2.
        for (Totals *each : {&totals, &entry, &_totals})
        {
            each->parked += held;
            each->queue += queued;
        }
    }
    // What is parked at the pool itself belongs to no domain group, so it appears under no name.
    uint64_t own = parked(pool);
    totals.parked += own;
    _totals.parked += own;
}

// Sums the MTA's own block, its remote IPs and its domain groups, then adds the sum to `_totals`
// once. Own 1, IPs 4 and 5 and a group with 2 give 12, and `_totals` grows by 12. The caller adds
// the returned totals to its pool.
Totals &RootCounters::process_mta(const Mta &mta)
{
    Totals &totals = _mtas.emplace_back(&mta, Totals()).second;
    totals += block(mta, _second, _history, _tag);
    for (const auto &[ip, pair] : mta.ips().map())
    {
        // kept for the domain groups walked after the pools
        Totals &entry = _working[&pair];
        entry += block(pair, _second, _history, _tag);
        totals += entry;
    }
    for (const auto &[group, pair] : mta.domaingroups().map())
        totals += block(pair, _second, _history, _tag);
    _totals += totals;
    return totals;
}

// Figures of the group itself go to its name and to `_totals`; figures of its sending pairs go to
// the name alone, because `process_mta` has put them into `_totals`.
void RootCounters::process_domaingroup(const DomainGroup &group)
{
    // The empty callback is there just to obtain the number of domains. A group without domains
    // gets no entry under its name and adds nothing to the totals.
    if (group.domains([](const Domain *) {}) == 0) return;
    Totals &entry = _names[text(group.name())];
    Totals counts;
    counts.expired += ring(group.expired(), &Counters::updateExpired);
    counts.noips += ring(group.noips(), &Counters::updateNoips);
    counts.notsecure += ring(group.notsecure(), &Counters::updateNotsecure);
    counts.nobody += ring(group.nobody(), &Counters::updateNobody);
    entry += counts;
    _totals += counts;
    for (const SendingPair *sending : group.mtas().pairs())
    {
        // a group's sending pairs are the MTAs' pairs with it
        const auto *pair = static_cast<const MtaDomainGroup *>(sending);
        // The tags of these were taken when the MTAs were walked.
        if (_tag != nullptr)
        {
            // Reads the counters directly instead of through `ring`, which would run the update
            // step for the tags a second time.
            entry.forcedErrors += pair->forcedErrors()(*_tag, _second);
            entry.forcedGreylisted += pair->forcedGreylisted()(*_tag, _second);
        }
        else
        {
            entry.forcedErrors += pair->forcedErrors().all().read(_second);
            entry.forcedGreylisted += pair->forcedGreylisted().all().read(_second);
        }
        // Looks up by the address of the MTA x remote IP object, the key `process_mta` used. An
        // object listed by the pairs of two groups counts under both names, so the names can add
        // up to more than `_totals`.
        for (const auto &[weight, mtaip] : pair->ips())
            entry += _working[mtaip];
        if (_history) continue;
        entry.queue += _tag != nullptr ? pair->inmemory(*_tag) : pair->inmemory();
        entry.parked += _tag != nullptr ? pair->parked(*_tag) : pair->parked();
    }
    if (_history) return;
    uint64_t queued = inmemory(group.queue());
    // deliverables under validation have no tags of their own here
    if (_tag == nullptr) queued += group.validating();
    uint64_t held = parked(group);
    entry.queue += queued;
    entry.parked += held;
    _totals.queue += queued;
    _totals.parked += held;
}

// Adds what waits at the domain itself, before or outside its group. The entry is found by the
// name's text, so a domain and a group with equal text share it.
void RootCounters::process_domain(const Domain &domain)
{
    // Without a tag, the callback also passes the count of each tag to `updateQueue` while the sum
    // is formed; with a tag, just that tag's count is read.
    uint64_t queued = _tag != nullptr
                          ? domain.queue(*_tag)
                          : domain.queue([this](const Tag &tag, unsigned long value) { updateQueue(tag, value); });
    // a tag's report leaves the parking place out: it keeps no count per tag
    uint64_t held = _tag != nullptr ? 0 : domain.parking().size();
    // Leaves before the lookup in `_names`, which would otherwise create an empty entry for an
    // idle domain.
    if (queued == 0 && held == 0) return;
    Totals &entry = _names[text(domain.name())];
    entry.queue += queued;
    entry.parked += held;
    _totals.queue += queued;
    _totals.parked += held;
}

// Visits in the order of the walk and reads the ids through the stored pointers, so the pools must
// still exist.
void RootCounters::pools(const Visitor &visitor) const
{
    for (const auto &[pool, totals] : _pools)
        visitor(Norvander::JSON::Value(static_cast<int64_t>(pool->id())), totals);
}

void RootCounters::mtas(const Visitor &visitor) const
{
    for (const auto &[mta, totals] : _mtas)
        visitor(Norvander::JSON::Value(static_cast<const char *>(DNS::Printable(mta->address()))), totals);
}

void RootCounters::domains(const Visitor &visitor) const
{
    for (const auto &[name, totals] : _names)
        visitor(Norvander::JSON::Value(name.c_str()), totals);
}

void Root::onOutdated(Status::Watcher *watcher, long second, bool history)
{
    Events::Counters counters;
    // The temporary lives until `extract` returns, so the walk is finished and its totals are
    // readable throughout the call.
    counters.extract(RootCounters(this, second, history));
    watcher->notify(counters);
    uint64_t started = _dns.started().read(second);
    uint64_t completed = _dns.completed().read(second);
    // Lookups in progress and the runtime counters describe the present, so a past second gets the
    // short DNS event and no runtime event.
    if (history)
    {
        watcher->notify(Events::Dns(started, completed));
        return;
    }
    watcher->notify(Events::Dns(started, completed, _dns.active()));
    watcher->notify(Events::Runtime(_deliveries, _consumed));
}

void Root::onOutdated(Status::Watcher *watcher, const Tag &tag, long second, bool history)
{
    Events::Counters counters(tag);
    counters.extract(RootCounters(this, second, history, tag));
    watcher->notify(counters);
}

} // namespace Status

namespace Events
{

Dns::Dns(uint64_t started, uint64_t completed) : Message("dns")
{
    _json.set("started", Norvander::JSON::Value(static_cast<int64_t>(started)));
    _json.set("completed", Norvander::JSON::Value(static_cast<int64_t>(completed)));
    _json.set("threads", Norvander::JSON::Value(static_cast<int64_t>(0)));
}

// Delegates for the shared members and then adds "active". An event for a past second therefore
// lacks that member instead of showing 0.
Dns::Dns(uint64_t started, uint64_t completed, uint64_t active) : Dns(started, completed)
{
    _json.set("active", Norvander::JSON::Value(static_cast<int64_t>(active)));
}

Dns::~Dns() = default;

} // namespace Events
