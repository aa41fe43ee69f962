/*
 * Loads the capacity group in a fixed order: flood responses and schedules in the initialiser
 * list, then the stored capacities, then the rules that point to them. A rule finds its capacity
 * by id and lands in at most one index, chosen by local IP, pool and domain. The rows read here go
 * into the hash before they can be dropped, so skipped ones count as well.
 */
#include "capacity/settings.h"

#include "capacity/names.h"
#include "capacity/recipients.h"
#include "database/queries.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "sql/rows.h"

#include <stdexcept>
#include <unordered_map>

namespace Capacity
{

namespace
{

ReducedSettings floodResponses(Norvander::Sql::Connection *connection, Database::Hash &hash)
{
    ReducedSettings reduced;
    Norvander::Sql::Rows rows(connection, Database::q_select_flood_responses);
    Columns columns(rows.result());
    for (const auto &row : rows)
    {
        // a response the delivery state may never use still changes what it may use
        hash.add(row);
        // A runtime_error costs only this response; an exception of an unrelated type still ends
        // the load.
        try
        {
            reduced.responses.push_back(std::make_unique<Reduced>(row, columns));
        }
        catch (const std::runtime_error &)
        {
        }
    }
    return reduced;
}

} // namespace

Settings::Settings(Norvander::Sql::Connection *connection)
    : reduced(floodResponses(connection, hash)), scheduled(connection)
{
    hash.add(scheduled.hash);

    Norvander::Sql::Rows rows(connection, Database::q_select_capacities);
    Columns columns(rows.result());
    capacities.reserve(rows.size());
    for (const auto &row : rows)
    {
        hash.add(row);
        capacities.emplace_back(row, columns);
    }
    // the first of an id counts, as a search in list order would find it
    std::unordered_map<uint32_t, const Stored *> byid;
    byid.reserve(capacities.size());
    // The pointers stay valid because capacities is not changed after this.
    for (const auto &capacity : capacities)
        byid.emplace(capacity.id, &capacity);

    Norvander::Sql::Rows rules(connection, Database::q_select_capacity_all_rules);
    const auto &result = rules.result();
    int capacityColumn = result.index("capacity_id"), localipColumn = result.index("localip"),
        poolColumn = result.index("pool_id"), domainColumn = result.index("domain");
    for (const auto &row : rules)
    {
        hash.add(row);
        auto found = byid.find(static_cast<uint32_t>(static_cast<unsigned long>(row[capacityColumn])));
        // Tested before the address is parsed, so a rule whose capacity is gone cannot fail the
        // load with a bad local IP.
        if (found == byid.end()) continue;
        const Stored *capacity = found->second;

        auto localip = row[localipColumn];
        // throws out of the constructor: the loader reports the group as failed
        Norvander::Dns::IpAddress ip =
            localip.empty() ? Norvander::Dns::IpAddress() : Norvander::Dns::IpAddress(localip.str().c_str());
        static const Norvander::Dns::IpAddress any4, any6("::");
        // An empty local IP, which became the default address above, and :: both count as no local
        // IP.
        bool unspecified = ip == any4 || ip == any6;
        // UINT64_MAX stands for no pool, and a stored -1 becomes that value through the signed
        // cast. With a local IP the pool column is not read at all.
        auto pool = unspecified ? static_cast<uint64_t>(static_cast<long>(row[poolColumn])) : UINT64_MAX;

        auto domain = row[domainColumn];
        if (domain.empty())
        {
            // A local IP decides first, then the lack of a pool; a later row replaces an earlier
            // one under the same key.
            if (!unspecified)
                ips.insert_or_assign(ip, capacity);
            else if (pool == UINT64_MAX)
                global = capacity;
            else
                pools.insert_or_assign(pool, capacity);
            continue;
        }
        auto name = hostname(domain);
        // An invalid name skips just this rule, whereas an invalid address ends the whole load.
        if (!name)
        {
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
                << "failed to load capacity: " << domain.str() << " is not a valid hostname";
            continue;
        }
        if (!unspecified)
            ipdomains.insert_or_assign(IpDomain(ip, std::move(*name)), capacity);
        else if (pool == UINT64_MAX)
            domains.insert_or_assign(std::move(*name), capacity);
        else
            pooldomains.insert_or_assign(std::pair(pool, std::move(*name)), capacity);
    }
}

void Settings::activate(Recipients *root) const
{
    for (const auto &entry : domains)
        root->name(entry.first);
    for (const auto &entry : ipdomains)
        root->name(entry.first.second);
    for (const auto &entry : pooldomains)
        root->name(entry.first.second);
    scheduled.activate(root);
}

} // namespace Capacity
