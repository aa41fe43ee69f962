#pragma once
/*
 * The frame of the console's plain form handlers. The handler copies the posted fields
 * into its work and hands it to `Connection::query`, which runs it on a worker with a
 * settings-database connection of its own (one the workers keep between requests): the
 * work returns the id to answer (0 for an empty 200) or throws a status. The settings
 * groups of the statements that succeeded are announced for reload on every instance
 * once the work has returned and been answered; a work that throws announces nothing,
 * though its earlier statements stay.
 */
#include "database/statement.h"
#include "database/updateflag.h"
#include "sql/statement.h"

#include <functional>
#include <vector>

namespace Database
{
class Connection;
}
namespace Norvander::Httpd
{
class Variables;
}

namespace Web
{

class Connection;
class Context;

/// Runs `work` through `Connection::query` with its own copy of the posted fields.
void handle_post_query(Context *context, Connection &connection, const Norvander::Httpd::Variables &variables,
                       std::function<int(Database::Connection &, const Norvander::Httpd::Variables &)> work);

/**
 * Id 0 runs `insert`, any other id `update`, whose last placeholder then takes the id;
 * `fill` gives the other values in the statement's column order. Returns the new row's
 * id or the given one; a statement that cannot be filled or run throws `failure`.
 */
int insert_or_update(Database::Connection &database, const Database::UpdateFlag &groups,
                     Norvander::Sql::Constant insert, Norvander::Sql::Constant update, int id,
                     const std::function<void(Database::Statement &)> &fill, int failure = 400);

/// Runs each statement with `id` in turn, whatever each finds: a missing row, or a refused delete, is no failure.
void delete_each(Database::Connection &database, const Database::UpdateFlag &groups,
                 const std::vector<Norvander::Sql::Constant> &statements, int id);

/// Deletes by id with the statements in turn on a worker and answers an empty 200, whether a row went or not.
void handle_delete_query(Context *context, Connection &connection, const Database::UpdateFlag &groups,
                         std::vector<Norvander::Sql::Constant> statements, int id);
inline void handle_delete_query(Context *context, Connection &connection, const Database::UpdateFlag &groups,
                                Norvander::Sql::Constant statement, int id)
{
    handle_delete_query(context, connection, groups, std::vector<Norvander::Sql::Constant>{statement}, id);
}

} // namespace Web
