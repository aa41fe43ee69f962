// The capacity group in the console: capacities with their rules, warm-up schedules
// with their rules, steps and states, and flood responses; every change reloads the
// capacities on all instances.
#include "web/console/capacity.h"

#include "capacity/flags.h"
#include "config/file.h"
#include "database/connection.h"
#include "database/queries.h"
#include "database/statement.h"
#include "database/updateflag.h"
#include "dns/hostname.h"
#include "foundation/event/childloop.h"
#include "httpd/variables.h"
#include "local/source.h"
#include "sql/row.h"
#include "sql/rows.h"
#include "sql/statement.h"
#include "web/console/connection.h"
#include "web/console/context.h"
#include "web/console/formframe.h"
#include "web/console/getframe.h"
#include "web/console/keptdatabase.h"
#include "web/form/fields.h"

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>

namespace Web
{

namespace
{

using Norvander::Httpd::Variables;
using Norvander::JSON::Value;

// Handed to each statement here that writes, so that its change is marked as one of the
// capacities; the selects go without it.
const Database::UpdateFlag capacities(Database::UpdateFlag::capacities);

/// A stored flag byte: the decimal of a signed or an unsigned byte, its low 8 bits.
uint8_t byte(const Norvander::Sql::Cell &cell)
{
    // strtoul negates in unsigned arithmetic, so "-128" and "128" both give 0x80 after the mask,
    // and an empty cell gives 0.
    return static_cast<uint8_t>(std::strtoul(cell.str().c_str(), nullptr, 10) & 0xFF);
}

/// A byte as the flag columns store it: taken as signed, so that 0x80 is -128.
int stored(uint8_t byte)
{
    // The counterpart of `byte`: 200 goes into the column as -56, and `byte` turns "-56" back into
    // 200.
    return static_cast<int8_t>(byte);
}

// Read from the text as unsigned 64 bits, so that a large id loses no digits; a cell without a
// leading number gives 0.
uint64_t unsignedId(const Norvander::Sql::Cell &cell)
{
    return std::strtoull(cell.str().c_str(), nullptr, 10);
}

/// A JSON value as a number: a text by strtol, held to 32 bits; a double truncated; null and the rest 0.
int64_t integer(const Value &value)
{
    // The qualification is needed: without it the name would find only the flag byte helper above,
    // which takes no text.
    if (value.type() == fjson_type_string) return Web::stored(value.c_str());
    return value.numeric();
}

// A posted text, with an absent field read as an empty one. Code that has to tell the two apart
// asks the form itself, as `capacity_order` does.
const char *field(const Variables &form, const char *name)
{
    const char *text = form.get(name);
    return text == nullptr ? "" : text;
}

/// A posted number, or `fallback` when the field is absent (an empty field is 0).
int32_t integer(const Variables &form, const char *name, int32_t fallback)
{
    const char *text = form.get(name);
    return text == nullptr ? fallback : number(text);
}

// Binds one number per name, in the order of the list. Values are bound by position, so each list
// must follow the parameters of its query: a name that is added, dropped or moved needs the same
// change in the statement.
void fill(Database::Statement &statement, const Variables &form, std::initializer_list<const char *> names,
          int32_t fallback)
{
    for (const char *name : names)
        statement << integer(form, name, fallback);
}

// Shared by the capacity and the flood response statements, which both bind these seventeen as one
// run and in this order. A change here therefore touches the insert and the update of both tables.
constexpr std::initializer_list<const char *> timeouts = {
    "timeout_connect",      "timeout_intro",     "timeout_ehlo",         "timeout_helo",         "timeout_starttls",
    "timeout_authplain",    "timeout_authlogin", "timeout_authusername", "timeout_authpassword", "timeout_authcram",
    "timeout_authresponse", "timeout_mailfrom",  "timeout_rcptto",       "timeout_data",         "timeout_message",
    "timeout_rset",         "timeout_tls"};

/// A rule's recipient domain in its ASCII form; none, and "*", stand for every domain.
std::string domain(const Variables &form)
{
    const std::string text = field(form, "domain");
    // the strict conversion refuses both
    if (text.empty() || text == "*") return "";
    // The result is compared with "*" once more below, so a text that only becomes "*" through the
    // conversion also counts as every domain, stored as the empty text.
    std::string ascii =
        readable("domain", [&] { return std::string(Norvander::Dns::Hostname(text.c_str(), true).ascii()); });
    return ascii == "*" ? "" : ascii;
}

// Runs a select whose parameters the caller binds in the callback, between the making of the
// statement and the reading of its rows. The edits below use it to find the row that stood in the
// way of an insert.
Norvander::Sql::Rows rows(Database::Connection &database, Norvander::Sql::Constant text,
                          const std::function<void(Norvander::Sql::Statement &)> &bind)
{
    Norvander::Sql::Statement statement(&database, text.text());
    bind(statement);
    return Norvander::Sql::Rows(statement);
}

/// Runs each statement with the id, whatever each of them finds.
int removal(Database::Connection &database, int id, std::initializer_list<Norvander::Sql::Constant> statements)
{
    // The statements run in the order of the list, each with the id as its one parameter, so a
    // statement that depends on rows which another one deletes must be listed before it.
    for (auto text : statements)
    {
        Database::Statement statement(&database, text, capacities);
        statement << id;
        statement.execute();
    }
    // The result is 0 whether or not a row was there, so the caller cannot tell an unknown id from
    // a removed one.
    return 0;
}

/// Runs `work` on a worker with a settings-database connection that announces its changes after the answer.
void handle_post_result(Context *context, Connection &connection, const Variables &variables,
                        ResultData (*work)(Database::Connection &, const Variables &))
{
    // Used instead of the form frame where the answer is a `ResultData`, which can hold two ids,
    // and not a plain number. The variables are captured by value because the function runs on a
    // worker, when the caller's form may be gone.
    connection.database(
        [context, variables, work](Connection &connection)
        {
            // Lives to the end of the block, past the response below: the order that puts the
            // answer before the announcement depends on it.
            WriteDatabase database(context);
            connection.response(work(database, variables));
        });
}

int64_t now(Context *context)
{
    return static_cast<int64_t>(context->loop()->now());
}

/// The form frame's POST of an edit that also takes the time the request came in.
void post_timed(Context *context, Connection &connection, const Variables &variables,
                int (*edit)(Database::Connection &, const Variables &, int64_t))
{
    // The time is taken while the capture is made, not when a worker gets to the edit, so waiting
    // for a worker does not shift it. Right of the equals sign the name is still the function
    // above; inside the lambda it is the captured number.
    handle_post_query(context, connection, variables,
                      [now = now(context), edit](Database::Connection &database, const Variables &form)
                      { return edit(database, form, now); });
}

/// Runs a removal of several statements for the posted "id" on a worker.
void remove_by_id(Context *context, Connection &connection, const Variables &variables,
                  int (*removal)(Database::Connection &, int))
{
    // The id is read from the form before the hand-over, so the lambda carries a plain number and
    // needs no copy of the form.
    connection.query(context, [id = number(variables, "id"), removal](Database::Connection &database)
                     { return removal(database, id); });
}

/// "day" as an integer, on every row's object.
void days(Value &array, const Norvander::Sql::Rows &rows)
{
    // Replaces "day" in each row's object by its number, whether the row gave it as a text or as a
    // number: "3" becomes 3, and a null becomes 0.
    for (const auto &row : rows)
    {
        Database::Json object(row);
        object.set("day", Value(integer(object.get("day"))));
        array.append(object);
    }
}

} // namespace

// One capacity or one flood response as the console shows it: the columns of the row, with the two
// flag bytes taken apart into named members. "rules" starts as an empty array; the capacity views
// replace it, and for a flood response it stays empty.
CapacityData::CapacityData(const Norvander::Sql::Row &row) : Json(row)
{
    using Bit = Capacity::Flags::Bit;
    static constexpr struct
    {
        const char *name;
        Bit bit;
    } switches[] = {{"timeout_means_delivered", Bit::TIMEOUT_MEANS_DELIVERED},
                    {"lost_means_delivered", Bit::LOST_MEANS_DELIVERED},
                    {"prefer_idle_connections", Bit::PREFER_IDLE_CONNECTIONS},
                    {"greylisted_src_ip", Bit::GREYLISTED_SRC_IP},
                    {"greylisted_dst_ip", Bit::GREYLISTED_DST_IP},
                    {"retry_bind_errors", Bit::RETRY_BIND_ERRORS}};
    // The meaningful byte comes first here, while the statements that store the two bind the flags
    // first. Swapping them in either place would compile and mix up the bytes.
    const Capacity::Flags flags(byte(row["meaningful"]), byte(row["flags"]));
    // none of these names is a column of the statements read here, so they need no look-up
    for (const auto &entry : switches)
        insert(entry.name, Value(flags.value({entry.bit})));
    // "intro_error" holds a value and not a switch, so it is read by a call of its own, and -1
    // takes its place when the flags report it as negative.
    if (flags.value(Capacity::Flags::INTRO_ERROR) < 0)
        insert("intro_error", Value(-1));
    else
        insert("intro_error", Value(flags.intro_error_value()));
    // before the removals: a new member would take the place that they leave
    insert("rules", Value(fjson_type_array));
    // The raw bytes are dropped, since the members above already say what they hold; the flags
    // were built from the row and do not need them any more.
    remove("meaningful");
    remove("flags");
}

// The rules of one capacity by a query of its own, for the view of a single capacity. The list of
// all capacities groups one common result instead.
CapacityRules::CapacityRules(Norvander::Sql::Connection *connection, unsigned long capacity) : Value(fjson_type_array)
{
    Norvander::Sql::Statement select(connection, Database::q_select_capacity_linked_rules);
    select << capacity;
    for (const auto &row : Norvander::Sql::Rows(select))
        add(row);
}

// A list begun with its first rule; `CapacitiesData` adds the later rules of the same capacity
// with `add`.
CapacityRules::CapacityRules(const Norvander::Sql::Row &row) : Value(fjson_type_array)
{
    add(row);
}

// Appends one rule, which names its source either by local address or by pool, never by both: a
// row with a "localip" gives that text, and one without it gives "pool_id" as a number. The id
// goes out as text, so it keeps all its digits.
void CapacityRules::add(const Norvander::Sql::Row &row)
{
    Value rule(fjson_type_object);
    rule.insert("id", Value(row["id"].str()));
    rule.insert("domain", Value(row["domain"].str()));
    const auto localip = row["localip"];
    if (!localip.empty())
        rule.insert("localip", Value(localip.str()));
    else
        rule.insert("pool_id", Value(static_cast<long>(row["pool_id"])));
    append(rule);
}

// Joins the two results in memory: the rules are grouped by the id of their capacity, then each
// capacity takes its group. Capacities and rules keep the order in which their queries return
// them, as the map serves only for finding a group.
CapacitiesData::CapacitiesData(const Norvander::Sql::Rows &capacities, const Norvander::Sql::Rows &rules)
    : Value(fjson_type_array)
{
    // one pass over all rules instead of a query per capacity
    std::map<uint64_t, CapacityRules> linked;
    for (const auto &row : rules)
    {
        // The ids of both results pass through `unsignedId`, so the keys compare as numbers. Rules
        // for the capacities 4, 7 and 4 make two entries: 4 with two rules and 7 with one.
        const uint64_t capacity = unsignedId(row["capacity_id"]);
        if (auto found = linked.find(capacity); found != linked.end())
            found->second.add(row);
        else
            linked.emplace(capacity, CapacityRules(row));
    }
    for (const auto &row : capacities)
    {
        CapacityData capacity(row);
        // A capacity without a group keeps the empty array that `CapacityData` gave it, so "rules"
        // is present either way. A group whose capacity is not among the rows is left out.
        if (auto found = linked.find(unsignedId(row["id"])); found != linked.end())
            capacity.set("rules", found->second);
        append(capacity);
    }
}

// For rows that have no rules to join, as the flood responses: each entry keeps its empty "rules".
CapacitiesData::CapacitiesData(const Norvander::Sql::Rows &rows) : Value(fjson_type_array)
{
    for (const auto &row : rows)
        append(CapacityData(row));
}

CapacityScheduleStepsData::CapacityScheduleStepsData(const Norvander::Sql::Rows &rows) : Value(fjson_type_array)
{
    days(*this, rows);
}

CapacityScheduleStatesData::CapacityScheduleStatesData(const Norvander::Sql::Rows &rows) : Value(fjson_type_array)
{
    days(*this, rows);
}

// Creates a capacity when "id" is 0 and updates it otherwise. One function binds the values for
// both statements, so the two must list their shared parameters in the same order.
int capacity_edit(Database::Connection &database, const Variables &form, int64_t now)
{
    const int id = number(form, "id");
    const Capacity::Flags flags(form);
    return insert_or_update(database, capacities, Database::q_insert_capacity, Database::q_update_capacity, id,
                            [&](Database::Statement &statement)
                            {
                                statement << field(form, "name");
                                fill(statement, form,
                                     {"connection_maxidletime", "connection_maxmessages", "connection_maxbytes",
                                      "connection_minmessages", "connection_offlinetime", "connection_featurestime"},
                                     0);
                                // An absent timeout is stored as -1 and an absent limit as 0, so a
                                // timeout posted as 0 stays distinct from one that was not sent.
                                fill(statement, form, timeouts, -1);
                                fill(statement, form,
                                     {"domain_maxconnecting", "domain_maxconnections", "domain_maxconnects",
                                      "domain_maxidle", "domain_maxmessages", "domain_maxbytes", "ip_maxconnecting",
                                      "ip_maxconnections", "ip_maxconnects", "ip_maxidle", "ip_maxmessages",
                                      "ip_maxbytes"},
                                     0);
                                // "maxqueue" falls back to 0 here but to -1 in `pattern_edit`. The
                                // time that follows is a parameter of the insert alone, which is
                                // why it has to come last.
                                statement << field(form, "security") << integer(form, "maxqueue", 0)
                                          << stored(flags.values()) << stored(flags.meaningful());
                                // a new capacity goes last in the list
                                if (id == 0) statement << Norvander::Sql::BigInteger(now);
                            });
}

// Stores the place of each id in the posted array as its position: "[7,3]" gives capacity 7 the
// position 0 and capacity 3 the position 1. Without the field, or with a JSON value that is no
// array, nothing is written and the result is 0. Capacities that the array leaves out are not
// touched.
int capacity_order(Database::Connection &database, const Variables &form)
{
    const char *text = form.get("ids");
    if (text == nullptr) return 0;
    const Value ids = Norvander::JSON::parse(text);
    if (ids.type() != fjson_type_array) return 0;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        Database::Statement statement(&database, Database::q_update_capacity_order, capacities);
        // Positions count from 0, so a capacity created later, which carries the time instead,
        // comes after those ordered here. The id may stand in the array as a text or as a number,
        // as `integer` takes both.
        statement << Norvander::Sql::BigInteger(static_cast<int64_t>(i))
                  << Norvander::Sql::BigInteger(integer(ids.get(static_cast<int>(i))));
        statement.execute();
    }
    return 0;
}

