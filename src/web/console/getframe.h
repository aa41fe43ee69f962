#pragma once
/*
 * The frame of the console's settings views. A view runs on an "httpd" worker over a
 * settings-database connection that the workers keep (`keptdatabase.h`), in the server's
 * default character set, so the web thread never waits for the database; its work carries copies of all it needs, since
 * it runs after the handler returned. The answer is the view's JSON; a missing row is 404, and whatever fails (the
 * database unreachable, a statement, a conversion) 500, each with an empty body and nothing logged.
 */
#include "foundation/json/value.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <functional>

namespace Norvander::Httpd
{
class Header;
class Variables;
} // namespace Norvander::Httpd
namespace Norvander::Sql
{
class Connection;
}

namespace Web
{

class Connection;
class Context;

/// The decoded variables after the first "?" of the request's target.
Norvander::Httpd::Variables variables(const Norvander::Httpd::Header &header);

/// Runs `view` on a worker over a kept connection to the settings database and answers its JSON; a thrown int
/// is answered as that status, any other failure as 500.
void handle_get_view(Context *context, Connection &connection,
                     std::function<Norvander::JSON::Value(Norvander::Sql::Connection &)> view);

/// The rows of the statement with its one placeholder filled by `value`.
Norvander::Sql::Rows select(Norvander::Sql::Connection &database, Norvander::Sql::Constant statement, int value);

/// All rows of the statement, as a `View` of them.
template <typename View>
void handle_get_rows(Context *context, Connection &connection, Norvander::Sql::Constant statement)
{
    handle_get_view(context, connection,
                    [statement](Norvander::Sql::Connection &database) -> Norvander::JSON::Value
                    { return View(Norvander::Sql::Rows(&database, statement.text())); });
}

/// The rows of the statement with its one placeholder filled by `value`.
template <typename View>
void handle_get_rows(Context *context, Connection &connection, Norvander::Sql::Constant statement, int value)
{
    handle_get_view(context, connection,
                    [statement, value](Norvander::Sql::Connection &database) -> Norvander::JSON::Value
                    { return View(select(database, statement, value)); });
}

/// The first row of the statement with its placeholder filled by `value`, as a `View` of it; 404 without one.
template <typename View>
void handle_get_row(Context *context, Connection &connection, Norvander::Sql::Constant statement, int value)
{
    handle_get_view(context, connection,
                    [statement, value](Norvander::Sql::Connection &database) -> Norvander::JSON::Value
                    {
                        auto rows = select(database, statement, value);
                        if (rows.empty()) throw 404;
                        return View(*rows.begin());
                    });
}

} // namespace Web
