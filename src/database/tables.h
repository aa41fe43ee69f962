#pragma once
/*
 * The settings database's schema and its upkeep. `Tables` declares each of the 33
 * settings tables in code (one declaring operation per table) and applies one action
 * to all of them in a fixed order: compare the live tables with their declarations,
 * create the missing ones, repair them in place keeping their rows, or drop them. It
 * remembers which tables the last run failed for, so that the caller can list them.
 *
 * It owns one blocking connection of its own to the configured database and runs
 * everything on the calling thread: at start-up before the server's threads exist, or
 * for a command-line action ("--repair-database", "--purge-database"). Users must not
 * share one object between threads, nor keep it past that one check or action.
 */
#include "sql/connection.h"
#include "sql/table.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Config
{
class Database;
}

namespace Database
{

class Tables
{
public:
    /// The work done on each table.
    enum class Action : int32_t
    {
        /// Whether the table exists and equals its declaration.
        check = 0,
        /// Creates the table; an error when it exists already.
        create = 1,
        /// Creates a missing table, or alters the table to match, keeping its rows.
        fix = 2,
        /// "drop table if exists".
        drop = 3,
    };

    /// Connects to the configured database; a failed connect throws before any table is
    /// touched, with a text that names the settings database and where it is (`Database::open`).
    explicit Tables(const Config::Database &database);
    Tables(const Tables &) = delete;
    Tables &operator=(const Tables &) = delete;
    virtual ~Tables() = default;

    /// Applies the action to one declared table; whether it succeeded. An action
    /// outside the four always fails.
    bool process(const Norvander::Sql::Table &table, const Action &action);
    /// Applies the action to every table in order, each failure noted and none
    /// stopping the run; true when none failed.
    bool process(const Action &action);

    bool validate();
    /// True only when every table was new: existing tables count as failures.
    bool create();
    /// Repairs every table; only when all succeeded are zero timeouts rewritten.
    bool repair();
    /// Drops every table, and the legacy ones, and creates all settings tables empty.
    /// Every row of the settings database is lost.
    void purge();

    /// The declarations of the 33 tables, in processing order; any thread.
    static const std::vector<Norvander::Sql::Table> &declarations();
    /// The declared table of that exact name, or null.
    static const Norvander::Sql::Table *declaration(const std::string &name);

    /// Writes " - <table>\n" for each table the last run failed for, flushing each line.
    std::ostream &dumperrors(std::ostream &stream) const;

    /// Data migrations of a repair: both do nothing and succeed for other actions.
    /// Rules from the older capacity rows' local IP and domain, when there are none yet.
    bool initCapacityRules(const Action &action);
    /// Names for unnamed capacity rows from the rules that link to them; false when
    /// the rows or the rules cannot be read.
    bool initCapacityNames(const Action &action);

    /// Whether repairing `capacity` keeps every row's scope: true when it has no older local IP and domain
    /// columns, or when a rule links every row.
    bool scopesKept();

    /// Stored zeros in the column become -1, "not set at this level". Failures are ignored.
    void fixZeros(const char *table, const char *column);
    /// The same in `capacity` and `flood_responses`.
    void fixZeros(const char *column);
    /// The same for every SMTP timeout column.
    void fixTimeouts();

    // One declaring operation per table, in processing order.
    bool processCapacityRules(const Action &action);
    bool processCapacity(const Action &action);
    bool processCapacitySchedules(const Action &action);
    bool processCapacitySchedulesRules(const Action &action);
    bool processCapacitySchedulesSteps(const Action &action);
    bool processCapacitySchedulesStates(const Action &action);
    bool processDkimKeys(const Action &action);
    bool processDkimPatterns(const Action &action);
    bool processIpRangeGroups(const Action &action);
    bool processIpRanges(const Action &action);
    bool processMxPatternGroups(const Action &action);
    bool processMxPatterns(const Action &action);
    bool processResponsePatterns(const Action &action);
    bool processResponsePatternsActions(const Action &action);
    bool processPools(const Action &action);
    bool processPoolIps(const Action &action);
    bool processResponseActions(const Action &action);
    bool processFloodResponses(const Action &action);
    bool processIps(const Action &action);
    bool processLocals(const Action &action);
    bool processRewriteTriggers(const Action &action);
    bool processRewriteConditions(const Action &action);
    bool processRewriteActions(const Action &action);
    bool processSuppressions(const Action &action);
    bool processMtaNames(const Action &action);
    bool processExternalMtas(const Action &action);
    bool processPaused(const Action &action);
    bool processDns(const Action &action);
    bool processErrors(const Action &action);
    bool processRestTokens(const Action &action);
    bool processSessions(const Action &action);
    bool processVAPID(const Action &action);
    bool processNotificationSubscriptions(const Action &action);

private:
    /// Collects the declarations, with no connection.
    explicit Tables(std::vector<Norvander::Sql::Table> &declarations);

    std::unique_ptr<Norvander::Sql::Connection> _connection;
    /// Set only while collecting the declarations.
    std::vector<Norvander::Sql::Table> *_declarations = nullptr;
    /// Static table names; owns no strings.
    std::vector<const char *> _failures;
};

} // namespace Database
