#pragma once
#include <cstdint>

namespace Status
{

/**
 * The 24 delivery counters of one object (or one tag) for one second. Counts of
 * the second (bytes to untriedGreylisted) come from rings; the gauges
 * (connections to parked) are sizes at the moment of a live report and stay 0
 * in a replayed second. The declaration order is not the order of the console's
 * array (`Events::Counters::Wrapper` moves strange and the two forced counters
 * behind nobody).
 */
class Totals
{
public:
    /// Counter by counter.
    Totals &operator+=(const Totals &other);
    /// False for an empty record: every counter but connecting is 0 (an empty record
    /// gets no "data" in the events).
    explicit operator bool() const;

    uint64_t bytes = 0;
    uint64_t connects = 0;
    uint64_t reuses = 0;
    uint64_t attempts = 0;
    uint64_t unassignable = 0;
    uint64_t deliveries = 0;
    uint64_t errors = 0;
    uint64_t greylisted = 0;
    uint64_t strange = 0;
    uint64_t forcedErrors = 0;
    uint64_t forcedGreylisted = 0;
    uint64_t expired = 0;
    uint64_t norecipients = 0;
    uint64_t noips = 0;
    uint64_t notsecure = 0;
    uint64_t nobody = 0;
    uint64_t untriedErrors = 0;
    uint64_t untriedGreylisted = 0;
    uint64_t connections = 0;
    uint64_t connecting = 0;
    uint64_t idle = 0;
    uint64_t queue = 0;
    uint64_t assigned = 0;
    uint64_t parked = 0;
};

} // namespace Status
