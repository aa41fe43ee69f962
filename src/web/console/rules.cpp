/*
 * Serves the console's rewrite rules (triggers with their conditions and actions) and response
 * rules (patterns, actions and the crosses that link them). Reads turn rows into views, whose
 * helpers spread the JSON kept in a row's "value" over the object and hold back a password. Writes
 * run through handle_post_query or handle_delete_query under the rewrites or the responses flag,
 * and an id of 0 means a new row. New triggers and rewrite actions take the current time as their
 * order number, while a reorder writes positions from 0. Matching a response reads the context's
 * snapshot and runs no query.
 */
#include "web/console/rules.h"

#include "database/connection.h"
#include "database/queries.h"
#include "database/snapshot.h"
#include "database/statement.h"
#include "dns/hostname.h"
#include "foundation/json/pointer.h"
#include "httpd/variables.h"
#include "local/source.h"
#include "responses/pattern.h"
#include "responses/settings.h"
#include "responses/value.h"
#include "rewrites/parsedcondition.h"
#include "rewrites/value.h"
#include "sql/row.h"
#include "sql/rows.h"
#include "sql/statement.h"
#include "web/console/connection.h"
#include "web/console/context.h"
#include "web/console/conversions.h"
#include "web/console/formframe.h"
#include "web/console/getframe.h"
#include "web/form/boolean.h"
#include "web/form/fields.h"

