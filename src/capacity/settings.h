#pragma once
/*
 * The capacity group of a settings snapshot: every stored capacity, the rules that
 * attach one to a pool, a local IP, a recipient domain or a pair of these, the flood
 * responses and the warm-up schedules. The loader builds it on its own thread; once
 * published it is immutable, read by the main loop (which computes the effective
 * limits from it) and by the SMTP workers (flood responses). Rebuild the derived
 * state only when `hash` changed: it covers every row that any result depends on.
 */
#include "capacity/reduced.h"
#include "capacity/scheduledsettings.h"
#include "capacity/stored.h"
#include "database/hash.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace Norvander::Sql
{
class Connection;
}

namespace Capacity
{

class Recipients;

class Settings
{
public:
    /// Throws on a database error and on a rule whose local IP is not a numeric address.
    explicit Settings(Norvander::Sql::Connection *connection);
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;
    virtual ~Settings() = default;

    /// Names every domain of the domain rules, then of the schedules, to the delivery
    /// state. Main loop.
    void activate(Recipients *root) const;

    /// In ascending precedence, then id; the maps point into it.
    std::vector<Stored> capacities;
    /// The rule without pool, local IP or domain; null when there is none.
    const Stored *global = nullptr;
    std::map<uint64_t, const Stored *> pools;
    std::map<Norvander::Dns::IpAddress, const Stored *> ips;
    std::map<Norvander::Dns::Hostname, const Stored *> domains;
    std::map<std::pair<uint64_t, Norvander::Dns::Hostname>, const Stored *> pooldomains;
    std::map<IpDomain, const Stored *> ipdomains;
    /// Over the flood responses, the schedules' hash, capacities and rules (filled
    /// while the members below are built, so declared before them).
    Database::Hash hash;
    ReducedSettings reduced;
    ScheduledSettings scheduled;
};

} // namespace Capacity
