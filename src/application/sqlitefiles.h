#pragma once
#include <string>

namespace Norvander::Sql
{
class Dsn;
}

namespace Database
{

/// The files of an SQLite settings database: the database itself and its rollback journal.
class SqliteFiles
{
public:
    /// Throws std::runtime_error "not a sqlite database" for an address of another engine.
    explicit SqliteFiles(const Norvander::Sql::Dsn &dsn);
    virtual ~SqliteFiles() = default;

    const std::string &database() const { return _database; }
    /// The database file name followed by "-journal".
    const std::string &journal() const { return _journal; }

private:
    std::string _database;
    std::string _journal;
};

} // namespace Database