#include <cstring>
#include <ctime>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace Web
{

namespace
{

using Norvander::Httpd::Variables;
using Norvander::JSON::Value;
using Norvander::Sql::BigInteger;

/// An array of one view per row.
template <typename View> void fill(Value &array, const Norvander::Sql::Rows &rows)
{
    for (const auto &row : rows)
        array.append(View(row));
}

/// The object's members but the named ones, in its order; a fresh object, so that members added later come last.
Value without(const Value &element, std::initializer_list<const char *> names)
{
    Value result(fjson_type_object);
    element.members(
        [&](const char *name, const Value &member)
        {
            // The return leaves only the lambda, so it skips this one member and the walk goes on
            // with the next.
            for (const char *left : names)
                if (std::strcmp(name, left) == 0) return;
            result.set(name, member);
        });
    return result;
}

/**
 * The members of the JSON object stored in the element's "value" take its place at the end, but `secret`; a text
 * that holds no object only goes. `last`, when the value was an object, moves behind them. Whether it was one.
 */
bool expand(Value &element, const char *secret = nullptr, const char *last = nullptr)
{
    // With no stored value nothing is changed at all, not even the place of last.
    const Value stored = element.get("value");
    if (stored.type() == fjson_type_null) return false;
    // A named copy, because the parser is given a pointer into it.
    const std::string text = stored.str();
    const Value parsed = Norvander::JSON::parse(text.c_str(), text.size());
    const bool object = parsed.type() == fjson_type_object;
    // last is left out here and not put back: on true the caller must set it again, which places
    // it at the end. A row with "id", "precedence" and a "value" of {"host": "a"} leaves here with
    // "id" and "host", and action() then adds "precedence".
    Value result = object && last != nullptr ? without(element, {"value", last}) : without(element, {"value"});
    if (object)
        parsed.members(
            [&](const char *name, const Value &member)
            {
                // Set after the row's own members, so a stored member with a column's name takes
                // over that column's value.
                if (secret == nullptr || std::strcmp(name, secret) != 0) result.set(name, member);
            });
    // The handle now refers to a new object, so an array that holds the old one does not see the
    // change. RewriteActionsData has to put the new object into its array for that reason.
    element = result;
    return object;
}

// Reads numbers and flags from the row again, because the plain object does not give them these
// types. ip_from leaves the object under its column name and comes back as "localip", the name the
// trigger's form posts.
void trigger(Value &element, const Norvander::Sql::Row &row)
{
    element = without(element, {"ip_from"});
    element.set("precedence", Value(static_cast<long>(row["precedence"])));
    element.set("final", Value(static_cast<bool>(row["final"])));
    element.set("enabled", Value(static_cast<bool>(row["enabled"])));
    element.set("localip", Value(row["ip_from"].str()));
}

// When expand returns false, precedence was not removed, so it stays as the plain object gave it.
void action(Value &element, const Norvander::Sql::Row &row)
{
    // a smarthost's password is for the relay, never for a browser
    if (expand(element, "password", "precedence"))
        element.set("precedence", Value(static_cast<long>(row["precedence"])));
}

// Shared by the single view and the list view, so that both show priority as a number.
void cross(Value &element, const Norvander::Sql::Row &row)
{
    element.set("priority", Value(static_cast<long>(row["priority"])));
}

/// A field's text; the empty text when the form lacks it.
const char *field(const Variables &variables, const char *name)
{
    // The pointer belongs to variables or to a literal, so it must not outlive them and is not the
    // caller's to free.
    const char *text = variables.get(name);
    return text == nullptr ? "" : text;
}

/// The UTF-8 form of a domain typed in either form, held to the strict rules; empty stays empty.
std::string domain(const Variables &variables)
{
    const char *text = field(variables, "domain");
    // Returned before the strict parse, so that a rule without a domain can be stored.
    if (*text == '\0') return "";
    Norvander::Dns::Hostname name(text, true);
    return name.utf8() == nullptr ? "" : name.utf8();
}

BigInteger now()
{
    // Seconds since the epoch in 64 bits. As an order number it lies far beyond the positions a
    // reorder writes: after rows got 0, 1 and 2, a new one still comes behind them.
    return BigInteger(static_cast<int64_t>(std::time(nullptr)));
}

int32_t query(const Norvander::Httpd::Header &header, const char *name)
{
    // The list handlers below take 0 for a missing parameter and then list without a filter.
    return looked(variables(header), name);
}

/// Gives the rows of "ids" (a JSON array) their positions as their order; other rows keep theirs.
int reorder(Database::Connection &database, const Variables &variables, uint32_t groups,
            Norvander::Sql::Constant statement)
{
    const Value ids = Norvander::JSON::parse(variables.get("ids"));
    // Anything but an array changes nothing and returns the same 0 as a completed reorder.
    if (ids.type() != fjson_type_array) return 0;
    for (size_t position = 0; position < ids.size(); ++position)
    {
        // Each id gets a statement of its own, so bindings and a failed run do not carry over to
        // the next. For ids [7, 3], row 7 gets 0 and row 3 gets 1. The position is bound before
        // the id, and every statement passed to reorder must take them in that order.
        Database::Statement update(&database, statement, groups);
        update << static_cast<int>(position) << BigInteger(ids.get(static_cast<int>(position)).numeric());
        // a listed row that went meanwhile, or a refused one, does not stop the others
        update.execute();
    }
    return 0;
}

/// Deletes by "id" with each statement in turn, whatever each finds.
int cascade(Database::Connection &database, const Variables &variables, uint32_t groups,
            const std::vector<Norvander::Sql::Constant> &statements)
{
    // Each statement gets the same id, so the list can mix a row's own delete with deletes by a
    // column that refers to it. The 0 returned does not depend on whether anything was found.
    delete_each(database, Database::UpdateFlag(groups), statements, number(variables, "id"));
    return 0;
}

// Held as plain integers because reorder and cascade take uint32_t; cascade turns the value back
// into an UpdateFlag for delete_each.
constexpr uint32_t rewrites = Database::UpdateFlag::rewrites;
constexpr uint32_t responses = Database::UpdateFlag::responses;

} // namespace

namespace RuleWork
{

int reorder_rewrite_triggers(Database::Connection &database, const Variables &variables)
{
    // The positions written here replace the times that new triggers got from now().
    return reorder(database, variables, rewrites, Database::q_update_rewrite_trigger_order);
}

int reorder_rewrite_actions(Database::Connection &database, const Variables &variables)
{
    // Only the listed actions are renumbered, so posting the ids of one trigger leaves the actions
    // of the others as they are.
    return reorder(database, variables, rewrites, Database::q_update_rewrite_action_order);
}

int reorder_response_patterns(Database::Connection &database, const Variables &variables)
{
    return reorder(database, variables, responses, Database::q_update_response_pattern_order);
}

int reorder_response_crosses(Database::Connection &database, const Variables &variables)
{
    return reorder(database, variables, responses, Database::q_update_response_pattern_action_order);
}

int delete_rewrite_trigger(Database::Connection &database, const Variables &variables)
{
    // The trigger's id also selects its actions and conditions, so none stays behind without a
    // trigger.
    return cascade(database, variables, rewrites,
                   {Database::q_delete_rewrite_trigger, Database::q_delete_rewrite_actions,
                    Database::q_delete_rewrite_conditions});
}

int delete_response_pattern(Database::Connection &database, const Variables &variables)
{
    // The crosses of the pattern go first, then the pattern itself; the actions they pointed to
    // remain and can serve other patterns.
    return cascade(database, variables, responses,
                   {Database::q_delete_response_pattern_actions, Database::q_delete_response_pattern});
}

int delete_response_action(Database::Connection &database, const Variables &variables)
{
    // The mirror of delete_response_pattern: the crosses of the action go, the patterns stay.
    return cascade(database, variables, responses,
                   {Database::q_delete_response_action_patterns, Database::q_delete_response_action});
}

int response_cross(Database::Connection &database, const Variables &variables)
{
    try
    {
        // as posted: the engine makes its integers of the texts, or refuses them
        return insert_or_update(database, responses, Database::q_insert_response_pattern_action,
                                Database::q_update_response_pattern_action, number(variables, "id"),
                                [&](Database::Statement &statement) {
                                    statement << field(variables, "pattern") << field(variables, "action")
                                              << field(variables, "priority");
                                });
    }
    catch (const std::runtime_error &)
    {
        // Only a std::runtime_error becomes 400 here; a status thrown as an int passes through
        // unchanged.
        throw 400;
    }
}

} // namespace RuleWork

RewriteTriggerData::RewriteTriggerData(const Norvander::Sql::Row &row) : Json(row)
{
    // The base has already built the plain object; trigger gets it as a Value and replaces what
    // this handle refers to.
    trigger(*this, row);
}

RewriteTriggersData::RewriteTriggersData(const Norvander::Sql::Rows &rows) : Value(fjson_type_array)
{
    fill<RewriteTriggerData>(*this, rows);
}

RewriteConditionData::RewriteConditionData(const Norvander::Sql::Row &row) : Json(row)
{
    // No secret and no member to keep last are named, so the result of expand is not needed.
    expand(*this);
}

RewriteConditionsData::RewriteConditionsData(const Norvander::Sql::Rows &rows) : Value(fjson_type_array)
{
    fill<RewriteConditionData>(*this, rows);
}

RewriteActionData::RewriteActionData(const Norvander::Sql::Row &row) : Json(row)
{
    action(*this, row);
}

// The base makes an array of plain objects first; each is then replaced under its JSON pointer,
// "/0", "/1" and so on. The counter must advance once per row, or views land on the wrong
// elements.
RewriteActionsData::RewriteActionsData(const Norvander::Sql::Rows &rows) : Json(rows)
{
    // the plain row objects give way to the views, which are new objects
    int index = 0;
    for (const auto &row : rows)
        set(Norvander::JSON::Pointer("/" + std::to_string(index++)), RewriteActionData(row));
}

// Overwrites two members of the plain object with a number and a flag; the other columns stay as
// the base gave them.
ResponsePatternData::ResponsePatternData(const Norvander::Sql::Row &row) : Json(row)
{
    set("priority", Value(static_cast<long>(row["priority"])));
    set("final", Value(static_cast<bool>(row["final"])));
}

ResponsePatternsData::ResponsePatternsData(const Norvander::Sql::Rows &rows) : Value(fjson_type_array)
{
    fill<ResponsePatternData>(*this, rows);
}

ResponseActionData::ResponseActionData(const Norvander::Sql::Row &row) : Json(row)
{
    // Undoes what handle_post_response_action stores: the action's JSON text under "value" becomes
    // members of the row.
    expand(*this);
}

ResponseActionsData::ResponseActionsData(const Norvander::Sql::Rows &rows) : Value(fjson_type_array)
{
    fill<ResponseActionData>(*this, rows);
}

ResponseCrossData::ResponseCrossData(const Norvander::Sql::Row &row) : Json(row)
{
    cross(*this, row);
}

ResponseCrossesData::ResponseCrossesData(const Norvander::Sql::Rows &rows) : Json(rows)
{
    int index = 0;
    for (const auto &row : rows)
    {
        // the element is shared: changing it changes the array
        Value element = get(index++);
        // cross only sets a member and does not exchange the object, so a change in place is
        // enough here, unlike in RewriteActionsData.
        cross(element, row);
    }
}

// Lists the ids of all patterns that match, in the order the snapshot holds them; it does not stop
// at the first match or at a final one. An edit shows here only once a snapshot contains it.
void handle_get_response_matches(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    const auto query = variables(header);
    const char *response = query.get("response");
    if (response == nullptr) return connection.response(400);
    // held while matching: a reload may install another snapshot meanwhile
    const auto snapshot = context->snapshot();
    // Stays an empty array when there is no snapshot or it has no responses, so the page gets a
    // list in either case.
    Value ids(fjson_type_array);
    if (snapshot && snapshot->responses())
        for (const auto &pattern : snapshot->responses()->patterns())
            if (pattern->match(response)) ids.append(Value(pattern->id()));
    connection.response(ids);
}

void handle_get_response_patterns(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<ResponsePatternsData>(context, connection, Database::q_select_response_patterns);
}

void handle_get_response_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    handle_get_row<ResponsePatternData>(context, connection, Database::q_select_response_pattern, query(header, "id"));
}

