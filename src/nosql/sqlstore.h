#pragma once
#include "nosql/store.h"

#include "sql/dsn.h"

#include <sys/types.h>

#include <memory>
#include <string>

namespace Norvander::Sql
{
class Connection;
}

namespace Norvander::NoSql::Detail
{

/**
 * Entries as rows of one table, which the store makes when it is missing: the
 * SHA-256 of the key in hexadecimal (the primary key), the key, the expiry and the
 * value, both of them as bytes. An SQLite file the store opens belongs to uid and gid.
 */
class SqlStore : public Store
{
public:
    SqlStore(Sql::Dsn dsn, std::string table, uid_t uid, gid_t gid);
    ~SqlStore() override;

    void open() override;
    std::optional<std::string> get(const std::string &key, int64_t now) override;
    void set(const std::string &key, std::string_view value, int64_t expiry) override;
    bool remove(const std::string &key) override;
    void purge(int64_t now) override;

private:
    Sql::Dsn _dsn;
    std::string _table;
    uid_t _uid;
    gid_t _gid;
    std::unique_ptr<Sql::Connection> _connection;
};

} // namespace Norvander::NoSql::Detail
