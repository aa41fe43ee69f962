// The counter blocks of the sending nodes (declared with the snapshots' base, status/monitors/counters.h), apart from
// the rest of the snapshots so that only the reports of nodes link the nodes' classes.
#include "status/monitors/counters.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaip.h"
#include "status/pipes/pipes.h"

#include <functional>

namespace Status
{

Totals Counters::block(const MtaIp &mtaip, long second, bool history, const Tag *tag)
{
    Totals totals;
    totals.bytes += read(mtaip.bytes(), second, tag, &Counters::updateBytes);
    totals.connects += read(mtaip.connects(), second, tag, &Counters::updateConnects);
    totals.reuses += read(mtaip.reuses(), second, tag, &Counters::updateReuses);
    totals.attempts += read(mtaip.attempts(), second, tag, &Counters::updateAttempts);
    totals.deliveries += read(mtaip.deliveries(), second, tag, &Counters::updateDeliveries);
    totals.errors += read(mtaip.errors(), second, tag, &Counters::updateErrors);
    totals.greylisted += read(mtaip.greylisted(), second, tag, &Counters::updateGreylisted);
    totals.strange += read(mtaip.strange(), second, tag, &Counters::updateStrange);
    totals.untriedErrors += read(mtaip.untriedErrors(), second, tag, &Counters::updateUntriedErrors);
    totals.untriedGreylisted += read(mtaip.untriedGreylisted(), second, tag, &Counters::updateUntriedGreylisted);
    if (history) return totals;
    const Pipes &pipes = mtaip.pipes();
    if (tag != nullptr)
    {
        totals.connections += pipes.connections(*tag);
        totals.connecting += pipes.connecting(*tag);
        totals.idle += pipes.idle(*tag);
        totals.assigned += pipes.queue(*tag);
        return totals;
    }
    // each by reference, as in `read`
    auto split = [this](Update update)
    { return [this, update](const Tag &each, unsigned long value) { (this->*update)(each, value); }; };
    auto connections = split(&Counters::updateConnections), connecting = split(&Counters::updateConnecting);
    auto idle = split(&Counters::updateIdle), assigned = split(&Counters::updateAssigned);
    totals.connections += pipes.connections(std::cref(connections));
    totals.connecting += pipes.connecting(std::cref(connecting));
    totals.idle += pipes.idle(std::cref(idle));
    totals.assigned += pipes.queue(std::cref(assigned));
    return totals;
}

Totals Counters::block(const MtaDomainGroup &pair, long second, bool history, const Tag *tag)
{
    Totals totals;
    totals.forcedErrors += read(pair.forcedErrors(), second, tag, &Counters::updateForcedErrors);
    totals.forcedGreylisted += read(pair.forcedGreylisted(), second, tag, &Counters::updateForcedGreylisted);
    if (history) return totals;
    totals.parked += parked(pair, tag);
    totals.queue += inmemory(pair, tag);
    return totals;
}

Totals Counters::block(const Mta &mta, long second, bool history, const Tag *tag)
{
    Totals totals;
    totals.norecipients += read(mta.counter(), second, tag, &Counters::updateNorecipients);
    if (!history) totals.parked += parked(mta, tag);
    return totals;
}

} // namespace Status