void handle_get_response_crosses(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    const auto query = variables(header);
    // pattern_id wins when both are given, and with neither every cross is listed. One view serves
    // all three selects, so each must return a priority column.
    if (int32_t pattern = looked(query, "pattern_id"); pattern != 0)
        return handle_get_rows<ResponseCrossesData>(context, connection, Database::q_select_response_pattern_actions,
                                                    pattern);
    if (int32_t action = looked(query, "action_id"); action != 0)
        return handle_get_rows<ResponseCrossesData>(context, connection, Database::q_select_response_action_patterns,
                                                    action);
    handle_get_rows<ResponseCrossesData>(context, connection, Database::q_select_response_crosses);
}

void handle_get_response_cross(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    handle_get_row<ResponseCrossData>(context, connection, Database::q_select_response_cross, query(header, "id"));
}

void handle_get_response_actions(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<ResponseActionsData>(context, connection, Database::q_select_response_actions);
}

void handle_get_response_action(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    handle_get_row<ResponseActionData>(context, connection, Database::q_select_response_action, query(header, "id"));
}

void handle_get_rewrite_triggers(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<RewriteTriggersData>(context, connection, Database::q_select_rewrite_triggers);
}

void handle_get_rewrite_conditions(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    // 0 stands for no trigger chosen and lists the conditions without that filter.
    if (int32_t trigger = query(header, "trigger_id"); trigger != 0)
        return handle_get_rows<RewriteConditionsData>(context, connection,
                                                      Database::q_select_rewrite_trigger_conditions, trigger);
    handle_get_rows<RewriteConditionsData>(context, connection, Database::q_select_rewrite_conditions);
}

