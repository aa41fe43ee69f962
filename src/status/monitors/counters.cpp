/*
 * Collects amounts per tag, each tag having its own `Totals` record in `_tagged`. The update
 * methods share one signature and go through `counter`, which finds or makes the record, and then
 * add to a single field. That shared signature lets `read` take any of them as a member pointer
 * and feed it a second of a ring, tag by tag.
 */
#include "status/monitors/counters.h"

#include "status/counters/taggedcounter.h"

#include <functional>

namespace Status
{

Counters::~Counters() = default;

Totals &Counters::counter(const Tag &tag)
{
    // An existing record is kept and a new tag gets an empty one, so deliveries of 3 and then 4
    // for one tag give 7. Even an update with value 0 makes a record, and the tag then exists in
    // the map.
    return _tagged.try_emplace(tag).first->second;
}

void Counters::updateBytes(const Tag &tag, unsigned long value)
{
    counter(tag).bytes += value;
}

void Counters::updateConnects(const Tag &tag, unsigned long value)
{
    counter(tag).connects += value;
}

void Counters::updateReuses(const Tag &tag, unsigned long value)
{
    counter(tag).reuses += value;
}

void Counters::updateAttempts(const Tag &tag, unsigned long value)
{
    counter(tag).attempts += value;
}

void Counters::updateUnassignable(const Tag &tag, unsigned long value)
{
    counter(tag).unassignable += value;
}

void Counters::updateDeliveries(const Tag &tag, unsigned long value)
{
    counter(tag).deliveries += value;
}

void Counters::updateErrors(const Tag &tag, unsigned long value)
{
    counter(tag).errors += value;
}

void Counters::updateGreylisted(const Tag &tag, unsigned long value)
{
    counter(tag).greylisted += value;
}

void Counters::updateStrange(const Tag &tag, unsigned long value)
{
    counter(tag).strange += value;
}

void Counters::updateForcedErrors(const Tag &tag, unsigned long value)
{
    counter(tag).forcedErrors += value;
}

void Counters::updateForcedGreylisted(const Tag &tag, unsigned long value)
{
    counter(tag).forcedGreylisted += value;
}

void Counters::updateExpired(const Tag &tag, unsigned long value)
{
    counter(tag).expired += value;
}

void Counters::updateNorecipients(const Tag &tag, unsigned long value)
{
    counter(tag).norecipients += value;
}

void Counters::updateNoips(const Tag &tag, unsigned long value)
{
    counter(tag).noips += value;
}

void Counters::updateNotsecure(const Tag &tag, unsigned long value)
{
    counter(tag).notsecure += value;
}

void Counters::updateNobody(const Tag &tag, unsigned long value)
{
    counter(tag).nobody += value;
}

void Counters::updateUntriedErrors(const Tag &tag, unsigned long value)
{
    counter(tag).untriedErrors += value;
}

void Counters::updateUntriedGreylisted(const Tag &tag, unsigned long value)
{
    counter(tag).untriedGreylisted += value;
}

// Current levels such as this one are added up like the event counts, not replaced: 2 and then 3
// connections for one tag give 5. Reading the same source twice into one object therefore counts
// it double.
void Counters::updateConnections(const Tag &tag, unsigned long value)
{
    counter(tag).connections += value;
}

void Counters::updateConnecting(const Tag &tag, unsigned long value)
{
    counter(tag).connecting += value;
}

void Counters::updateIdle(const Tag &tag, unsigned long value)
{
    counter(tag).idle += value;
}

void Counters::updateQueue(const Tag &tag, unsigned long value)
{
    counter(tag).queue += value;
}

void Counters::updateAssigned(const Tag &tag, unsigned long value)
{
    counter(tag).assigned += value;
}

void Counters::updateParked(const Tag &tag, unsigned long value)
{
    counter(tag).parked += value;
}

uint64_t Counters::read(const TaggedCounter<60> &ring, long second, const Tag *tag, Update update)
{
    // With a tag given, the count is only returned: `update` is not called and no record changes,
    // so adding it up is left to the caller.
    if (tag != nullptr) return ring(*tag, second);
    // Called through the member pointer, so the caller's choice of `update` decides which field
    // receives the amounts. The lambda lives on this stack frame and is passed by reference below,
    // so it is valid only until `read` returns and the ring must not keep it.
    auto add = [this, update](const Tag &each, unsigned long value) { (this->*update)(each, value); };
    // by reference: with its member pointer the lambda is too large for the function's own storage, and an MTA's
    // report reads some ten thousand rings
    return ring(second, std::cref(add));
}

} // namespace Status
