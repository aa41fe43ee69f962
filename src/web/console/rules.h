#pragma once
/*
 * The response rules (patterns, crosses, actions and what they match) and the rewrite rules (triggers, conditions,
 * actions), to view and to edit. The views are built on a worker from a query's rows: a row's JSON "value" column
 * shows as members of its element, and flags and numbers read out of their stored texts. Every edit announces the
 * rewrites (0x40) or the responses (0x20) for reload once it succeeded.
 */
#include "database/json.h"
#include "web/console/handlers.h"

namespace Database
{
class Connection;
}
namespace Norvander::Sql
{
class Row;
class Rows;
} // namespace Norvander::Sql

namespace Web
{

/// A trigger: "pool_id" and "precedence" integers, "final" and "enabled" flags, "ip_from" shown as "localip".
class RewriteTriggerData : public Database::Json
{
public:
    explicit RewriteTriggerData(const Norvander::Sql::Row &row);
};

class RewriteTriggersData : public Norvander::JSON::Value
{
public:
    explicit RewriteTriggersData(const Norvander::Sql::Rows &rows);
};

/// A condition with the members of its stored value in place of "value".
class RewriteConditionData : public Database::Json
{
public:
    explicit RewriteConditionData(const Norvander::Sql::Row &row);
};

class RewriteConditionsData : public Norvander::JSON::Value
{
public:
    explicit RewriteConditionsData(const Norvander::Sql::Rows &rows);
};

/**
 * A timed action with the members of its stored value, a smarthost's "password" left out, and then "precedence" as
 * an integer; a value that is no object adds nothing and leaves "precedence" its text.
 */
class RewriteActionData : public Database::Json
{
public:
    explicit RewriteActionData(const Norvander::Sql::Row &row);
};

class RewriteActionsData : public Database::Json
{
public:
    explicit RewriteActionsData(const Norvander::Sql::Rows &rows);
};

/// A pattern: "pool_id" and "priority" integers, "final" a flag.
class ResponsePatternData : public Database::Json
{
public:
    explicit ResponsePatternData(const Norvander::Sql::Row &row);
};

class ResponsePatternsData : public Norvander::JSON::Value
{
public:
    explicit ResponsePatternsData(const Norvander::Sql::Rows &rows);
};

/// An action with the members of its stored value in place of "value".
class ResponseActionData : public Database::Json
{
public:
    explicit ResponseActionData(const Norvander::Sql::Row &row);
};

class ResponseActionsData : public Norvander::JSON::Value
{
public:
    explicit ResponseActionsData(const Norvander::Sql::Rows &rows);
};

/// A cross of a pattern and an action, every member an integer.
class ResponseCrossData : public Database::Json
{
public:
    explicit ResponseCrossData(const Norvander::Sql::Row &row);
};

class ResponseCrossesData : public Database::Json
{
public:
    explicit ResponseCrossesData(const Norvander::Sql::Rows &rows);
};

/**
 * The database work of the edits that run several statements, or hand the engine texts as posted, in the form that
 * `handle_post_query` runs: the reorders (the ids of "ids" get their positions), the deletes that take the rows
 * naming the deleted one along ("id"), and a cross. Each answers 0 or the id of the row written.
 */
namespace RuleWork
{
int reorder_rewrite_triggers(Database::Connection &database, const Norvander::Httpd::Variables &variables);
int reorder_rewrite_actions(Database::Connection &database, const Norvander::Httpd::Variables &variables);
int reorder_response_patterns(Database::Connection &database, const Norvander::Httpd::Variables &variables);
int reorder_response_crosses(Database::Connection &database, const Norvander::Httpd::Variables &variables);
int delete_rewrite_trigger(Database::Connection &database, const Norvander::Httpd::Variables &variables);
int delete_response_pattern(Database::Connection &database, const Norvander::Httpd::Variables &variables);
int delete_response_action(Database::Connection &database, const Norvander::Httpd::Variables &variables);
int response_cross(Database::Connection &database, const Norvander::Httpd::Variables &variables);
} // namespace RuleWork

void handle_get_response_matches(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_patterns(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_crosses(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_cross(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_actions(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_action(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_rewrite_triggers(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_rewrite_conditions(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_rewrite_actions(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_post_response_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);
void handle_post_response_patterns(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                   const Norvander::Httpd::Variables &variables);
void handle_post_response_cross(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                const Norvander::Httpd::Variables &variables);
void handle_post_response_crosses(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);
void handle_post_response_action(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                 const Norvander::Httpd::Variables &variables);
void handle_post_rewrite_trigger(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                 const Norvander::Httpd::Variables &variables);
void handle_post_rewrite_triggers(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);
void handle_post_rewrite_condition(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                   const Norvander::Httpd::Variables &variables);
void handle_post_rewrite_action(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                const Norvander::Httpd::Variables &variables);
void handle_post_rewrite_actions(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                 const Norvander::Httpd::Variables &variables);
void handle_delete_response_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                    const Norvander::Httpd::Variables &variables);
void handle_delete_response_cross(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);
void handle_delete_response_action(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                   const Norvander::Httpd::Variables &variables);
void handle_delete_rewrite_trigger(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                   const Norvander::Httpd::Variables &variables);
void handle_delete_rewrite_condition(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                     const Norvander::Httpd::Variables &variables);
void handle_delete_rewrite_conditions(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                      const Norvander::Httpd::Variables &variables);
void handle_delete_rewrite_action(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);

} // namespace Web
