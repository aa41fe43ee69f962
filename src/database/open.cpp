/*
 * Opens a connection and, on failure, throws again with a text made from the DSN and the engine's
 * message.
 */
#include "database/open.h"

#include "config/database.h"

#include <stdexcept>

namespace Database
{

std::unique_ptr<Norvander::Sql::Connection> open(const Norvander::Sql::Dsn &dsn)
{
    try
    {
        return std::make_unique<Norvander::Sql::Connection>(dsn);
    }
    catch (const Norvander::Sql::Timeout &error)
    {
        // Rethrown as Timeout, so that callers can still catch it apart.
        throw Norvander::Sql::Timeout(Config::Database::unopened(dsn, error.what()));
    }
    catch (const std::runtime_error &error)
    {
        throw std::runtime_error(Config::Database::unopened(dsn, error.what()));
    }
}

} // namespace Database
