#pragma once
#include "database/hash.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Norvander::Sql
{
class Connection;
class Row;
} // namespace Norvander::Sql

namespace Capacity
{

/// A local IP address and a recipient domain, ordered by address and then by name.
using IpDomain = std::pair<Norvander::Dns::IpAddress, Norvander::Dns::Hostname>;

/// A warm-up schedule: from which day of the warm-up which stored capacity applies.
class Schedule
{
public:
    /// One row of `capacity_schedules_steps`.
    struct Step
    {
        explicit Step(const Norvander::Sql::Row &row);

        uint32_t id;
        /// The id of a stored capacity; one that no longer exists has no effect.
        uint32_t capacity_id;
        /// The first day of the warm-up on which the step applies.
        uint32_t day;
        /// Kept with the step; the capacity model does not read it.
        std::string transfer;
    };

    /// A row of `capacity_schedules`, with its rules and steps read over connection.
    /// Rules with an invalid domain or address are skipped; database errors throw.
    Schedule(const Norvander::Sql::Row &row, Norvander::Sql::Connection *connection);
    virtual ~Schedule() = default;

    int32_t id;
    std::string name;
    /// The domains of the rules without a local IP.
    std::set<Norvander::Dns::Hostname> domains;
    /// The rules with a local IP, in id order.
    std::vector<IpDomain> ipdomains;
    /// In day order: applying stops at the first step beyond the current day.
    std::vector<Step> steps;
    /// Over the schedule's row, rules and steps.
    Database::Hash hash;
};

} // namespace Capacity
