#include "status/mtas/counterblocks.h"
#include "status/monitors/counters.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaip.h"
#include "status/pipes/pipes.h"

#include <functional>

namespace Status
{

Totals block(Counters &counters, const MtaIp &mtaip, long second, bool history, const Tag *tag)
{
    Totals totals;
    totals.bytes += counters.read(mtaip.bytes(), second, tag, &Counters::updateBytes);
    totals.connects += counters.read(mtaip.connects(), second, tag, &Counters::updateConnects);
    totals.reuses += counters.read(mtaip.reuses(), second, tag, &Counters::updateReuses);
    totals.attempts += counters.read(mtaip.attempts(), second, tag, &Counters::updateAttempts);
    totals.deliveries += counters.read(mtaip.deliveries(), second, tag, &Counters::updateDeliveries);
    totals.errors += counters.read(mtaip.errors(), second, tag, &Counters::updateErrors);
    totals.greylisted += counters.read(mtaip.greylisted(), second, tag, &Counters::updateGreylisted);
    totals.strange += counters.read(mtaip.strange(), second, tag, &Counters::updateStrange);
    totals.untriedErrors += counters.read(mtaip.untriedErrors(), second, tag, &Counters::updateUntriedErrors);
    totals.untriedGreylisted +=
        counters.read(mtaip.untriedGreylisted(), second, tag, &Counters::updateUntriedGreylisted);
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
    auto split = [&counters](Counters::Update update)
    { return [&counters, update](const Tag &each, unsigned long value) { (counters.*update)(each, value); }; };
    auto connections = split(&Counters::updateConnections), connecting = split(&Counters::updateConnecting);
    auto idle = split(&Counters::updateIdle), assigned = split(&Counters::updateAssigned);
    totals.connections += pipes.connections(std::cref(connections));
    totals.connecting += pipes.connecting(std::cref(connecting));
    totals.idle += pipes.idle(std::cref(idle));
    totals.assigned += pipes.queue(std::cref(assigned));
    return totals;
}

Totals block(Counters &counters, const MtaDomainGroup &pair, long second, bool history, const Tag *tag)
{
    Totals totals;
    totals.forcedErrors += counters.read(pair.forcedErrors(), second, tag, &Counters::updateForcedErrors);
    totals.forcedGreylisted += counters.read(pair.forcedGreylisted(), second, tag, &Counters::updateForcedGreylisted);
    if (history) return totals;
    totals.parked += counters.parked(pair, tag);
    totals.queue += counters.inmemory(pair, tag);
    return totals;
}

Totals block(Counters &counters, const Mta &mta, long second, bool history, const Tag *tag)
{
    Totals totals;
    totals.norecipients += counters.read(mta.counter(), second, tag, &Counters::updateNorecipients);
    if (!history) totals.parked += counters.parked(mta, tag);
    return totals;
}

} // namespace Status
