#pragma once
#include "capacity/schedule.h"
#include "database/hash.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Capacity
{

class Recipients;

/**
 * The warm-up schedules of the capacity group, indexed by domain and by pair of local
 * IP and domain, with the day each pair has reached. Built on the loader thread,
 * read-only afterwards.
 */
class ScheduledSettings
{
public:
    /// Database errors throw; invalid rule and state rows are skipped.
    explicit ScheduledSettings(Norvander::Sql::Connection *connection);
    ScheduledSettings(const ScheduledSettings &) = delete;
    ScheduledSettings &operator=(const ScheduledSettings &) = delete;

    /// Names every domain of the schedules and of the states to the delivery state. Main loop.
    void activate(Recipients *root) const;

    /// Complete before the maps were built; they point into it.
    std::vector<Schedule> schedules;
    /// When several schedules name one domain or pair, the one loaded last.
    std::map<Norvander::Dns::Hostname, const Schedule *> domains;
    std::map<IpDomain, const Schedule *> ipdomains;
    /// The day reached by each pair; the first row of a pair counts.
    std::map<IpDomain, int32_t> states;
    /// Over the schedules and, of the states, local IP, domain and day: the saver rewrites
    /// "updated" on every save, which must not make the delivery state rebuild.
    Database::Hash hash;
};

} // namespace Capacity
