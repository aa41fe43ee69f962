#pragma once
/*
 * Sending capacity: the capacities, their schedules with rules, steps and states, and the flood patterns, to view
 * and to edit.
 */
#include "database/json.h"
#include "web/console/conversions.h"
#include "web/console/handlers.h"

#include <cstdint>

namespace Database
{
class Connection;
}
namespace Norvander::Sql
{
class Connection;
class Row;
class Rows;
} // namespace Norvander::Sql

namespace Web
{

/**
 * A capacity or flood-response row: its columns, the two flag bytes spelled out as
 * "timeout_means_delivered" and the others (-1 where the row leaves a flag to a more
 * general setting), "intro_error" as its word, and an empty "rules".
 */
class CapacityData : public Database::Json
{
public:
    explicit CapacityData(const Norvander::Sql::Row &row);
};

/// Capacity rules, each with its id as a string and either "localip" or "pool_id".
class CapacityRules : public Norvander::JSON::Value
{
public:
    /// The rules of one capacity, read on that connection.
    CapacityRules(Norvander::Sql::Connection *connection, unsigned long capacity);
    explicit CapacityRules(const Norvander::Sql::Row &row);

    void add(const Norvander::Sql::Row &row);
};

class CapacitiesData : public Norvander::JSON::Value
{
public:
    /// The capacities in row order, each with the rules that name it.
    CapacitiesData(const Norvander::Sql::Rows &capacities, const Norvander::Sql::Rows &rules);
    /// One object per row without rules, as flood responses are shown.
    explicit CapacitiesData(const Norvander::Sql::Rows &rows);
};

/// What GET "/capacities" answers: two statements, whatever the number of capacities.
Norvander::JSON::Value capacities_view(Norvander::Sql::Connection &database);

/// Schedule steps, "day" an integer.
class CapacityScheduleStepsData : public Norvander::JSON::Value
{
public:
    explicit CapacityScheduleStepsData(const Norvander::Sql::Rows &rows);
};

/// Schedule states, "day" an integer.
class CapacityScheduleStatesData : public Norvander::JSON::Value
{
public:
    explicit CapacityScheduleStatesData(const Norvander::Sql::Rows &rows);
};

/*
 * The database work of the edits, on a worker's connection. Those answered {"id": n}
 * return n (0 for an empty 200); all throw the status of a refusal, and a bad source
 * or domain as a runtime error. `now` is the web loop's clock in seconds.
 */
int capacity_edit(Database::Connection &database, const Norvander::Httpd::Variables &form, int64_t now);
int capacity_order(Database::Connection &database, const Norvander::Httpd::Variables &form);
ResultData capacity_rule_edit(Database::Connection &database, const Norvander::Httpd::Variables &form);
int capacity_schedule_edit(Database::Connection &database, const Norvander::Httpd::Variables &form);
ResultData capacity_schedule_rule_edit(Database::Connection &database, const Norvander::Httpd::Variables &form);
ResultData capacity_schedule_step_edit(Database::Connection &database, const Norvander::Httpd::Variables &form);
int capacity_schedule_state_edit(Database::Connection &database, const Norvander::Httpd::Variables &form, int64_t now);
int pattern_edit(Database::Connection &database, const Norvander::Httpd::Variables &form);
/// A capacity with its rules and the steps that use it.
int capacity_removal(Database::Connection &database, int id);
/// A schedule with the states of the pairs its rules name, its rules and its steps.
int capacity_schedule_removal(Database::Connection &database, int id);
/// The states of the pairs that the schedule's rules name.
int capacity_schedule_states_removal(Database::Connection &database, int id);

void handle_get_patterns(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_capacities(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_capacity(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_capacity_schedules(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_capacity_schedule_rules(Context *context, Connection &connection,
                                        const Norvander::Httpd::Header &header);
void handle_get_capacity_schedule_steps(Context *context, Connection &connection,
                                        const Norvander::Httpd::Header &header);
void handle_get_capacity_schedule_states(Context *context, Connection &connection,
                                         const Norvander::Httpd::Header &header);
void handle_post_capacity(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                          const Norvander::Httpd::Variables &variables);
void handle_post_capacities(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                            const Norvander::Httpd::Variables &variables);
void handle_post_capacity_rule(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                               const Norvander::Httpd::Variables &variables);
void handle_post_capacity_schedule(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                   const Norvander::Httpd::Variables &variables);
void handle_post_capacity_schedule_rule(Context *context, Connection &connection,
                                        const Norvander::Httpd::Header &header,
                                        const Norvander::Httpd::Variables &variables);
void handle_post_capacity_schedule_step(Context *context, Connection &connection,
                                        const Norvander::Httpd::Header &header,
                                        const Norvander::Httpd::Variables &variables);
void handle_post_capacity_schedule_state(Context *context, Connection &connection,
                                         const Norvander::Httpd::Header &header,
                                         const Norvander::Httpd::Variables &variables);
void handle_post_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
void handle_delete_capacity_rule(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                 const Norvander::Httpd::Variables &variables);
void handle_delete_capacity(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                            const Norvander::Httpd::Variables &variables);
void handle_delete_capacity_schedule(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                     const Norvander::Httpd::Variables &variables);
void handle_delete_capacity_schedule_rule(Context *context, Connection &connection,
                                          const Norvander::Httpd::Header &header,
                                          const Norvander::Httpd::Variables &variables);
void handle_delete_capacity_schedule_step(Context *context, Connection &connection,
                                          const Norvander::Httpd::Header &header,
                                          const Norvander::Httpd::Variables &variables);
void handle_delete_capacity_schedule_state(Context *context, Connection &connection,
                                           const Norvander::Httpd::Header &header,
                                           const Norvander::Httpd::Variables &variables);
void handle_delete_capacity_schedule_states(Context *context, Connection &connection,
                                            const Norvander::Httpd::Header &header,
                                            const Norvander::Httpd::Variables &variables);
void handle_delete_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                           const Norvander::Httpd::Variables &variables);

} // namespace Web