void handle_get_rewrite_actions(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    if (int32_t trigger = query(header, "trigger_id"); trigger != 0)
        return handle_get_rows<RewriteActionsData>(context, connection, Database::q_select_rewrite_trigger_actions,
                                                   trigger);
    handle_get_rows<RewriteActionsData>(context, connection, Database::q_select_rewrite_actions);
}

void handle_post_response_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                  const Variables &variables)
{
    handle_post_query(
        context, connection, variables,
        [](Database::Connection &database, const Variables &variables)
        {
            // a refused domain or source is a fault of the form: 400, and its reason
            const std::string name = readable("domain", [&] { return domain(variables); });
            // Built ahead of insert_or_update, as the name is, so a refused form is answered
            // before any value is bound.
            const Local::Source source =
                readable("pool_id or localip",
                         [&] { return Local::Source(field(variables, "pool_id"), field(variables, "localip")); });
            return insert_or_update(database, responses, Database::q_insert_response_pattern,
                                    Database::q_update_response_pattern, number(variables, "id"),
                                    [&](Database::Statement &statement)
                                    {
                                        // The pool and the localip text are both bound, and the
                                        // order here must fit the placeholders of insert and
                                        // update alike. A form without "final" stores 0.
                                        statement << name.c_str() << source.pool << field(variables, "localip")
                                                  << field(variables, "pattern") << field(variables, "name")
                                                  << field(variables, "matchtype") << number(variables, "priority")
                                                  << (Boolean(variables.get("final"), false) ? 1 : 0);
                                    });
        });
}