// Ties a pool or local address, together with a recipient domain, to a capacity. The insert is
// tried first, and when it writes nothing the existing rule is moved. The answer is the new id
// alone, or the id of the moved rule and the capacity it had before.
ResultData capacity_rule_edit(Database::Connection &database, const Variables &form)
{
    const int capacity = number(form, "capacity");
    const std::string localip = field(form, "localip");
    const Local::Source source =
        readable("pool_id or localip", [&] { return Local::Source(field(form, "pool_id"), localip); });
    const std::string name = domain(form);
    Database::Statement insert(&database, Database::q_insert_capacity_rule, capacities);
    insert << source.pool << localip << name << capacity;
    if (insert.execute()) return ResultData(database.lastInsertID());
    // the key is taken: the rule moves over to this capacity
    auto found = rows(database, Database::q_select_capacity_rule,
                      [&](Norvander::Sql::Statement &select) { select << source.pool << localip << name; });
    // The insert wrote nothing, yet the row that should have stopped it is not there, for instance
    // because it was deleted in between. The number thrown is the HTTP status of the answer.
    if (found.empty()) throw 500;
    // Read before the update, which overwrites the former capacity. When rule 12 moves from
    // capacity 3 to 5, the select gives 12 and 3, the update writes 5, and the answer holds 12 and
    // 3.
    const auto rule = *found.begin();
    Database::Statement update(&database, Database::q_update_capacity_rule, capacities);
    // The new capacity comes first and the key after it, whereas the insert binds the key first.
    update << capacity << source.pool << localip << name;
    // The result is not looked at: an update that reports no effect is still answered with the
    // rule's id and its capacity.
    update.execute();
    return ResultData(unsignedId(rule["id"]), unsignedId(rule["capacity_id"]));
}

