/*
 * Turns an sqlite address into two path strings, touching neither file: "a.db" gives
 * "a.db-journal".
 */
#include "application/sqlitefiles.h"

#include "sql/dsn.h"

#include <stdexcept>

namespace Database
{

SqliteFiles::SqliteFiles(const Norvander::Sql::Dsn &dsn)
{
    if (dsn.engine() != "sqlite") throw std::runtime_error("not a sqlite database");
    _database = dsn.file();
    _journal = _database + "-journal";
}

} // namespace Database