void handle_post_response_patterns(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                   const Variables &variables)
{
    handle_post_query(context, connection, variables, RuleWork::reorder_response_patterns);
}

void handle_post_response_cross(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                const Variables &variables)
{
    handle_post_query(context, connection, variables, RuleWork::response_cross);
}

void handle_post_response_crosses(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                  const Variables &variables)
{
    handle_post_query(context, connection, variables, RuleWork::reorder_response_crosses);
}

void handle_post_response_action(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                 const Variables &variables)
{
    handle_post_query(context, connection, variables,
                      [](Database::Connection &database, const Variables &variables)
                      {
                          // a form the action refuses is the user's input: 400; a missing "property" is the page's
                          // fault and stays a 500
                          try
                          {
                              // Responses::Value is built from the form and is not the JSON Value
                              // named at the top of this file. It yields the action's name and its
                              // JSON, which is stored as text for expand to read back.
                              const Responses::Value action(variables);
                              return insert_or_update(database, responses, Database::q_insert_response_action,
                                                      Database::q_update_response_action, number(variables, "id"),
                                                      [&](Database::Statement &statement) {
                                                          statement << field(variables, "name") << action.action()
                                                                    << action.value().str();
                                                      });
                          }
                          catch (const std::runtime_error &)
                          {
                              throw 400;
                          }
                      });
}

void handle_post_rewrite_trigger(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                 const Variables &variables)
{
    handle_post_query(context, connection, variables,
                      [](Database::Connection &database, const Variables &variables)
                      {
                          // Read once, because it decides two things that must agree: whether the
                          // insert or the update runs, and whether the extra order number is
                          // bound.
                          const int id = number(variables, "id");
                          const std::string name = domain(variables);
                          const Local::Source source(field(variables, "pool_id"), field(variables, "localip"));
                          return insert_or_update(database, rewrites, Database::q_insert_rewrite_trigger,
                                                  Database::q_update_rewrite_trigger, id,
                                                  [&](Database::Statement &statement)
                                                  {
                                                      // "final" falls back to false but "enabled" to true,
                                                      // so a trigger posted without either is enabled and
                                                      // not final. The update takes one value less from
                                                      // this binder than the insert, as now() is bound for
                                                      // a new row only.
                                                      statement << field(variables, "name") << field(variables, "tag")
                                                                << source.pool << field(variables, "localip")
                                                                << name.c_str()
                                                                << (Boolean(variables.get("final"), false) ? 1 : 0)
                                                                << DateTime(variables, "begin")
                                                                << DateTime(variables, "until")
                                                                << (Boolean(variables.get("enabled"), true) ? 1 : 0);
                                                      // a new trigger comes after every one placed so far
                                                      if (id == 0) statement << now();
                                                  });
                      });
}

void handle_post_rewrite_triggers(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                  const Variables &variables)
{
    handle_post_query(context, connection, variables, RuleWork::reorder_rewrite_triggers);
}

