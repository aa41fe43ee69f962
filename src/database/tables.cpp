/*
 * Declares the tables of the settings schema in code and applies one action, such as check or fix,
 * to them in a fixed order. A run walks the step list; a step builds its `Table` and hands it,
 * with the action, to a shared method that passes it to the connection or, in a collecting object,
 * appends it to a list. That list answers lookups by name, so the schema that is repaired is also
 * the one that statement texts and their values are checked against. Moving older rows into the
 * current layout hangs on the fix action and depends on the step order.
 */
#include "database/tables.h"
#include "database/open.h"
#include "database/queries.h"

#include "config/database.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <iterator>
#include <stdexcept>
#include <string>

using Norvander::Sql::Rows;
using Norvander::Sql::Statement;
using Norvander::Sql::Table;

namespace Database
{

namespace
{

// The table names, each one text that both the declaration and the failure list use.
namespace Name
{
// These arrays have static storage, so the bare pointers that `steps` and `_failures` keep to them
// stay valid for the whole run of the program.
constexpr const char capacityRules[] = "capacity_rules";
constexpr const char capacity[] = "capacity";
constexpr const char capacitySchedules[] = "capacity_schedules";
constexpr const char capacitySchedulesRules[] = "capacity_schedules_rules";
constexpr const char capacitySchedulesSteps[] = "capacity_schedules_steps";
constexpr const char capacitySchedulesStates[] = "capacity_schedules_states";
constexpr const char dkimKeys[] = "dkim_keys";
constexpr const char dkimPatterns[] = "dkim_patterns";
constexpr const char ipRangeGroups[] = "ip_range_groups";
constexpr const char ipRanges[] = "ip_ranges";
constexpr const char mxPatternGroups[] = "mx_pattern_groups";
constexpr const char mxPatterns[] = "mx_patterns";
constexpr const char responsePatterns[] = "response_patterns";
constexpr const char responsePatternsActions[] = "response_patterns_actions";
constexpr const char pools[] = "pools";
constexpr const char poolIps[] = "pool_ips";
constexpr const char responseActions[] = "response_actions";
constexpr const char floodResponses[] = "flood_responses";
constexpr const char ips[] = "ips";
constexpr const char locals[] = "locals";
constexpr const char rewriteTriggers[] = "rewrite_triggers";
constexpr const char rewriteConditions[] = "rewrite_conditions";
constexpr const char rewriteActions[] = "rewrite_actions";
constexpr const char suppressions[] = "suppressions";
constexpr const char mtaNames[] = "mtanames";
constexpr const char externalMtas[] = "external_mtas";
constexpr const char paused[] = "paused";
constexpr const char dns[] = "dns";
constexpr const char errors[] = "errors";
constexpr const char restTokens[] = "rest_tokens";
constexpr const char sessions[] = "sessions";
constexpr const char vapid[] = "vapid";
constexpr const char notificationSubscriptions[] = "notification_subscriptions";
} // namespace Name

// One entry of the run: the table's name for the failure list and the method that declares it.
// Nothing ties the two together, so a new entry must pair them correctly by hand.
struct Step
{
    const char *name;
    // A pointer to a member, called on the current object, so the same list serves a `Tables` with
    // a connection and one that collects declarations.
    bool (Tables::*declare)(const Tables::Action &);
};

// Rules come before capacity: a repair reads the older capacity columns into rules
// before the repair of capacity removes them.
constexpr Step steps[] = {
    {Name::capacityRules, &Tables::processCapacityRules},
    {Name::capacity, &Tables::processCapacity},
    {Name::capacitySchedules, &Tables::processCapacitySchedules},
    {Name::capacitySchedulesRules, &Tables::processCapacitySchedulesRules},
    {Name::capacitySchedulesSteps, &Tables::processCapacitySchedulesSteps},
    {Name::capacitySchedulesStates, &Tables::processCapacitySchedulesStates},
    {Name::dkimKeys, &Tables::processDkimKeys},
    {Name::dkimPatterns, &Tables::processDkimPatterns},
    {Name::ipRangeGroups, &Tables::processIpRangeGroups},
    {Name::ipRanges, &Tables::processIpRanges},
    {Name::mxPatternGroups, &Tables::processMxPatternGroups},
    {Name::mxPatterns, &Tables::processMxPatterns},
    {Name::responsePatterns, &Tables::processResponsePatterns},
    {Name::responsePatternsActions, &Tables::processResponsePatternsActions},
    {Name::pools, &Tables::processPools},
    {Name::poolIps, &Tables::processPoolIps},
    {Name::responseActions, &Tables::processResponseActions},
    {Name::floodResponses, &Tables::processFloodResponses},
    {Name::ips, &Tables::processIps},
    {Name::locals, &Tables::processLocals},
    {Name::rewriteTriggers, &Tables::processRewriteTriggers},
    {Name::rewriteConditions, &Tables::processRewriteConditions},
    {Name::rewriteActions, &Tables::processRewriteActions},
    {Name::suppressions, &Tables::processSuppressions},
    {Name::mtaNames, &Tables::processMtaNames},
    {Name::externalMtas, &Tables::processExternalMtas},
    {Name::paused, &Tables::processPaused},
    {Name::dns, &Tables::processDns},
    {Name::errors, &Tables::processErrors},
    {Name::restTokens, &Tables::processRestTokens},
    {Name::sessions, &Tables::processSessions},
    {Name::vapid, &Tables::processVAPID},
    {Name::notificationSubscriptions, &Tables::processNotificationSubscriptions},
};
// Adding or removing a step stops the build until this count is changed too, so an entry cannot
// drop out of the list unnoticed.
static_assert(std::size(steps) == 33);

// Tables of older versions that no settings group reads any more.
constexpr const char *legacy[] = {"blocked_domains", "blocked_tags", "delegates"};

// The SMTP timeouts, one per phase of the client conversation, with their defaults.
struct Timeout
{
    // Used unchanged as a column name, both when `addLimits` declares the column and when
    // `fixTimeouts` updates it.
    const char *name;
    int value;
};
// A new entry becomes a column of both `capacity` and `flood_responses`, and `repair` will also
// rewrite zeros in it to -1.
constexpr Timeout timeouts[] = {
    {"timeout_connect", 10},      {"timeout_intro", 120},    {"timeout_ehlo", 60},         {"timeout_helo", 60},
    {"timeout_starttls", 60},     {"timeout_authplain", 60}, {"timeout_authlogin", 60},    {"timeout_authusername", 60},
    {"timeout_authpassword", 60}, {"timeout_authcram", 60},  {"timeout_authresponse", 60}, {"timeout_mailfrom", 60},
    {"timeout_rcptto", 60},       {"timeout_data", 60},      {"timeout_message", 60},      {"timeout_rset", 60},
    {"timeout_tls", 5},
};

/// The limits, connection settings and timeouts that `capacity` and `flood_responses`
/// share, in their order, with the defaults of a row that sets none.
void addLimits(Table &table)
{
    // Six columns for each of the two scopes, twelve in all: `domain_maxmessages` to
    // `domain_maxconnecting`, then `ip_maxmessages` to `ip_maxconnecting`.
    for (const char *scope : {"domain", "ip"})
    {
        std::string prefix = std::string(scope) + "_";
        table.addInteger(prefix + "maxmessages", 0);
        table.addInteger(prefix + "maxbytes", -1);
        table.addInteger(prefix + "maxconnects", 0);
        table.addInteger(prefix + "maxconnections", 0);
        table.addInteger(prefix + "maxidle", 1);
        table.addInteger(prefix + "maxconnecting", 1);
    }
    table.addInteger("connection_maxmessages", 0);
    table.addInteger("connection_maxbytes", -1);
    table.addInteger("connection_maxidletime", 0);
    table.addInteger("connection_minmessages", 10);
    table.addInteger("connection_offlinetime", 300);
    table.addInteger("connection_featurestime", 600);
    // With the twelve scoped columns and the six for connections, these seventeen bring the shared
    // block to 35 columns.
    for (const auto &timeout : timeouts)
        table.addInteger(timeout.name, timeout.value);
}

/// A table that starts, as all but `ips` do, with the auto-increment `id` and its key.
Table declare(const char *name, const char *idKey)
{
    // The key's name is passed in because it does not follow from the table's:
    // `response_patterns_actions` uses `response_link_id_index`, and `dns` uses `dns_id`. The
    // table is returned by value, and callers append their own columns after `id`.
    Table table(name);
    table.addInteger("id", 0);
    table.addUniqueKey(idKey, "id");
    table.setAutoIncrement("id");
    return table;
}

} // namespace

// An object made this way has no list to collect into, so its steps work on the database behind
// the DSN.
Tables::Tables(const Config::Database &database) : _connection(open(database.dsn()))
{
    // Texts the migrations copy between rows keep their bytes; the answer does not matter.
    _connection->characterSet("utf-8");
}

// Makes a collecting object: it keeps the address of the caller's vector, which must outlive it,
// and has no connection. Only an action that leaves the connection alone may be run on it.
Tables::Tables(std::vector<Table> &declarations) : _declarations(&declarations) {}

// Builds the schema list on the first call and returns the same one afterwards; the language makes
// that first initialisation happen once even with several threads. The list is constant and lives
// until the program ends, so pointers to its tables and columns, such as those a `Statement`
// keeps, stay valid.
const std::vector<Table> &Tables::declarations()
{
    static const std::vector<Table> all = []
    {
        std::vector<Table> result;
        Tables collecting(result);
        // The action has to be one that skips the migrations: with `fix`, `scopesKept` and the
        // init methods would query a connection this object does not have.
        collecting.process(Action::check);
        return result;
    }();
    return all;
}

// Finds a table by its exact, case-sensitive name and gives null for any other, including the
// legacy ones. `Text::table` and `Text::column` turn that null into an unusable text; the
// placeholder matching in `Statement` turns it into a value without a known column.
const Table *Tables::declaration(const std::string &name)
{
    for (const auto &table : declarations())
        if (table.name == name) return &table;
    return nullptr;
}

bool Tables::process(const Table &table, const Action &action)
{
    // While collecting, the action is ignored and the answer is true, so the callers' `&&` chains
    // go on to their init methods, which return at once for anything but `fix`.
    if (_declarations)
    {
        _declarations->push_back(table);
        return true;
    }
    switch (action)
    {
    case Action::check:
        return _connection->check(table);
    case Action::create:
        return _connection->create(table).success();
    case Action::fix:
        return _connection->fix(table, true).success();
    case Action::drop:
        return _connection->drop(table).success();
    }
    // An action without a case above counts as a failure.
    return false;
}

// Runs every step even after one has failed, so the list names all the failing tables and not just
// the first. It is cleared at the start and therefore describes the latest run alone.
bool Tables::process(const Action &action)
{
    _failures.clear();
    for (const auto &step : steps)
        if (!(this->*step.declare)(action)) _failures.push_back(step.name);
    return _failures.empty();
}

// Leaves rows alone, since the migrations act on `fix` only. After a false result `dumperrors`
// names the tables that did not pass.
bool Tables::validate()
{
    return process(Action::check);
}

// Neither migrates older rows nor touches the legacy tables.
bool Tables::create()
{
    return process(Action::create);
}

// The timeouts are rewritten only when every table was repaired, because the updates name columns
// in both `capacity` and `flood_responses` that the repair has to have put in place.
bool Tables::repair()
{
    bool repaired = process(Action::fix);
    if (repaired) fixTimeouts();
    return repaired;
}

void Tables::purge()
{
    // The outcome of the drop is not kept: the `fix` run below clears the failure list, so what
    // `dumperrors` prints after a purge concerns that second run.
    process(Action::drop);
    // These tables have no declaration, so a `Table` with a name and no columns stands in for the
    // drop. The results are ignored.
    for (const char *name : legacy)
        _connection->drop(Table(name));
    process(Action::fix);
}

// Writes one line per failed table, such as " - capacity", and nothing after a run without
// failures. Returns the stream so that output can be chained.
std::ostream &Tables::dumperrors(std::ostream &stream) const
{
    for (const char *name : _failures)
        stream << " - " << name << "\n" << std::flush;
    return stream;
}

// Turns the scope stored in older `capacity` rows into rows of `capacity_rules`. It must run after
// the rules table is repaired and before `capacity` is, while the old columns still exist. It
// answers true even when rows could not be copied; `scopesKept` finds those before anything is
// removed.
bool Tables::initCapacityRules(const Action &action)
{
    if (action != Action::fix) return true;
    try
    {
        // Rules that exist already mean the migration was done or is not needed, so a repeated
        // repair adds nothing.
        Rows count(_connection.get(), "select count(*) from capacity_rules");
        if (!count.empty() && static_cast<unsigned long>((*count.begin())[0]) != 0) return true;
        // Only older capacity tables have these columns; on a current one the query
        // fails and there is nothing to migrate.
        Rows rows(_connection.get(), "select id, localip, domain from capacity");
        for (const auto &row : rows)
        {
            // The result is ignored on purpose of the later test: if two old rows share a local IP
            // and domain, the unique key refuses the second rule, that row stays unlinked, and
            // `scopesKept` then holds back the repair of `capacity`.
            Statement insert(_connection.get(), q_insert_capacity_rule);
            insert << -1 << row["localip"].str() << row["domain"].str() << static_cast<long>(row["id"]);
            insert.execute();
        }
    }
    catch (const std::exception &)
    {
    }
    return true;
}

// Gives `capacity` rows with an empty name one made from their linked rules. Rows without a rule
// stay unnamed and are looked at again on the next repair. An exception gives false, which lists
// `capacity` as failed even though its columns were already repaired.
bool Tables::initCapacityNames(const Action &action)
{
    if (action != Action::fix) return true;
    try
    {
        Rows unnamed(_connection.get(), "select id from capacity where name = ''");
        for (const auto &row : unnamed)
        {
            long id = row["id"];
            Statement select(_connection.get(), q_select_capacity_linked_rules);
            select << id;
            Rows rules(select);
            // With several rules the last one names the row.
            for (const auto &rule : rules)
            {
                auto localip = rule["localip"].str(), domain = rule["domain"].str();
                // An empty side becomes a star: an empty local IP with the domain "example" gives
                // "* to example", and two empty sides give "* to *".
                auto name = (localip.empty() ? "*" : localip) + " to " + (domain.empty() ? "*" : domain);
                Statement update(_connection.get(), "update capacity set name = ? where id = ?");
                update << name << id;
                update.execute();
            }
        }
    }
    catch (const std::exception &)
    {
        return false;
    }
    return true;
}

// Table and column names go through the `!` placeholders, as the statement text is a constant. For
// `capacity` and `timeout_data` it sets `timeout_data` to -1 in the rows where it is 0. A second
// run finds no zeros left and changes nothing.
void Tables::fixZeros(const char *table, const char *column)
{
    Statement update(_connection.get(), "update ! set ! = -1 where ! = 0");
    update << table << column << column;
    update.execute();
}

// Covers the two tables that take their columns from `addLimits`; a third user of that function
// would have to be added here as well.
void Tables::fixZeros(const char *column)
{
    fixZeros(Name::capacity, column);
    fixZeros(Name::floodResponses, column);
}

// Seventeen timeouts in two tables make 34 updates. A timeout stored as 0 therefore does not
// outlast a successful repair.
void Tables::fixTimeouts()
{
    for (const auto &timeout : timeouts)
        fixZeros(timeout.name);
}

bool Tables::processCapacityRules(const Action &action)
{
    auto table = declare(Name::capacityRules, "capacity_rules_id_index");
    table.addInteger("pool_id", -1);
    // The widths declared in these methods also bind `Statement`: a value tied to this column may
    // have 40 characters, and one with 41 throws `Refused` before it reaches the engine. Changing
    // a width here changes that limit too.
    table.addVarchar("localip", 40);
    table.addVarchar("domain", 200);
    table.addInteger("capacity_id", 0);
    // One rule at most for a combination of pool, local IP and domain. The same local IP and
    // domain may appear again under another pool.
    table.addUniqueKey("capacity_rules_pool_localip_domain_index", "pool_id", "localip", "domain");
    // The copy of old scopes starts only once the table itself has been processed successfully.
    return process(table, action) && initCapacityRules(action);
}

// Tells whether `capacity` can be repaired without losing a scope, which is so when the old
// columns are gone or every row has a rule linked to it. `processCapacity` asks this before a
// `fix`, after the rules step has had its chance to copy the scopes.
bool Tables::scopesKept()
{
    try
    {
        // The condition 1 = 0 selects no rows; the query merely tests whether the two old columns
        // exist, and an exception is the answer that they do not.
        Rows old(_connection.get(), "select localip, domain from capacity where 1 = 0");
    }
    catch (const std::exception &)
    {
        // a current table, or none: the repair removes no scope
        return true;
    }
    // An older row whose local IP and domain no rule carries (its rule could not be made: a duplicate of another
    // row's scope, or a rules table that could not be repaired) would lose them with the columns.
    try
    {
        Rows unlinked(_connection.get(),
                      "select count(*) from capacity where not exists "
                      "(select 1 from capacity_rules where capacity_rules.capacity_id = capacity.id)");
        // With three capacity rows of which two are linked, the count is 1 and the answer is
        // false. A result without any row is also taken as false.
        return !unlinked.empty() && static_cast<unsigned long>((*unlinked.begin())[0]) == 0;
    }
    catch (const std::exception &)
    {
        // When the rows cannot be counted, the loss cannot be ruled out, so the table is left as
        // it is.
        return false;
    }
}

bool Tables::processCapacity(const Action &action)
{
    // left as it is, and listed, rather than repaired at the cost of what its rows say
    if (action == Action::fix && !scopesKept()) return false;
    auto table = declare(Name::capacity, "capacity_id_index");
    table.addVarchar("name", 200);
    addLimits(table);
    table.addInteger("flags", 0);
    table.addInteger("meaningful", 0);
    table.addVarchar("security", 20);
    table.addInteger("maxqueue", 0);
    // 64 bits: the console may take a new row's precedence from the clock
    table.addBigInteger("precedence", 0);
    // Naming comes last because it reads the `name` column of the repaired table and the rules
    // that the previous step filled.
    return process(table, action) && initCapacityNames(action);
}

bool Tables::processCapacitySchedules(const Action &action)
{
    auto table = declare(Name::capacitySchedules, "capacity_schedules_id_index");
    table.addVarchar("name", 200);
    return process(table, action);
}

bool Tables::processCapacitySchedulesRules(const Action &action)
{
    auto table = declare(Name::capacitySchedulesRules, "capacity_schedules_rules_id_index");
    table.addVarchar("localip", 40);
    table.addVarchar("domain", 200);
    table.addInteger("schedule_id", 0);
    // A pair of local IP and domain can appear once in the whole table, so it has a single
    // `schedule_id`.
    table.addUniqueKey("capacity_schedules_rules_localip_domain_index", "localip", "domain");
    return process(table, action);
}

bool Tables::processCapacitySchedulesSteps(const Action &action)
{
    auto table = declare(Name::capacitySchedulesSteps, "capacity_schedules_steps_id_index");
    table.addInteger("schedule_id", 0);
    table.addInteger("capacity_id", 0);
    table.addInteger("day", 0);
    table.addVarchar("transfer", 15);
    // A schedule has at most one row for a given day, while the same day may occur in other
    // schedules.
    table.addUniqueKey("capacity_schedules_steps_schedule_day_index", "schedule_id", "day");
    return process(table, action);
}

bool Tables::processCapacitySchedulesStates(const Action &action)
{
    auto table = declare(Name::capacitySchedulesStates, "capacity_schedules_states_id_index");
    table.addVarchar("localip", 40);
    table.addVarchar("domain", 200);
    table.addInteger("day", 0);
    // 64 bits, so values above 2147483647 fit; the plain integer columns are filled within 32
    // bits.
    table.addBigInteger("updated", 0);
    table.addUniqueKey("capacity_schedules_states_localip_domain_index", "localip", "domain");
    return process(table, action);
}

bool Tables::processDkimKeys(const Action &action)
{
    auto table = declare(Name::dkimKeys, "dkim_keys_id_index");
    table.addVarchar("domain", 200);
    table.addVarchar("selector", 50);
    table.addText("privatekey");
    table.addVarchar("headers", 200);
    table.addBigInteger("expire", 0);
    table.addInteger("enforce", 0);
    table.addInteger("dkim", 1);
    table.addInteger("arc", 0);
    table.addInteger("oversign", 0);
    table.addInteger("priority", 0);
    table.addInteger("report", 0);
    table.addVarchar("algorithm", 10);
    table.addVarchar("canonicalization", 15);
    table.addInteger("enabled", 1);
    return process(table, action);
}

bool Tables::processDkimPatterns(const Action &action)
{
    auto table = declare(Name::dkimPatterns, "dkim_patterns_id_index");
    table.addInteger("key_id", 0);
    table.addVarchar("sign", 200);
    table.addVarchar("type", 7);
    return process(table, action);
}

bool Tables::processIpRangeGroups(const Action &action)
{
    auto table = declare(Name::ipRangeGroups, "ip_range_groups_id_index");
    table.addVarchar("name", 200);
    return process(table, action);
}

bool Tables::processIpRanges(const Action &action)
{
    auto table = declare(Name::ipRanges, "ip_ranges_id_index");
    table.addInteger("group_id", 0);
    table.addVarchar("iprange", 44);
    // Unique over the whole table and not per group, so a range written the same way cannot be in
    // two groups.
    table.addUniqueKey("ip_ranges_iprange_index", "iprange");
    return process(table, action);
}

bool Tables::processMxPatternGroups(const Action &action)
{
    auto table = declare(Name::mxPatternGroups, "mx_pattern_groups_id_index");
    table.addVarchar("name", 200);
    return process(table, action);
}

bool Tables::processMxPatterns(const Action &action)
{
    auto table = declare(Name::mxPatterns, "mx_patterns_id_index");
    table.addInteger("group_id", 0);
    table.addVarchar("pattern", 200);
    // As with the IP ranges, a pattern can belong to one group only.
    table.addUniqueKey("mx_patterns_pattern_index", "pattern");
    return process(table, action);
}

bool Tables::processResponsePatterns(const Action &action)
{
    auto table = declare(Name::responsePatterns, "response_patterns_id_index");
    table.addInteger("pool_id", -1);
    table.addVarchar("localip", 40);
    table.addVarchar("domain", 200);
    table.addVarchar("pattern", 200);
    table.addVarchar("name", 200);
    table.addVarchar("type", 7);
    table.addInteger("priority", 0);
    table.addInteger("final", 0);
    return process(table, action);
}

bool Tables::processResponsePatternsActions(const Action &action)
{
    // Pairs a pattern with an action. The only key is on `id`, so the schema itself allows the
    // same pair more than once.
    auto table = declare(Name::responsePatternsActions, "response_link_id_index");
    table.addInteger("pattern_id", 0);
    table.addInteger("action_id", 0);
    table.addInteger("priority", 0);
    return process(table, action);
}

bool Tables::processPools(const Action &action)
{
    auto table = declare(Name::pools, "pools_id_index");
    table.addVarchar("name", 200);
    table.addText("description");
    table.addUniqueKey("pools_name_index", "name");
    return process(table, action);
}

bool Tables::processPoolIps(const Action &action)
{
    auto table = declare(Name::poolIps, "pool_ips_id_index");
    table.addInteger("pool_id", 0);
    table.addVarchar("localip", 40);
    // A local IP can be in one pool at most, since the key leaves out `pool_id`.
    table.addUniqueKey("pool_ips_localip_index", "localip");
    return process(table, action);
}

bool Tables::processResponseActions(const Action &action)
{
    auto table = declare(Name::responseActions, "response_actions_id_index");
    table.addVarchar("name", 200);
    table.addVarchar("action", 20);
    table.addText("value");
    return process(table, action);
}

bool Tables::processFloodResponses(const Action &action)
{
    auto table = declare(Name::floodResponses, "flood_responses_id_index");
    table.addVarchar("pattern", 200);
    table.addVarchar("name", 200);
    table.addVarchar("type", 7);
    // Must stay the same block as in `capacity`, because `fixTimeouts` updates the timeout columns
    // in both tables by the same names.
    addLimits(table);
    table.addInteger("flags", 0);
    table.addInteger("meaningful", 0);
    table.addVarchar("security", 20);
    table.addInteger("maxqueue", 0);
    table.addInteger("pause", 0);
    table.addInteger("duration", 0);
    return process(table, action);
}

bool Tables::processIps(const Action &action)
{
    // The one table without an id.
    Table table(Name::ips);
    table.addVarchar("ip", 40);
    table.addVarchar("address", 100);
    table.addVarchar("exchange", 50);
    table.addVarchar("outbox", 50);
    // With no `id` to tell rows apart, the address does it: one row per `ip`.
    table.addUniqueKey("ips_ip_index", "ip");
    return process(table, action);
}

bool Tables::processLocals(const Action &action)
{
    auto table = declare(Name::locals, "locals_id_index");
    table.addVarchar("type", 16);
    table.addVarchar("incoming", 100);
    table.addVarchar("routingkey", 100);
    table.addInteger("queue", 0);
    return process(table, action);
}

bool Tables::processRewriteTriggers(const Action &action)
{
    auto table = declare(Name::rewriteTriggers, "rewrite_triggers_id_index");
    table.addVarchar("name", 200);
    // Starts at 1, as in `rewrite_actions`, whereas the precedence of `capacity` starts at 0.
    table.addBigInteger("precedence", 1);
    table.addInteger("final", 0);
    table.addInteger("pool_id", -1);
    table.addVarchar("ip_from", 40);
    table.addVarchar("tag", 200);
    table.addVarchar("domain", 200);
    table.addBigInteger("begin", 0);
    table.addBigInteger("until", 0);
    table.addInteger("enabled", 1);
    return process(table, action);
}

bool Tables::processRewriteConditions(const Action &action)
{
    auto table = declare(Name::rewriteConditions, "rewrite_conditions_id_index");
    table.addInteger("trigger_id", 0);
    table.addVarchar("type", 40);
    table.addText("value");
    return process(table, action);
}

bool Tables::processRewriteActions(const Action &action)
{
    auto table = declare(Name::rewriteActions, "rewrite_actions_id_index");
    table.addInteger("trigger_id", 0);
    table.addBigInteger("precedence", 1);
    table.addVarchar("action", 20);
    table.addText("value");
    table.addBigInteger("begin", 0);
    table.addBigInteger("until", 0);
    return process(table, action);
}

bool Tables::processSuppressions(const Action &action)
{
    auto table = declare(Name::suppressions, "suppressions_id_index");
    table.addVarchar("value", 255);
    table.addInteger("code", 0);
    table.addVarchar("extended", 10);
    table.addVarchar("description", 255);
    table.addInteger("enabled", 1);
    // A value can be listed once, whatever its code or enabled flag, so changing either means
    // updating the existing row.
    table.addUniqueKey("suppressions_value_index", "value");
    return process(table, action);
}

bool Tables::processMtaNames(const Action &action)
{
    auto table = declare(Name::mtaNames, "mta_names_id_index");
    table.addVarchar("ip", 40);
    table.addVarchar("name", 200);
    return process(table, action);
}

bool Tables::processExternalMtas(const Action &action)
{
    auto table = declare(Name::externalMtas, "external_mtas_id_index");
    table.addVarchar("ip", 40);
    table.addVarchar("bind_ip", 40);
    table.addVarchar("connect_ip", 253);
    table.addInteger("connect_port", 0);
    table.addVarchar("protocol", 7);
    table.addInteger("server", 0);
    table.addInteger("enabled", 1);
    // The same `ip` may be listed several times as long as the `server` differs.
    table.addUniqueKey("external_mtas_remote_server_index", "ip", "server");
    return process(table, action);
}

bool Tables::processPaused(const Action &action)
{
    // No key besides `id`, so several rows may name the same target, for instance with different
    // expiry values.
    auto table = declare(Name::paused, "paused_id_index");
    table.addInteger("server", 0);
    table.addVarchar("localip", 40);
    table.addVarchar("target", 200);
    table.addVarchar("tag", 200);
    table.addBigInteger("expire", 0);
    return process(table, action);
}

bool Tables::processDns(const Action &action)
{
    auto table = declare(Name::dns, "dns_id");
    table.addVarchar("hostname", 200);
    table.addVarchar("ip", 40);
    return process(table, action);
}

bool Tables::processErrors(const Action &action)
{
    auto table = declare(Name::errors, "errors_id");
    table.addInteger("server", 0);
    table.addInteger("pool_id", -1);
    table.addVarchar("localip", 40);
    // Narrower than the 200 characters other tables give a domain: one of 71 characters fits
    // there, but a `Statement` that fills this column refuses it.
    table.addVarchar("domain", 70);
    table.addVarchar("tag", 200);
    table.addInteger("code", 5);
    table.addVarchar("extended", 10);
    table.addVarchar("description", 500);
    table.addInteger("occurrences", 0);
    table.addInteger("enabled", 1);
    return process(table, action);
}

bool Tables::processRestTokens(const Action &action)
{
    auto table = declare(Name::restTokens, "rest_tokens_id");
    table.addVarchar("name", 200);
    table.addText("token");
    table.addInteger("enabled", 1);
    return process(table, action);
}

bool Tables::processSessions(const Action &action)
{
    auto table = declare(Name::sessions, "sessions_id");
    table.addVarchar("username", 200);
    table.addText("token");
    table.addBigInteger("created", 0);
    table.addBigInteger("expire", 0);
    return process(table, action);
}

bool Tables::processVAPID(const Action &action)
{
    auto table = declare(Name::vapid, "vapid_id");
    // The three widths differ, and `Statement` holds a value to that of the column it fills: 128,
    // 64 and 256 characters.
    table.addVarchar("public", 128);
    table.addVarchar("private", 64);
    table.addVarchar("subject", 256);
    return process(table, action);
}

bool Tables::processNotificationSubscriptions(const Action &action)
{
    auto table = declare(Name::notificationSubscriptions, "notification_subscriptions_id");
    table.addVarchar("name", 200);
    table.addText("subscription");
    table.addBigInteger("created", 0);
    return process(table, action);
}

} // namespace Database
