/*
 * Loads a schedule row together with its rules and steps through two further queries on the same
 * connection. Every row read is also added to hash, so the hash depends on all three sources.
 */
#include "capacity/schedule.h"

#include "capacity/names.h"

#include "database/queries.h"
#include "sql/rows.h"
#include "sql/statement.h"

namespace Capacity
{

Schedule::Step::Step(const Norvander::Sql::Row &row)
    : id(static_cast<uint32_t>(static_cast<unsigned long>(row["id"]))),
      capacity_id(static_cast<uint32_t>(static_cast<unsigned long>(row["capacity_id"]))),
      day(static_cast<uint32_t>(static_cast<unsigned long>(row["day"]))), transfer(row["transfer"].str())
{
}

Schedule::Schedule(const Norvander::Sql::Row &row, Norvander::Sql::Connection *connection)
    : id(static_cast<int32_t>(row["id"])), name(row["name"].str())
{
    hash.add(row);

    Norvander::Sql::Statement rules(connection, Database::q_select_capacity_schedule_rules);
    rules << std::to_string(id);
    for (const auto &rule : Norvander::Sql::Rows(rules))
    {
        // Hashed before the checks below, so a rule that is then skipped still counts.
        hash.add(rule);
        // an empty domain names no recipient domain
        auto name = rule["domain"].empty() ? std::nullopt : hostname(rule["domain"]);
        if (!name) continue;
        // Without localip the rule goes to domains, otherwise to ipdomains; a localip that is no
        // numeric address drops the rule.
        auto localip = rule["localip"];
        if (localip.empty())
            domains.insert(std::move(*name));
        else if (auto ip = address(localip))
            ipdomains.emplace_back(*ip, std::move(*name));
    }

    Norvander::Sql::Statement steps(connection, Database::q_select_capacity_schedule_steps);
    steps << std::to_string(id);
    for (const auto &step : Norvander::Sql::Rows(steps))
    {
        hash.add(step);
        // The this-> is needed because the local statement steps hides the member.
        this->steps.emplace_back(step);
    }
}

} // namespace Capacity
