#pragma once
#include "sql/connectionimpl.h"
#include "sql/dsn.h"

#include "dynamic/library.h"

struct st_mysql;

namespace Norvander::Sql
{

/**
 * The MySQL or MariaDB client library: the first of the candidate names that opens.
 * Its global initialisation runs right after the open and its clean-up at destruction.
 */
class MysqlLibrary : public Dynamic::Library
{
public:
    MysqlLibrary();
    ~MysqlLibrary() override;

    /// The MariaDB client (it has mysql_optionsv), rather than MySQL's own.
    bool mariadb() const { return _mariadb; }
    /// MySQL's own client with its non-blocking connect.
    bool nonblocking() const { return _nonblocking; }

private:
    bool _mariadb = false;
    bool _nonblocking = false;
};

/// A library object of its own, for users that ask about the library.
MysqlLibrary &mysql();
/// Whether the MySQL or MariaDB client library could be opened.
bool mysql_available();

/// A MySQL or MariaDB connection; "localhost" (or no host) is the server's default socket.
class MysqlConnection : public ConnectionImpl
{
public:
    explicit MysqlConnection(const Dsn &dsn);
    ~MysqlConnection() override;

    std::shared_ptr<ResultImpl> query(const char *text, size_t size) override;
    std::string quote(std::string_view value) override;
    std::string quoteBinary(std::string_view value) override;
    std::string quoteIdentifier(std::string_view name) const override;
    unsigned long lastInsertID() override;
    bool characterSet(const std::string &name) override;
    Table describe(const std::string &name) override;

protected:
    std::vector<std::string> createStatements(const Table &table) const override;
    std::vector<std::string> fixStatements(const Table &live, const Table &declared, const Difference &difference,
                                           bool rebuild) override;
    /// MySQL cannot take schema changes back: one "alter table" does them all.
    bool transactionalSchema() const override { return false; }
    std::string definition(const Column &column) const override;

private:
    std::string keyClause(const Index &key) const;

    st_mysql *_mysql = nullptr;
};

} // namespace Norvander::Sql