// Only the name is part of the schedule itself; its rules, steps and states are written by the
// edits that follow.
int capacity_schedule_edit(Database::Connection &database, const Variables &form)
{
    return insert_or_update(database, capacities, Database::q_insert_capacity_schedule,
                            Database::q_update_capacity_schedule, number(form, "id"),
                            [&](Database::Statement &statement) { statement << field(form, "name"); });
}

// Follows the pattern of `capacity_rule_edit`, but the key is the local address and the domain
// alone, without a pool. Posting a pair that belongs to another schedule moves the pair to this
// one, and the answer then also names the former schedule.
ResultData capacity_schedule_rule_edit(Database::Connection &database, const Variables &form)
{
    const int schedule = number(form, "schedule_id");
    const std::string localip = field(form, "localip");
    const std::string name = domain(form);
    Database::Statement insert(&database, Database::q_insert_capacity_schedule_rule, capacities);
    insert << localip << name << schedule;
    if (insert.execute()) return ResultData(database.lastInsertID());
    auto found = rows(database, Database::q_select_capacity_schedule_rule,
                      [&](Norvander::Sql::Statement &select) { select << localip << name; });
    if (found.empty()) throw 500;
    const auto rule = *found.begin();
    Database::Statement update(&database, Database::q_update_capacity_schedule_rule, capacities);
    update << schedule << localip << name;
    // An update without effect ends in a 400 here, whereas `capacity_rule_edit` answers in any
    // case.
    if (!update.execute()) throw 400;
    return ResultData(unsignedId(rule["id"]), unsignedId(rule["schedule_id"]));
}

