/*
 * Chooses an engine implementation from the address and forwards the public calls to it, so
 * callers stay independent of the engine. The implementation sits behind a shared pointer, which
 * lets several handles use one engine connection.
 */
#include "sql/connection.h"
#include "sql/connectionimpl.h"
#include "sql/mysqlconnection.h"
#include "sql/postgresqlconnection.h"
#include "sql/sqliteconnection.h"

#include <stdexcept>

namespace Norvander::Sql
{

Connection::Connection(const Dsn &dsn) : _engine(dsn.engine())
{
    // The name has to match exactly. An unknown one throws here, so a constructed handle has an
    // implementation to forward to.
    if (_engine == "mysql")
        _impl = std::make_unique<MysqlConnection>(dsn);
    else if (_engine == "postgresql")
        _impl = std::make_unique<PostgresqlConnection>(dsn);
    else if (_engine == "sqlite")
        _impl = std::make_unique<SqliteConnection>(dsn);
    else
        throw std::runtime_error("database engine not supported: " + _engine);
}

// Copies only the pointer: session state such as the character set or the last insert id is common
// to both handles.
Connection::Connection(const Connection &other, Share) : _engine(other._engine), _impl(other._impl) {}

Connection::~Connection() = default;

bool Connection::characterSet(const std::string &name)
{
    return _impl->characterSet(name);
}

bool Connection::defaultCharacterSet()
{
    return _impl->defaultCharacterSet();
}

bool Connection::reusable()
{
    return _impl->reusable();
}

unsigned long Connection::lastInsertID()
{
    return _impl->lastInsertID();
}

bool Connection::check(const Table &table)
{
    return _impl->check(table);
}

Result Connection::create(const Table &table)
{
    return _impl->create(table);
}

Result Connection::fix(const Table &table, bool rebuild)
{
    return _impl->fix(table, rebuild);
}

Result Connection::drop(const Table &table)
{
    return _impl->drop(table);
}

} // namespace Norvander::Sql
