#pragma once
/*
 * The handle of one request being answered: the library's HTTP connection and what an answer must know of the
 * request. Copies are further handles on the same request. A handler moves blocking work off the web thread with
 * thread() or query(), at most once per request; the work gets its own handle and answers from its worker, so it
 * must carry copies of whatever request data it needs (nothing of the handler's stack).
 */
#include "httpd/features.h"

#include <functional>
#include <string>

namespace Database
{
class Connection;
}
namespace Norvander::Httpd
{
class Connection;
class Header;
} // namespace Norvander::Httpd
namespace Norvander::JSON
{
class Value;
}

namespace Web
{

class Context;

class Connection
{
public:
    Connection(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header);
    Connection(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Features &features)
        : _connection(connection), _features(features)
    {
    }
    Connection(const Connection &) = default;
    Connection &operator=(const Connection &) = default;
    virtual ~Connection() = default;

    Norvander::Httpd::Connection *http() const { return _connection; }
    const Norvander::Httpd::Features &features() const { return _features; }
    /// Whether the request came over TLS.
    bool secure() const;

    /**
     * Runs `function` with a handle of its own on one of the bounded "httpd" workers, which owns the socket
     * (blocking writes) meanwhile. A thrown int is answered with that status and an empty body; a runtime error
     * with 500 and the info line "Error while handling request - " and its text; anything else with 500. False,
     * running nothing, when a worker already runs for this request.
     */
    bool thread(const std::function<void(Connection &)> &function);
    /**
     * As thread(), for work on the settings database, on workers of its own so that it never delays the work of
     * thread(). The work does not run when its client has gone, and is answered 503 with a text without running
     * when it waited longer than the database's lock bound for a worker or when the server stops; a database that
     * did not answer within its bounds (`Norvander::Sql::Timeout`) is answered 503 with a text as well.
     */
    bool database(const std::function<void(Connection &)> &function);
    /**
     * Runs `function` on a worker with a settings-database connection for the request: a result other than 0 is
     * answered {"id": result}, 0 an empty 200; errors as by thread(). The database connection (one the workers
     * keep) is given back after the answer, and then announces the settings groups its statements changed (unless
     * the function threw).
     */
    bool query(Context *context, const std::function<int(Database::Connection &)> &function);

    /// 200 with the "session" cookie of a new login, valid until `expire` (seconds since the epoch).
    void login(const std::string &id, const char *samesite, long expire);
    /// 303 to "/" with the "session" cookie expired; `id` takes no part in the answer.
    void logout(const std::string &id);
    /// 303 to `location`.
    void redirect(const char *location);

    /// 200, "application/json", the value's text.
    void response(const Norvander::JSON::Value &value);
    /// The status with an empty body; the connection stays for the next request when keep-alive allows.
    void response(int status);
    /// The status with `text` as body; the connection closes.
    void close(int status, const char *text);

private:
    /// thread() and database(): `blocking` for the database's workers.
    bool run(const std::function<void(Connection &)> &function, bool blocking);
    /// The status line, the common headers and an empty body's length.
    void head(int status);

    Norvander::Httpd::Connection *_connection;
    Norvander::Httpd::Features _features;
};

} // namespace Web
