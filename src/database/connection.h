#pragma once
/*
 * A settings-database connection for one console request, of its own or over an engine
 * connection that outlives the request. The statements run on it collect the settings
 * groups they changed; when the request's work is done and the connection goes, its
 * handler is told those groups once, so that every instance reloads them. A request that
 * ends with an exception announces nothing: its changes reach the instances with the
 * next reload of those groups.
 *
 * A connection and its statements belong to the thread that serves the request.
 */
#include "database/updateflag.h"
#include "sql/connection.h"

namespace Config
{
class Database;
}

namespace Database
{

/// Told the groups a request changed; the console's context hands them to the main loop.
class ChangeHandler
{
public:
    /// On the request's thread, from the connection's destructor; should not throw.
    virtual void onChanged(const UpdateFlag &changed) = 0;
    virtual ~ChangeHandler() = default;
};

class Connection : public Norvander::Sql::Connection
{
public:
    /// Opens the settings database and asks for UTF-8; the client's error leaves.
    Connection(const Config::Database &database, ChangeHandler *handler);
    /// A request's connection over an engine connection opened before (and kept after); its character set is what
    /// the engine connection has.
    Connection(const Norvander::Sql::Connection &engine, ChangeHandler *handler);
    /// Tells the handler the changed groups, unless none or an exception is on its way out.
    ~Connection() override;

    const UpdateFlag &changed() const { return _changed; }
    /// What a statement changed; called by `Statement::execute`.
    void change(const UpdateFlag &flag) { _changed |= flag; }

private:
    ChangeHandler *_handler;
    UpdateFlag _changed;
    /// The exceptions in flight when the connection was opened.
    int _uncaught;
};

} // namespace Database
