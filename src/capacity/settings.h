#pragma once
/*
 * The capacity group of a settings snapshot: every stored capacity, the rules that
 * attach one to a pool, a local IP, a recipient domain or a pair of these, the flood
 * responses and the warm-up schedules. The loader builds it on its own thread; once
 * published it is immutable, read by the main loop (which computes the effective
 * limits from it) and by the SMTP workers (flood responses). Rebuild the derived
 * state only when `hash` changed: it covers every row that any result depends on.
 *
 * The capacity model (namespace `Capacity`): `Setting` (the `Element` limits towards a domain and from an IP, the
 * `Connection` behaviour with its `Security` policy and tri-state `Flags`, `maxqueue`, the contributing `sources`),
 * each value a `Fallthrough` with atomic stores so SMTP workers read a setting that the main loop resets; overlay
 * (`assign`: negative, "cascade" and unset flags fall through), merge (two-argument constructors: 0 gives way, else
 * the stricter, time-outs the longer), reset and equality; `Flags` also read from the console's form; `Json` for
 * the live capacity events. The capacity group `Settings`, built on the loader thread and read-only once published:
 * `Stored` capacities by precedence, rules indexed as `global`, `pools`, `ips`, `domains`, `pooldomains`,
 * `ipdomains` (last rule by id wins), the flood responses (`ReducedSettings::match`, called by SMTP workers, by
 * regex, fnmatch or substring; `Match` records a hit), the warm-up schedules (`ScheduledSettings`, `Schedule` with
 * its `Step`s in day order, the day each IP and domain pair reached), and one `hash` over every row that changes a
 * result (of the schedule states not "updated"); `activate` names the domains the settings mention to the delivery
 * state through `Recipients` on the main loop.
 *
 * It links: database, httpd, dns, sql, foundation_json, foundation_logging, global, Boost.Regex.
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
