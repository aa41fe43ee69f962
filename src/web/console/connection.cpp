/*
 * Writes the console's answers and moves handler work onto the server's threads. thread() and
 * database() both go through run(), which rebuilds a Connection inside the job and turns what the
 * function throws into a status; database() first checks whether the job is still worth doing, and
 * query() adds a WriteDatabase and an answer with the id. The cookie and redirect answers start
 * with head() and must then end the header block, flush and finalize, in that order.
 */
#include "web/console/connection.h"

#include "config/file.h"
#include "database/connection.h"
#include "foundation/json/value.h"
#include "global/log.h"
#include "httpd/connection.h"
#include "httpd/header.h"
#include "httpd/server.h"
#include "httpd/workers.h"
#include "sql/timeout.h"
#include "web/console/context.h"
#include "web/console/cookieoptions.h"
#include "web/console/keptdatabase.h"
#include "web/form/fields.h"

#include <chrono>
#include <ctime>
#include <stdexcept>

namespace Web
{

Connection::Connection(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header)
    : _connection(connection), _features(header)
{
}

bool Connection::secure() const
{
    return _connection->secure();
}

namespace
{

// Gives the log and the client the same reason, both for a job turned away before it ran and for a
// lock timeout during it.
void unanswered(Connection &connection, const std::string &why)
{
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::info) << "Settings database request refused - " << why;
    connection.close(503, ("The settings database is not available: " + why).c_str());
}

} // namespace

bool Connection::thread(const std::function<void(Connection &)> &function)
{
    return run(function, false);
}

bool Connection::database(const std::function<void(Connection &)> &function)
{
    // Taken before the job is queued, so that the difference computed in the worker is the time
    // spent waiting for one.
    const auto posted = std::chrono::steady_clock::now();
    return run(
        [function, posted](Connection &connection)
        {
            // Given up on by its client: a change it asked for is not made behind its back.
            if (connection.http()->hungUp()) return connection.close(503, "");
            if (connection.http()->server()->blocking().stopping()) return unanswered(connection, "the server stops");
            // The comparison is strict: if lockSeconds were 5, a job that waited exactly 5 s would
            // still run and one that waited 5.1 s would not.
            if (std::chrono::steady_clock::now() - posted > std::chrono::seconds(Norvander::Sql::lockSeconds))
                return unanswered(connection, "every worker waits for it");
            try
            {
                // Only a Timeout is answered here; whatever else the function throws passes on to
                // the handlers in run().
                function(connection);
            }
            catch (const Norvander::Sql::Timeout &error)
            {
                unanswered(connection, error.what());
            }
        },
        true);
}

bool Connection::run(const std::function<void(Connection &)> &function, bool blocking)
{
    // The job captures copies of these two and not this object, so it does not depend on this
    // Connection still existing when it runs. The http connection is not owned and must outlive
    // the job.
    Norvander::Httpd::Connection *http = _connection;
    const Norvander::Httpd::Features features = _features;
    return _connection->thread(
        [http, features, function]
        {
            Connection connection(http, features);
            try
            {
                function(connection);
            }
            catch (int status)
            {
                // A thrown integer is the HTTP status itself: throw 404 is answered with 404.
                connection.response(status);
            }
            catch (const Refused &refused)
            {
                connection.close(400, refused.text.c_str());
            }
            catch (const std::runtime_error &error)
            {
                // The error text goes to the log only; the client sees a bare 500.
                Norvander::Logging::Proxy(Global::log, Norvander::Logging::info)
                    << "Error while handling request - " << error.what();
                connection.response(500);
            }
            catch (...)
            {
                connection.response(500);
            }
        },
        blocking);
}

bool Connection::query(Context *context, const std::function<int(Database::Connection &)> &function)
{
    return database(
        [context, function](Connection &connection)
        {
            // Closed after the answer: its announcement of the changed groups must not come before the client has
            // been told, and goes out only when the function returned normally.
            WriteDatabase database(context);
            // A throw here skips both answers and destroys the WriteDatabase before run() or
            // database() answers the failure.
            const int id = function(database);
            if (id == 0) return connection.response(200);
            // An id of 17 is answered as {"id": 17}.
            Norvander::JSON::Value answer(fjson_type_object);
            answer.set("id", Norvander::JSON::Value(id));
            connection.response(answer);
        });
}

// Leaves the header block open so that callers can add headers; they must write the blank line
// themselves.
void Connection::head(int status)
{
    _connection->result(_features, status);
    _connection->headers(_features);
    _connection->header("content-length", "0");
}

void Connection::login(const std::string &id, const char *samesite, long expire)
{
    head(200);
    // Seconds since the epoch, converted in UTC because the format ends in a literal GMT: 0 gives
    // Thu, 01 Jan 1970 00:00:00 GMT.
    const time_t when = static_cast<time_t>(expire);
    struct tm parts;
    char expires[64];
    gmtime_r(&when, &parts);
    strftime(expires, sizeof expires, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    CookieOptions options;
    options.add("Expires", expires).add("SameSite", samesite);
    // the session id is the whole login: no script of a page may read it, and over TLS it never goes out plain
    options.add("HttpOnly");
    if (secure()) options.add("Secure");
    _connection->cookie("session", 7, id.data(), id.size(), options.text().data(), options.text().size());
    _connection->buffer("\r\n", 2);
    _connection->flush();
    _connection->finalize(_features);
}

void Connection::logout(const std::string &)
{
    head(303);
    _connection->header("location", "/");
    CookieOptions options;
    // A date in the past makes the browser drop its session cookie.
    options.add("Expires", "Thu, 01 Jan 1970 00:00:00 GMT").add("HttpOnly");
    if (secure()) options.add("Secure");
    _connection->cookie("session", 7, "0", 1, options.text().data(), options.text().size());
    _connection->buffer("\r\n", 2);
    _connection->flush();
    _connection->finalize(_features);
}

// With 303 the browser fetches the location by GET, even after a POST.
void Connection::redirect(const char *location)
{
    head(303);
    _connection->header("location", location);
    _connection->buffer("\r\n", 2);
    _connection->flush();
    _connection->finalize(_features);
}

void Connection::response(const Norvander::JSON::Value &value)
{
    _connection->response(_features, value);
}

void Connection::response(int status)
{
    _connection->response(_features, status);
}

void Connection::close(int status, const char *text)
{
    _connection->close(_features, status, text);
}

} // namespace Web
