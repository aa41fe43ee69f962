// The counter reports of a pool and of its pairs. A pool counts nothing of its own but its parking: everything else
// is read from its MTAs and their pairs, so a pool's report never reads an MTA's in-memory count (its queue holds
// the pairs' only).
#include "dns/resolver/ip.h"
#include "foundation/json/value.h"
#include "status/domains/domaingroup.h"
#include "status/domains/ip.h"
#include "status/mtas/counterblocks.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaip.h"
#include "status/pools/pool.h"
#include "status/pools/pooldomaingroup.h"
#include "status/pools/poolip.h"

#include <cstring>
#include <map>

namespace Status
{

namespace
{

/// The item of an MTA: its local address as text.
Norvander::JSON::Value address(const Mta *mta)
{
    return Norvander::JSON::Value(static_cast<const char *>(DNS::Printable(mta->address())));
}

/**
 * The entry of a group's name. Names that differ in case alone share one, under the spelling that sorts last in byte
 * order (the lower-case one), whatever order the groups are visited in: that order is by their addresses in memory.
 */
Totals &named(std::map<Norvander::Dns::Hostname, Totals> &domains, const Norvander::Dns::Hostname &name)
{
    auto found = domains.find(name);
    if (found == domains.end()) return domains[name];
    const char *kept = found->first.utf8(), *spelled = name.utf8();
    if (kept == nullptr || spelled == nullptr || std::strcmp(kept, spelled) >= 0) return found->second;
    Totals totals = found->second;
    domains.erase(found);
    return domains.emplace(name, totals).first->second;
}

} // namespace

PoolIpCounters::PoolIpCounters(const PoolIp *poolip, long second, bool history)
{
    walk(poolip, second, history, nullptr);
}

PoolIpCounters::PoolIpCounters(const PoolIp *poolip, long second, bool history, const Tag &tag)
{
    walk(poolip, second, history, &tag);
}

PoolIpCounters::~PoolIpCounters() = default;

void PoolIpCounters::walk(const PoolIp *poolip, long second, bool history, const Tag *tag)
{
    // an MTA no longer available still holds its connections towards the IP
    poolip->mtaips(
        [&](const MtaIp &mtaip)
        {
            Totals totals = block(*this, mtaip, second, history, tag);
            _totals += totals;
            _mtas.emplace_back(mtaip.mta(), totals);
        });
}

void PoolIpCounters::mtas(const Visitor &visitor) const
{
    for (const auto &[mta, totals] : _mtas)
        visitor(address(mta), totals);
}

PoolDomainCounters::PoolDomainCounters(PoolDomainGroup *pair, long second, bool history)
{
    walk(pair, second, history, nullptr);
}

PoolDomainCounters::PoolDomainCounters(PoolDomainGroup *pair, long second, bool history, const Tag &tag)
{
    walk(pair, second, history, &tag);
}

PoolDomainCounters::~PoolDomainCounters() = default;

void PoolDomainCounters::walk(PoolDomainGroup *pair, long second, bool history, const Tag *tag)
{
    pair->pool()->mtas([&](Mta &mta) { process_mta(mta, pair, second, history, tag); });
    if (history) return;
    // the pool's own queue towards the group belongs to no MTA
    _totals.parked += parked(*pair, tag);
    _totals.queue += inmemory(*pair, tag);
}

void PoolDomainCounters::process_mta(Mta &mta, const PoolDomainGroup *pair, long second, bool history, const Tag *tag)
{
    // an MTA without a pair with the group yet still has its item
    Totals entry = block(*this, mta, second, history, tag);
    if (const MtaDomainGroup *sending = mta.domaingroup(pair->domaingroup(), false))
        process_mta_domaingroup(*sending, entry, second, history, tag);
    _totals += entry;
    _mtas.emplace_back(&mta, entry);
}

void PoolDomainCounters::process_mta_domaingroup(const MtaDomainGroup &sending, Totals &entry, long second,
                                                 bool history, const Tag *tag)
{
    for (const auto &[priority, mtaip] : sending.ips())
    {
        Totals &record = _ips[mtaip];
        record = block(*this, *mtaip, second, history, tag);
        entry += record;
    }
    entry += block(*this, sending, second, history, tag);
}

void PoolDomainCounters::mtas(const Visitor &visitor) const
{
    for (const auto &[mta, totals] : _mtas)
        visitor(address(mta), totals);
}

void PoolDomainCounters::ips(const Visitor &visitor) const
{
    for (const auto &[mtaip, totals] : _ips)
        visitor(Norvander::JSON::Value(static_cast<const char *>(DNS::Printable(mtaip->to()))), totals);
}

PoolCounters::PoolCounters(Pool *pool, long second, bool history)
{
    walk(pool, second, history, nullptr);
}

PoolCounters::PoolCounters(Pool *pool, long second, bool history, const Tag &tag)
{
    walk(pool, second, history, &tag);
}

PoolCounters::~PoolCounters() = default;

void PoolCounters::walk(Pool *pool, long second, bool history, const Tag *tag)
{
    pool->mtas([&](Mta &mta) { process_mta(mta, second, history, tag); });
    for (const auto &[group, pair] : pool->domaingroups().map())
        process_pool_domaingroup(pair, history, tag);
    if (!history) _totals.parked += parked(*pool, tag);
}

void PoolCounters::process_mta(Mta &mta, long second, bool history, const Tag *tag)
{
    Totals entry = block(*this, mta, second, history, tag);
    for (const auto &[ip, mtaip] : mta.ips().map())
    {
        Totals &record = _index[&mtaip];
        record = block(*this, mtaip, second, history, tag);
        entry += record;
    }
    for (const auto &[group, sending] : mta.domaingroups().map())
    {
        // seen by nobody while the group holds no domain
        if (group->members().empty()) continue;
        Totals &byName = named(_domains, group->name());
        Totals counts = block(*this, sending, second, history, tag);
        byName += counts;
        entry += counts;
        // the MTA's item and the totals hold these already
        for (const auto &[priority, mtaip] : sending.ips())
            if (auto found = _index.find(mtaip); found != _index.end()) byName += found->second;
    }
    _totals += entry;
    _mtas.emplace_back(&mta, entry);
}

void PoolCounters::process_pool_domaingroup(const PoolDomainGroup &pair, bool history, const Tag *tag)
{
    if (history || pair.domaingroup()->members().empty()) return;
    Totals counts;
    counts.parked += parked(pair, tag);
    counts.queue += inmemory(pair, tag);
    named(_domains, pair.domaingroup()->name()) += counts;
    _totals += counts;
}

void PoolCounters::mtas(const Visitor &visitor) const
{
    for (const auto &[mta, totals] : _mtas)
        visitor(address(mta), totals);
}

void PoolCounters::domains(const Visitor &visitor) const
{
    for (const auto &[name, totals] : _domains)
        visitor(name.utf8() == nullptr ? Norvander::JSON::Value() : Norvander::JSON::Value(name.utf8()), totals);
}

} // namespace Status
