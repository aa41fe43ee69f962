/*
 * Gathers one second's figures of a domain group and sorts them into an overall total and totals
 * per pool, MTA and IP, and in the untagged form also per tag. Each constructor does all the
 * gathering at once, walking the group's MTA pairs and then its pool pairs; the visiting methods
 * afterwards just read the stored results. Event counts are looked up by second, while parked and
 * queued messages are gauges of the present moment, so a replayed second leaves them out.
 */
#include "dns/resolver/ip.h"
#include "foundation/json/value.h"
#include "status/domaingroup.h"
#include "status/ip.h"
#include "status/mta.h"
#include "status/mtadomaingroup.h"
#include "status/mtaip.h"
#include "status/pool.h"
#include "status/pooldomaingroup.h"

namespace Status
{

namespace
{

using Update = void (Counters::*)(const Tag &, unsigned long);

/// Adds a count given with its split by tag to the totals of every tag.
std::function<void(const Tag &, unsigned long)> split(Counters &counters, Update update)
{
    // Holds the counters by reference, so the returned function must not outlive them; here it is
    // passed straight into the call that uses it.
    return [&counters, update](const Tag &tag, unsigned long value) { (counters.*update)(tag, value); };
}

} // namespace

DomainCounters::DomainCounters(DomainGroup *group, long second, bool history)
{
    // Each of these calls gives the number for all messages as its result and the same events
    // split by tag through the callback, so one pass fills both.
    _totals.expired += group->expired()(second, split(*this, &Counters::updateExpired));
    _totals.noips += group->noips()(second, split(*this, &Counters::updateNoips));
    _totals.notsecure += group->notsecure()(second, split(*this, &Counters::updateNotsecure));
    _totals.nobody += group->nobody()(second, split(*this, &Counters::updateNobody));

    for (const MtaDomainGroup *pair : group->mtas().pairs())
    {
        // Looking up the pool creates its entry, so a pool with an MTA in this group is listed
        // even when all its counts are zero.
        Totals &pool = _pools[pair->mta()->pool()];
        Totals mta;
        mta.forcedErrors += pair->forcedErrors()(second, split(*this, &Counters::updateForcedErrors));
        mta.forcedGreylisted += pair->forcedGreylisted()(second, split(*this, &Counters::updateForcedGreylisted));
        for (const auto &[weight, mtaip] : pair->ips())
        {
            Totals record = IpCounters::gather(*this, mtaip, second, history, nullptr);
            // Several MTAs can deliver to one address, so its records are summed: 5 from one and 7
            // from another give the address 12, while each MTA's own row keeps its 5 or 7.
            _ips[mtaip->ip()] += record;
            mta += record;
        }
        if (!history)
        {
            mta.parked += pair->parked(split(*this, &Counters::updateParked));
            mta.queue += pair->inmemory(split(*this, &Counters::updateQueue));
        }
        pool += mta;
        _totals += mta;
        _mtas.emplace_back(pair->mta(), mta);
    }
    if (history) return;

    for (const PoolDomainGroup *pair : group->pools().pairs())
    {
        Totals counts;
        counts.parked += pair->parked(split(*this, &Counters::updateParked));
        counts.queue += pair->inmemory(split(*this, &Counters::updateQueue));
        _pools[pair->pool()] += counts;
        _totals += counts;
    }
    _totals.queue += group->queue().inmemory(split(*this, &Counters::updateQueue));
    _totals.parked += group->parked(split(*this, &Counters::updateParked));
    // Messages still being validated are added as a bare number without a split by tag: with 3 in
    // the group's queue and 2 validating, the total grows by 5 and the tags see just the 3.
    _totals.queue += group->validating();
}

DomainCounters::DomainCounters(DomainGroup *group, long second, bool history, const Tag &tag)
{
    // With a tag given, the figures are asked for that tag directly and no callback is needed, so
    // the totals hold this tag's share alone.
    _totals.expired += group->expired()(tag, second);
    _totals.noips += group->noips()(tag, second);
    _totals.notsecure += group->notsecure()(tag, second);
    _totals.nobody += group->nobody()(tag, second);

    for (const MtaDomainGroup *pair : group->mtas().pairs())
    {
        Totals &pool = _pools[pair->mta()->pool()];
        Totals mta;
        mta.forcedErrors += pair->forcedErrors()(tag, second);
        mta.forcedGreylisted += pair->forcedGreylisted()(tag, second);
        for (const auto &[weight, mtaip] : pair->ips())
        {
            Totals record = IpCounters::gather(*this, mtaip, second, history, &tag);
            _ips[mtaip->ip()] += record;
            mta += record;
        }
        if (!history)
        {
            mta.parked += pair->parked(tag);
            mta.queue += pair->inmemory(tag);
        }
        pool += mta;
        _totals += mta;
        _mtas.emplace_back(pair->mta(), mta);
    }
    if (history) return;

    for (const PoolDomainGroup *pair : group->pools().pairs())
    {
        Totals counts;
        counts.parked += pair->parked(tag);
        counts.queue += pair->inmemory(tag);
        _pools[pair->pool()] += counts;
        _totals += counts;
    }
    _totals.queue += group->queue().inmemory(tag);
    _totals.parked += group->parked(tag);
}

DomainCounters::~DomainCounters() = default;

void DomainCounters::pools(const Visitor &visitor) const
{
    // A null pool is a valid key, for whatever belongs to no pool, and is reported as id 0.
    for (const auto &[pool, totals] : _pools)
        visitor(Norvander::JSON::Value(pool != nullptr ? pool->id() : 0), totals);
}

void DomainCounters::mtas(const Visitor &visitor) const
{
    for (const auto &[mta, totals] : _mtas)
        visitor(Norvander::JSON::Value(static_cast<const char *>(DNS::Printable(mta->address()))), totals);
}

void DomainCounters::ips(const Visitor &visitor) const
{
    for (const auto &[ip, totals] : _ips)
        visitor(Norvander::JSON::Value(static_cast<const char *>(DNS::Printable(ip->address()))), totals);
}

} // namespace Status
