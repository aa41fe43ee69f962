/*
 * Runs the console's read-only views as work on a worker and turns their outcome into an answer.
 * handle_get_view opens the kept database, lets the view build its JSON and answers once the
 * database object has gone out of scope; select() serves views whose statement takes one number.
 * `context` is captured as a bare pointer, so it has to outlive the work.
 */
#include "web/console/getframe.h"

#include "config/database.h"
#include "config/file.h"
#include "httpd/header.h"
#include "httpd/variables.h"
#include "sql/connection.h"
#include "web/console/connection.h"
#include "web/console/context.h"
#include "web/console/keptdatabase.h"
#include "web/form/fields.h"

namespace Web
{

Norvander::Httpd::Variables variables(const Norvander::Httpd::Header &header)
{
    auto text = header.resource().variables();
    return Norvander::Httpd::Variables(text.data, text.size);
}

Norvander::Sql::Rows select(Norvander::Sql::Connection &database, Norvander::Sql::Constant statement, int value)
{
    Norvander::Sql::Statement filled(&database, statement.text());
    filled << value;
    return Norvander::Sql::Rows(filled);
}

void handle_get_view(Context *context, Connection &connection,
                     std::function<Norvander::JSON::Value(Norvander::Sql::Connection &)> view)
{
    connection.database(
        [context, view = std::move(view)](Connection &connection)
        {
            Norvander::JSON::Value answer;
            // Opening the database lies inside the try as well, so a failure to connect is
            // answered like a failing view.
            try
            {
                // in the server's default character set: the rows are read as the database holds them
                KeptDatabase database(context, false);
                answer = view(database.sql());
            }
            catch (int status)
            {
                // Views choose their own status by throwing an int, as handle_get_row does with
                // 404 when there is no row.
                return connection.close(status, "");
            }
            catch (const Norvander::Sql::Timeout &)
            {
                // These two are passed on to whoever runs the work, with no answer sent from here.
                // Their handlers must stay ahead of the catch-all, which would otherwise turn them
                // into a 500.
                throw;
            }
            catch (const Refused &)
            {
                throw;
            }
            catch (...)
            {
                // the caller learns no more than that it failed; the next request tries afresh
                return connection.close(500, "");
            }
            // Stands outside the try, so an exception while answering is not followed by a second
            // answer from the handlers above.
            connection.response(answer);
        });
}

} // namespace Web
