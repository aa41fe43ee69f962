/*
 * Carries out the console's inserts, updates and deletes as work given to Connection::query. The
 * two handle functions only pack what the work needs into a lambda and return; insert_or_update
 * and delete_each are run inside such work, on the database connection it is given. The int that
 * the work returns becomes the answer, and a thrown int the failure status.
 */
#include "web/console/formframe.h"

#include "database/connection.h"
#include "httpd/variables.h"
#include "web/console/connection.h"

namespace Web
{

void handle_post_query(Context *context, Connection &connection, const Norvander::Httpd::Variables &variables,
                       std::function<int(Database::Connection &, const Norvander::Httpd::Variables &)> work)
{
    // the request's fields end with the handler; the work runs later
    connection.query(context, [variables, work = std::move(work)](Database::Connection &database)
                     { return work(database, variables); });
}

int insert_or_update(Database::Connection &database, const Database::UpdateFlag &groups,
                     Norvander::Sql::Constant insert, Norvander::Sql::Constant update, int id,
                     const std::function<void(Database::Statement &)> &fill, int failure)
{
    // The choice rests on the id alone, so `fill` must bind the same values in the same order for
    // both statements.
    Database::Statement statement(&database, id == 0 ? insert : update, groups);
    fill(statement);
    if (id != 0) statement << id;
    if (!statement.execute()) throw failure;
    // The new id is read from the same connection directly after the insert, before another
    // statement can change it.
    return id == 0 ? static_cast<int>(database.lastInsertID()) : id;
}

void delete_each(Database::Connection &database, const Database::UpdateFlag &groups,
                 const std::vector<Norvander::Sql::Constant> &statements, int id)
{
    for (const Norvander::Sql::Constant &statement : statements)
    {
        Database::Statement remove(&database, statement, groups);
        remove << id;
        // The result is ignored on purpose of the loop: a refused statement does not keep the
        // later ones from running.
        remove.execute();
    }
}

void handle_delete_query(Context *context, Connection &connection, const Database::UpdateFlag &groups,
                         std::vector<Norvander::Sql::Constant> statements, int id)
{
    // The groups and statements are held by the lambda itself, because it may run after the
    // caller's arguments are gone.
    connection.query(context,
                     [groups, statements = std::move(statements), id](Database::Connection &database)
                     {
                         delete_each(database, groups, statements, id);
                         return 0;
                     });
}

} // namespace Web