void handle_post_rewrite_condition(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                   const Variables &variables)
{
    handle_post_query(context, connection, variables,
                      [](Database::Connection &database, const Variables &variables)
                      {
                          const int trigger = number(variables, "trigger_id");
                          // Refused before the condition is parsed, since a condition is stored
                          // under its trigger.
                          if (trigger < 1) throw 400;
                          const Rewrites::ParsedCondition condition(variables);
                          return insert_or_update(database, rewrites, Database::q_insert_rewrite_condition,
                                                  Database::q_update_rewrite_condition, number(variables, "id"),
                                                  [&](Database::Statement &statement) {
                                                      // The trigger is bound for an update as well, unlike
                                                      // in handle_post_rewrite_action, where only an
                                                      // insert binds it.
                                                      statement << trigger << condition.type()
                                                                << condition.value().str();
                                                  });
                      });
}

void handle_post_rewrite_action(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                const Variables &variables)
{
    handle_post_query(context, connection, variables,
                      [](Database::Connection &database, const Variables &variables)
                      {
                          const int id = number(variables, "id");
                          const int trigger = number(variables, "trigger_id");
                          // Applies to updates too, although an update does not bind the trigger:
                          // the page has to post it with each change.
                          if (trigger < 1) throw 400;
                          const Rewrites::Value action(variables);
                          return insert_or_update(database, rewrites, Database::q_insert_rewrite_action,
                                                  Database::q_update_rewrite_action, id,
                                                  [&](Database::Statement &statement)
                                                  {
                                                      // an update leaves the action with its trigger and in its place
                                                      if (id == 0) statement << trigger;
                                                      // These four are common to both statements. An
                                                      // insert takes trigger, action, value, begin, until
                                                      // and time from this binder, an update only action,
                                                      // value, begin and until.
                                                      statement << action.action() << action.value().str()
                                                                << DateTime(variables, "begin")
                                                                << DateTime(variables, "until");
                                                      // The time puts a new action behind those already
                                                      // numbered by a reorder. An update must not bind it,
                                                      // as its statement has no place for it.
                                                      if (id == 0) statement << now();
                                                  });
                      });
}

void handle_post_rewrite_actions(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                 const Variables &variables)
{
    handle_post_query(context, connection, variables, RuleWork::reorder_rewrite_actions);
}

void handle_delete_response_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                    const Variables &variables)
{
    // The cascade is a work function on the posted variables, so it runs through handle_post_query
    // like an edit, although the request is a delete.
    handle_post_query(context, connection, variables, RuleWork::delete_response_pattern);
}

void handle_delete_response_cross(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                  const Variables &variables)
{
    // Removes only the link; the pattern and the action it joined stay.
    handle_delete_query(context, connection, responses, Database::q_delete_response_pattern_action,
                        number(variables, "id"));
}

void handle_delete_response_action(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                   const Variables &variables)
{
    handle_post_query(context, connection, variables, RuleWork::delete_response_action);
}

void handle_delete_rewrite_trigger(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                   const Variables &variables)
{
    handle_post_query(context, connection, variables, RuleWork::delete_rewrite_trigger);
}

void handle_delete_rewrite_condition(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                     const Variables &variables)
{
    handle_delete_query(context, connection, rewrites, Database::q_delete_rewrite_condition, number(variables, "id"));
}

void handle_delete_rewrite_conditions(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                      const Variables &variables)
{
    // Empties a trigger of its conditions: the id passed is the trigger's, and the same statement
    // serves as the last step of delete_rewrite_trigger.
    handle_delete_query(context, connection, rewrites, Database::q_delete_rewrite_conditions,
                        number(variables, "trigger_id"));
}

void handle_delete_rewrite_action(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                  const Variables &variables)
{
    // No renumbering follows; the remaining actions keep their numbers and so their order.
    handle_delete_query(context, connection, rewrites, Database::q_delete_rewrite_action, number(variables, "id"));
}

} // namespace Web
