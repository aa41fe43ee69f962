#include "dynamic/sql.h"

#include "dynamic/libraries.h"

#include <stdexcept>

namespace Norvander::Sql
{

// The SQL clients stay mapped until the process ends. They and the libraries they pull in keep thread-local
// blocks of their own; unmapping them while the process exits leaves stale blocks in the threads' tables to
// whatever walks the threads then (a leak checker at exit faulted on them).

MysqlLibrary::MysqlLibrary() : Dynamic::Library(Dynamic::Versions::mysql, Dynamic::Resident{})
{
    if (!valid()) return;
    Dynamic::Function<int(int, char **, char **)> init(*this, "mysql_server_init");
    init(0, nullptr, nullptr);
}

MysqlLibrary::~MysqlLibrary()
{
    if (!valid()) return;
    // A client without it is left as it is: a destructor must not throw.
    try
    {
        Dynamic::OptionalFunction<void()> end(*this, "mysql_server_end");
        if (end.valid()) end();
    }
    catch (...)
    {
    }
}

const Dynamic::Library &library()
{
    static const MysqlLibrary object;
    return object;
}

const MysqlLibrary &mysql()
{
    static const MysqlLibrary object;
    return object;
}

bool mysql_available()
{
    return library().valid();
}

bool mysql_probe(const char *name)
{
    try
    {
        Dynamic::Function<void()> probe(library(), name);
        return true;
    }
    catch (const std::runtime_error &)
    {
        return false;
    }
}

const Dynamic::Library &Sqlite::library()
{
    static const Dynamic::Library object(Dynamic::Versions::sqlite, Dynamic::Resident{});
    return object;
}

bool sqlite_valid()
{
    return Sqlite::library().valid();
}

const Dynamic::Library &Postgresql::library()
{
    static const Dynamic::Library object(Dynamic::Versions::postgresql, Dynamic::Resident{});
    return object;
}

bool postgresql_valid()
{
    return Postgresql::library().valid();
}

} // namespace Norvander::Sql