// Writes the step that a schedule takes on a day, where a schedule has one step per day. Moving
// step 9 to day 3, which step 4 holds, goes like this: the first write does nothing, the select
// finds 4, 4 is deleted, the second write succeeds, and the answer holds 9 and 4.
ResultData capacity_schedule_step_edit(Database::Connection &database, const Variables &form)
{
    const int id = number(form, "id");
    const int schedule = number(form, "schedule_id");
    const int day = number(form, "day");
    const Norvander::Sql::Constant insert = Database::q_insert_capacity_schedule_step;
    const Norvander::Sql::Constant update = Database::q_update_capacity_schedule_step;
    // Makes a new statement on each call, because the same write may run twice, before and after
    // the other step is removed.
    auto run = [&]
    {
        Database::Statement statement(&database, id == 0 ? insert : update, capacities);
        statement << schedule << number(form, "capacity_id") << day << field(form, "transfer");
        // The update takes the id as one more parameter at the end; the four before it are the
        // same for both statements.
        if (id != 0) statement << id;
        return statement.execute();
    };
    // To be called only after `run` has succeeded: for a new step it asks the database for the
    // last inserted id, which is this step's only then.
    auto step = [&]() -> uint64_t { return id == 0 ? database.lastInsertID() : static_cast<uint64_t>(id); };
    if (run()) return ResultData(step());
    // the day has a step already: it gives way
    auto found = rows(database, Database::q_select_capacity_schedule_step,
                      [&](Norvander::Sql::Statement &select) { select << schedule << day; });
    if (found.empty()) throw 500;
    // Kept before the delete, as the answer names the removed step so that the console can drop it
    // too.
    const uint64_t removed = unsignedId((*found.begin())["id"]);
    Database::Statement giveway(&database, Database::q_delete_capacity_schedule_step, capacities);
    giveway << Norvander::Sql::BigInteger(static_cast<int64_t>(removed));
    giveway.execute();
    // The write is repeated once and no more; if it still has no effect, the request fails with
    // 400.
    if (!run()) throw 400;
    return ResultData(step(), removed);
}

