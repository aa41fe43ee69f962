#include "database/connection.h"

#include "config/database.h"

#include <exception>

namespace Database
{

Connection::Connection(const Config::Database &database, ChangeHandler *handler)
    : Norvander::Sql::Connection(database.dsn()), _handler(handler), _uncaught(std::uncaught_exceptions())
{
    // without it, texts beyond the server's default character set would be mangled
    characterSet("utf-8");
}

Connection::Connection(const Norvander::Sql::Connection &engine, ChangeHandler *handler)
    : Norvander::Sql::Connection(engine, Share{}), _handler(handler), _uncaught(std::uncaught_exceptions())
{
}

Connection::~Connection()
{
    // more exceptions in flight than at the start: this request is being unwound
    if (_changed == 0 || std::uncaught_exceptions() > _uncaught || _handler == nullptr) return;
    try
    {
        _handler->onChanged(_changed);
    }
    catch (...)
    {
        // the next reload of those groups brings the change all the same
    }
}

} // namespace Database
