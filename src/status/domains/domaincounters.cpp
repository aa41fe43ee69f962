#include "dns/resolver/ip.h"
#include "foundation/json/value.h"
#include "status/domains/domaingroup.h"
#include "status/domains/ip.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaip.h"
#include "status/pools/pool.h"
#include "status/pools/pooldomaingroup.h"

namespace Status
{

DomainCounters::DomainCounters(DomainGroup *group, long second, bool history)
{
    walk(group, second, history, nullptr);
    // messages being loaded belong to no tag yet
    if (!history) _totals.queue += group->validating();
}

DomainCounters::DomainCounters(DomainGroup *group, long second, bool history, const Tag &tag)
{
    walk(group, second, history, &tag);
}

void DomainCounters::walk(DomainGroup *group, long second, bool history, const Tag *tag)
{
    _totals.expired += read(group->expired(), second, tag, &Counters::updateExpired);
    _totals.noips += read(group->noips(), second, tag, &Counters::updateNoips);
    _totals.notsecure += read(group->notsecure(), second, tag, &Counters::updateNotsecure);
    _totals.nobody += read(group->nobody(), second, tag, &Counters::updateNobody);

    for (const MtaDomainGroup *pair : group->mtas().pairs())
    {
        Totals mta = block(*pair, second, history, tag);
        for (const auto &[weight, mtaip] : pair->ips())
        {
            Totals record = block(*mtaip, second, history, tag);
            _ips[mtaip->ip()] += record;
            mta += record;
        }
        _pools[pair->mta()->pool()] += mta;
        _totals += mta;
        _mtas.emplace_back(pair->mta(), mta);
    }
    if (history) return;

    for (const PoolDomainGroup *pair : group->pools().pairs())
    {
        Totals counts;
        counts.parked += parked(*pair, tag);
        counts.queue += inmemory(*pair, tag);
        _pools[pair->pool()] += counts;
        _totals += counts;
    }
    _totals.queue += inmemory(group->queue(), tag);
    _totals.parked += parked(*group, tag);
}

DomainCounters::~DomainCounters() = default;

void DomainCounters::pools(const Visitor &visitor) const
{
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
