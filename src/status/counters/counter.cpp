/*
 * Feeds one value to three time windows under a single clock reading, and to the grand total.
 */
#include "status/counters/counter.h"

namespace Status
{

RuntimeCounter::RuntimeCounter(Norvander::Event::Loop *loop) : _minute(loop), _hour(loop), _day(loop) {}

void RuntimeCounter::add(uint64_t value)
{
    int64_t now = _minute.second();
    _minute.add(value, now);
    _hour.add(value, now);
    _day.add(value, now);
    _total += value;
}

} // namespace Status
