/*
 * Loads the schedules first and the reached days second, all in the constructor. Each schedule
 * adds its hash and is then indexed by address under its domains and pairs; activate later walks
 * the three maps and passes on the domain names they hold.
 */
#include "capacity/scheduledsettings.h"

#include "capacity/names.h"
#include "capacity/recipients.h"
#include "database/queries.h"
#include "sql/rows.h"

namespace Capacity
{

ScheduledSettings::ScheduledSettings(Norvander::Sql::Connection *connection)
{
    Norvander::Sql::Rows rows(connection, Database::q_select_capacity_schedules);
    schedules.reserve(rows.size());
    for (const auto &row : rows)
    {
        schedules.emplace_back(row, connection);
        hash.add(schedules.back().hash);
    }
    // Pointers are taken only once the vector has stopped growing, since a reallocation would
    // leave them dangling.
    for (const auto &schedule : schedules)
    {
        for (const auto &domain : schedule.domains)
            domains.insert_or_assign(domain, &schedule);
        for (const auto &pair : schedule.ipdomains)
            ipdomains.insert_or_assign(pair, &schedule);
    }

    for (const auto &row : Norvander::Sql::Rows(connection, Database::q_select_capacity_schedules_states))
    {
        Database::Hash state;
        for (const char *column : {"localip", "domain", "day"})
            state.add(row[column]);
        // Hashed before the checks, so a row that is skipped below still changes the hash.
        hash.add(state);

        if (row["domain"].empty()) continue;
        auto ip = address(row["localip"]);
        if (!ip) continue;
        auto name = hostname(row["domain"]);
        if (!name) continue;
        states.emplace(IpDomain(*ip, std::move(*name)), static_cast<int32_t>(static_cast<int>(row["day"])));
    }
}

void ScheduledSettings::activate(Recipients *root) const
{
    for (const auto &entry : domains)
        root->name(entry.first);
    for (const auto &entry : ipdomains)
        root->name(entry.first.second);
    for (const auto &entry : states)
        root->name(entry.first.second);
}

} // namespace Capacity