// Stores the day that a local address and domain have reached, along with the time of the request.
int capacity_schedule_state_edit(Database::Connection &database, const Variables &form, int64_t now)
{
    const int id = number(form, "id");
    // an update finds its row by the pair; the id only tells it from an insert
    const Norvander::Sql::Constant insert = Database::q_insert_capacity_schedule_state;
    const Norvander::Sql::Constant update = Database::q_update_capacity_schedule_state;
    // Both statements take the same four values in the same order, which lets one binding serve
    // either; a parameter added to one of them has to be added to the other.
    Database::Statement statement(&database, id == 0 ? insert : update, capacities);
    statement << number(form, "day") << Norvander::Sql::BigInteger(now) << field(form, "localip")
              << field(form, "domain");
    if (!statement.execute()) throw 400;
    // An insert answers with the new row's id, narrowed to an int. An update returns the posted
    // id, although the row was found by its address and domain.
    return id == 0 ? static_cast<int>(database.lastInsertID()) : id;
}

// Creates or updates a flood response. It shares the timeouts and flag bytes with a capacity, but
// its other columns stand in another order, messages before connections, so the name lists of
// `capacity_edit` cannot be reused here.
int pattern_edit(Database::Connection &database, const Variables &form)
{
    const Capacity::Flags flags(form);
    return insert_or_update(
        database, capacities, Database::q_insert_flood_response, Database::q_update_flood_response, number(form, "id"),
        [&](Database::Statement &statement)
        {
            statement << field(form, "pattern") << field(form, "name") << field(form, "type");
            fill(statement, form,
                 {"domain_maxmessages", "domain_maxbytes", "domain_maxconnects", "domain_maxconnections",
                  "domain_maxconnecting", "domain_maxidle", "ip_maxmessages", "ip_maxbytes", "ip_maxconnects",
                  "ip_maxconnections", "ip_maxconnecting", "ip_maxidle", "connection_maxmessages",
                  "connection_maxbytes", "connection_maxidletime", "connection_minmessages", "connection_offlinetime",
                  "connection_featurestime"},
                 0);
            fill(statement, form, timeouts, -1);
            // An absent "maxqueue" becomes -1 and can be told from a posted 0, while "pause" and
            // "duration" fall back to 0.
            statement << field(form, "security") << stored(flags.values()) << stored(flags.meaningful())
                      << integer(form, "maxqueue", -1) << integer(form, "pause", 0) << integer(form, "duration", 0);
        });
}

