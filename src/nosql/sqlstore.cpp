/*
 * Keeps entries as rows of one SQL table, with the statements chosen by the engine behind the
 * connection. Rows are found by the SHA-256 of the key, while the key itself is stored next to the
 * value and compared on reading. Opening makes the connection and creates the table and its expiry
 * index where they are missing, so it has to precede the other operations.
 */
#include "nosql/sqlstore.h"

#include "nosql/core.h"

#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <unistd.h>

#include <stdexcept>

namespace Norvander::NoSql::Detail
{

namespace
{

// Turns a false result into an exception, so that a failed write does not pass for a completed
// one.
void run(Sql::Statement &statement)
{
    if (!statement.execute()) throw std::runtime_error("the statement failed");
}

} // namespace

SqlStore::SqlStore(Sql::Dsn dsn, std::string table, uid_t uid, gid_t gid)
    : _dsn(std::move(dsn)), _table(std::move(table)), _uid(uid), _gid(gid)
{
}

SqlStore::~SqlStore() = default;

void SqlStore::open()
{
    _connection = std::make_unique<Sql::Connection>(_dsn);
    const std::string &engine = _connection->engine();
    // The hash gives the primary key a fixed width however long the key is. The final variant uses
    // longblob, as a MySQL blob ends at 64 KB, and declares the expiry index within the table.
    const char *create;
    if (engine == "sqlite")
        create = "create table if not exists ! (hash char(64) not null primary key, name blob not null, "
                 "expire integer not null, value blob not null)";
    else if (engine == "postgresql")
        create = "create table if not exists ! (hash char(64) not null primary key, name bytea not null, "
                 "expire bigint not null, value bytea not null)";
    else
        create = "create table if not exists ! (hash char(64) not null primary key, name blob not null, "
                 "expire bigint not null, value longblob not null, key (expire))";
    Sql::Statement table(_connection.get(), create);
    table << _table;
    run(table);
    // MySQL got its index with the table above and has no "if not exists" for creating one.
    if (engine != "mysql")
    {
        Sql::Statement index(_connection.get(), "create index if not exists ! on ! (expire)");
        index << _table + "_expire" << _table;
        run(index);
    }
    // Done last, when creating the table has made sure the database file exists. An id of -1 tells
    // chown to leave that part alone, so either can be set without the other.
    if (engine == "sqlite" && (_uid != static_cast<uid_t>(-1) || _gid != static_cast<gid_t>(-1)))
    {
        if (chown(_dsn.file().c_str(), _uid, _gid) != 0)
            throw std::runtime_error("cannot change the owner of " + _dsn.file());
    }
}

std::optional<std::string> SqlStore::get(const std::string &key, int64_t now)
{
    Sql::Statement select(_connection.get(), "select name, expire, value from ! where hash = ?");
    select << _table << sha256(key);
    Sql::Rows rows(select);
    for (const Sql::Row &row : rows)
    {
        // Guards against two keys with the same hash: the row of another key counts as not found.
        if (row[0].str() != key) return std::nullopt;
        long expiry = row[1];
        // An expiry of 0 never expires. An expired row is reported as absent but left in place for
        // purge().
        if (expiry > 0 && expiry <= now) return std::nullopt;
        return row[2].str();
    }
    return std::nullopt;
}

void SqlStore::set(const std::string &key, std::string_view value, int64_t expiry)
{
    const std::string &engine = _connection->engine();
    // All three variants overwrite the row that has the same hash, and they take their fills in
    // the same order, so one line of fills serves them all.
    const char *text;
    if (engine == "sqlite")
        text = "insert or replace into ! (hash, name, expire, value) values (?, #, ?, #)";
    else if (engine == "postgresql")
        text = "insert into ! (hash, name, expire, value) values (?, #, ?, #) on conflict (hash) do update "
               "set name = excluded.name, expire = excluded.expire, value = excluded.value";
    else
        text = "replace into ! (hash, name, expire, value) values (?, #, ?, #)";
    Sql::Statement statement(_connection.get(), text);
    // the expiry as quoted text, so that it is not held to the 32-bit integer fills
    statement << _table << sha256(key) << key << std::to_string(expiry) << std::string(value);
    run(statement);
}

bool SqlStore::remove(const std::string &key)
{
    std::string hash = sha256(key);
    Sql::Statement select(_connection.get(), "select name from ! where hash = ?");
    select << _table << hash;
    // The delete is not asked how many rows it hit; the lookup beforehand supplies the answer. It
    // goes by the hash alone and pays no heed to the expiry, so an expired row not yet purged
    // still counts as removed.
    if (Sql::Rows(select).empty()) return false;
    Sql::Statement remove(_connection.get(), "delete from ! where hash = ?");
    remove << _table << hash;
    run(remove);
    return true;
}

void SqlStore::purge(int64_t now)
{
    // The bounds agree with get(): at 100, rows expiring at 1 to 100 go, while those with 0 or 101
    // stay.
    Sql::Statement statement(_connection.get(), "delete from ! where expire > 0 and expire <= ?");
    statement << _table << std::to_string(now);
    run(statement);
}

} // namespace Norvander::NoSql::Detail
