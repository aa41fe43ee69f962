/*
 * Adds up the counters of one domain group for a given second, for the whole group or for one tag.
 * Each constructor runs `walk` once, which reads the group's own counters and passes this object
 * to `count` of the pairs. `addSender` and `addPool` file totals under their MTA and pool and add
 * them to the grand total, so the breakdowns and the sum come from one pass. The visitor methods
 * then only list what was gathered.
 */
#include "dns/resolver/ip.h"
#include "foundation/json/value.h"
#include "status/domains/domaingroup.h"
#include "status/domains/ip.h"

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

    for (const SendingPair *pair : group->mtas().pairs())
        pair->count(*this, second, history, tag);
    // The queue and parking sizes below are read as they stand now, so a history request leaves
    // them out, together with the pool pairs.
    if (history) return;

    for (const GroupPair *pair : group->pools().pairs())
        pair->count(*this, second, history, tag);
    _totals.queue += inmemory(group->queue(), tag);
    _totals.parked += parked(*group, tag);
}

void DomainCounters::addSender(const Norvander::Dns::IpAddress &mta, const Pool *pool, uint64_t id,
                               const Totals &totals)
{
    // `addPool` also raises the grand total, so the sender's figures enter it once.
    addPool(pool, id, totals);
    _mtas.emplace_back(mta, totals);
}

void DomainCounters::addPool(const Pool *pool, uint64_t id, const Totals &totals)
{
    _pools.add(pool, id, totals);
    _totals += totals;
}

DomainCounters::~DomainCounters() = default;

void DomainCounters::pools(const Visitor &visitor) const
{
    _pools.list(visitor);
}

void DomainCounters::mtas(const Visitor &visitor) const
{
    for (const auto &[mta, totals] : _mtas)
        visitor(Norvander::JSON::Value(static_cast<const char *>(DNS::Printable(mta))), totals);
}

void DomainCounters::ips(const Visitor &visitor) const
{
    for (const auto &[ip, totals] : _ips)
        visitor(Norvander::JSON::Value(static_cast<const char *>(DNS::Printable(ip->address()))), totals);
}

} // namespace Status
