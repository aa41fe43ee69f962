/*
 * Sums delivery counters field by field and tells whether a record holds anything to report. Both
 * functions name the counters by hand: one missing from the sum is lost when records are added up,
 * and one missing from the test cannot make a record count as filled.
 */
#include "status/counters/totals.h"

namespace Status
{

Totals &Totals::operator+=(const Totals &other)
{
    bytes += other.bytes;
    connects += other.connects;
    reuses += other.reuses;
    attempts += other.attempts;
    unassignable += other.unassignable;
    deliveries += other.deliveries;
    errors += other.errors;
    greylisted += other.greylisted;
    strange += other.strange;
    forcedErrors += other.forcedErrors;
    forcedGreylisted += other.forcedGreylisted;
    expired += other.expired;
    norecipients += other.norecipients;
    noips += other.noips;
    notsecure += other.notsecure;
    nobody += other.nobody;
    untriedErrors += other.untriedErrors;
    untriedGreylisted += other.untriedGreylisted;
    connections += other.connections;
    connecting += other.connecting;
    idle += other.idle;
    queue += other.queue;
    assigned += other.assigned;
    parked += other.parked;
    return *this;
}

// With connecting at 3 and all else 0 the result is false; a single idle connection beside them
// makes it true.
Totals::operator bool() const
{
    // A connection still being set up alone shows nothing worth drawing.
    return bytes || connects || reuses || attempts || unassignable || deliveries || errors || greylisted || strange ||
           forcedErrors || forcedGreylisted || expired || norecipients || noips || notsecure || nobody ||
           untriedErrors || untriedGreylisted || connections || idle || queue || assigned || parked;
}

} // namespace Status