// The rules and the schedule steps go along with the capacity, so that none of them is left
// pointing at an id that no longer exists.
int capacity_removal(Database::Connection &database, int id)
{
    return removal(database, id,
                   {Database::q_delete_capacity, Database::q_delete_capacity_rules,
                    Database::q_delete_capacity_schedule_capacity_steps});
}

// With the rules deleted before the states, the pairs could no longer be found, and the states of
// the schedule would stay behind.
int capacity_schedule_removal(Database::Connection &database, int id)
{
    // the states first: the rules tell which pairs are the schedule's
    return removal(database, id,
                   {Database::q_delete_capacity_schedule, Database::q_delete_capacity_schedule_states,
                    Database::q_delete_capacity_schedule_rules, Database::q_delete_capacity_schedule_steps});
}

// Deletes the states and keeps the schedule with its rules and steps, by the same statement that
// the removal of a whole schedule runs.
int capacity_schedule_states_removal(Database::Connection &database, int id)
{
    return removal(database, id, {Database::q_delete_capacity_schedule_states});
}

// Takes two queries, however many capacities there are.
Value capacities_view(Norvander::Sql::Connection &database)
{
    Norvander::Sql::Rows rules(&database, Database::q_select_capacity_all_rules);
    return CapacitiesData(Norvander::Sql::Rows(&database, Database::q_select_capacities), rules);
}

// Flood responses go out through the capacity types because their rows carry the same two flag
// bytes to be decoded.
void handle_get_patterns(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<CapacitiesData>(context, connection, Database::q_select_flood_responses);
}

void handle_get_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    handle_get_row<CapacityData>(context, connection, Database::q_select_flood_response,
                                 looked(variables(header), "id"));
}

void handle_get_capacities(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_view(context, connection, capacities_view);
}

void handle_get_capacity(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    // The id is taken from the header now, as the function runs later and receives only the
    // database. An unknown id ends in 404 before the rules are queried, and the rules are then
    // selected by the id of the row that was found.
    handle_get_view(
        context, connection,
        [id = looked(variables(header), "id")](Norvander::Sql::Connection &database) -> Value
        {
            auto found = select(database, Database::q_select_capacity, id);
            if (found.empty()) throw 404;
            CapacityData capacity(*found.begin());
            capacity.set("rules", CapacityRules(&database, static_cast<unsigned long>(capacity.get("id").numeric())));
            return capacity;
        });
}

