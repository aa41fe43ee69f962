/*
 * Settles where the settings database is and, for SQLite, refuses a bad path at construction
 * instead of at first use.
 */
#include "config/database.h"

#include "config/directory.h"
#include "config/proxy.h"
#include "config/realpath.h"
#include "sql/redact.h"

#include <stdexcept>

namespace Config
{

namespace
{

std::string address(const Proxy &proxy)
{
    return proxy.get("database-address", proxy.get("database", Database::fallback));
}

} // namespace

// Just a reference to the identifier is kept, so it must outlive this object.
Database::Database(const Proxy &proxy, const Identifier &identifier)
    : _dsn(address(proxy)), _identifier(identifier), _ttl(proxy.integer("database-ttl", "600")),
      _user(proxy.get("user")), _validate(proxy.boolean("database-validate", "yes"))
{
    // A period of 0 or -5 becomes 1 second.
    if (_ttl < 1) _ttl = 1;
    if (_dsn.engine() != "sqlite") return;
    // Setting either option, even to the default path, skips making the directory and goes to the
    // check below.
    if (!proxy.contains("database-address") && !proxy.contains("database"))
    {
        defaultDirectory("/var/lib/kestrom", _user);
        return;
    }
    try
    {
        RealPath check(_dsn.file());
    }
    catch (const std::runtime_error &error)
    {
        // The bare path error is reworded to say which database it concerns.
        throw std::runtime_error(unopened(_dsn, error.what()));
    }
}

std::string Database::unopened(const Norvander::Sql::Dsn &dsn, const std::string &reason)
{
    // the engines leave the password out already; a client library that did not would still not show it here
    return "The settings database (" + dsn.whereabouts() +
           ") cannot be opened: " + Norvander::Sql::redact(reason, dsn.password());
}

} // namespace Config
