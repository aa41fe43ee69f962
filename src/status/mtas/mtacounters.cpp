#include "dns/resolver/ip.h"
#include "foundation/json/value.h"
#include "status/domains/domaingroup.h"
#include "status/domains/ip.h"
#include "status/mtas/counterblocks.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaip.h"

namespace Status
{

MtaIpCounters::MtaIpCounters(const MtaIp *mtaip, long second, bool history)
{
    _totals = block(*this, *mtaip, second, history, nullptr);
}

MtaIpCounters::MtaIpCounters(const MtaIp *mtaip, long second, bool history, const Tag &tag)
{
    _totals = block(*this, *mtaip, second, history, &tag);
}

MtaIpCounters::~MtaIpCounters() = default;

MtaDomainCounters::MtaDomainCounters(const MtaDomainGroup *pair, long second, bool history)
{
    walk(pair, second, history, nullptr);
}

MtaDomainCounters::MtaDomainCounters(const MtaDomainGroup *pair, long second, bool history, const Tag &tag)
{
    walk(pair, second, history, &tag);
}

MtaDomainCounters::~MtaDomainCounters() = default;

void MtaDomainCounters::walk(const MtaDomainGroup *pair, long second, bool history, const Tag *tag)
{
    _totals = block(*this, *pair, second, history, tag);
    _ips.reserve(pair->ips().size());
    for (const auto &[priority, mtaip] : pair->ips())
    {
        const Totals &entry = _ips.emplace_back(mtaip, block(*this, *mtaip, second, history, tag)).second;
        _totals += entry;
    }
}

void MtaDomainCounters::ips(const Visitor &visitor) const
{
    for (const auto &[mtaip, totals] : _ips)
        visitor(Norvander::JSON::Value(static_cast<const char *>(DNS::Printable(mtaip->ip()->address()))), totals);
}

MtaCounters::MtaCounters(const Mta *mta, long second, bool history)
{
    walk(mta, second, history, nullptr);
}

MtaCounters::MtaCounters(const Mta *mta, long second, bool history, const Tag &tag)
{
    walk(mta, second, history, &tag);
}

MtaCounters::~MtaCounters() = default;

void MtaCounters::walk(const Mta *mta, long second, bool history, const Tag *tag)
{
    _totals = block(*this, *mta, second, history, tag);
    _blocks.reserve(mta->ips().map().size());
    for (const auto &[ip, mtaip] : mta->ips().map())
        _totals += _blocks[&mtaip] = block(*this, mtaip, second, history, tag);

    for (const auto &[group, pair] : mta->domaingroups().map())
    {
        // a group without domains is nobody's destination yet
        if (group->members().empty()) continue;
        const char *name = group->name().utf8();
        Totals &entry = _domains[name != nullptr ? name : ""];
        Totals own = block(*this, pair, second, history, tag);
        entry += own;
        _totals += own;
        // the pairs with remote IPs are in the MTA's totals already
        for (const auto &[priority, mtaip] : pair.ips())
            if (auto found = _blocks.find(mtaip); found != _blocks.end()) entry += found->second;
    }
    // the MTA's own queue; its parked messages are in its block
    if (!history) _totals.queue += inmemory(*mta, tag);
}

void MtaCounters::domains(const Visitor &visitor) const
{
    for (const auto &[name, totals] : _domains)
        visitor(Norvander::JSON::Value(name), totals);
}

} // namespace Status