void handle_get_capacity_schedules(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<Database::Json>(context, connection, Database::q_select_capacity_schedules);
}

void handle_get_capacity_schedule_rules(Context *context, Connection &connection,
                                        const Norvander::Httpd::Header &header)
{
    handle_get_rows<Database::Json>(context, connection, Database::q_select_capacity_schedule_rules,
                                    looked(variables(header), "id"));
}

void handle_get_capacity_schedule_steps(Context *context, Connection &connection,
                                        const Norvander::Httpd::Header &header)
{
    handle_get_rows<CapacityScheduleStepsData>(context, connection, Database::q_select_capacity_schedule_steps,
                                               looked(variables(header), "id"));
}

// Takes no id: the answer lists the states of all schedules, unlike the rules and steps above.
void handle_get_capacity_schedule_states(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<CapacityScheduleStatesData>(context, connection, Database::q_select_capacity_schedules_states);
}

void handle_post_capacity(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                          const Variables &variables)
{
    // Timed because a new capacity stores the time of the request as its place in the list.
    post_timed(context, connection, variables, capacity_edit);
}

void handle_post_capacities(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                            const Variables &variables)
{
    handle_post_query(context, connection, variables, capacity_order);
}

void handle_post_capacity_rule(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                               const Variables &variables)
{
    // Answered with a `ResultData`, so that the console learns of a rule that moved away from
    // another capacity.
    handle_post_result(context, connection, variables, capacity_rule_edit);
}

void handle_post_capacity_schedule(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                   const Variables &variables)
{
    handle_post_query(context, connection, variables, capacity_schedule_edit);
}

void handle_post_capacity_schedule_rule(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                        const Variables &variables)
{
    handle_post_result(context, connection, variables, capacity_schedule_rule_edit);
}

void handle_post_capacity_schedule_step(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                        const Variables &variables)
{
    handle_post_result(context, connection, variables, capacity_schedule_step_edit);
}

void handle_post_capacity_schedule_state(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                         const Variables &variables)
{
    // Timed because a state records when its day was set, for an insert and an update alike.
    post_timed(context, connection, variables, capacity_schedule_state_edit);
}

void handle_post_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                         const Variables &variables)
{
    handle_post_query(context, connection, variables, pattern_edit);
}

void handle_delete_capacity_rule(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                 const Variables &variables)
{
    handle_delete_query(context, connection, capacities, Database::q_delete_capacity_rule, number(variables, "id"));
}

void handle_delete_capacity(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                            const Variables &variables)
{
    remove_by_id(context, connection, variables, capacity_removal);
}

void handle_delete_capacity_schedule(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                     const Variables &variables)
{
    remove_by_id(context, connection, variables, capacity_schedule_removal);
}

void handle_delete_capacity_schedule_rule(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                          const Variables &variables)
{
    // Runs this one statement only; the states are deleted by requests of their own or together
    // with the whole schedule.
    handle_delete_query(context, connection, capacities, Database::q_delete_capacity_schedule_rule,
                        number(variables, "id"));
}

void handle_delete_capacity_schedule_step(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                          const Variables &variables)
{
    handle_delete_query(context, connection, capacities, Database::q_delete_capacity_schedule_step,
                        number(variables, "id"));
}

void handle_delete_capacity_schedule_state(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                           const Variables &variables)
{
    // The "id" is that of a single state, although an edit finds the same row by its address and
    // domain.
    handle_delete_query(context, connection, capacities, Database::q_delete_capacity_schedule_state,
                        number(variables, "id"));
}

void handle_delete_capacity_schedule_states(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                            const Variables &variables)
{
    // The "id" here is the schedule's and not a state's: all states of that schedule go.
    remove_by_id(context, connection, variables, capacity_schedule_states_removal);
}

void handle_delete_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                           const Variables &variables)
{
    // One statement is enough, as a flood response has no rules or steps of its own to take along.
    handle_delete_query(context, connection, capacities, Database::q_delete_flood_response, number(variables, "id"));
}

} // namespace Web
