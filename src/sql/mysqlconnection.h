#pragma once
#include "sql/connectionimpl.h"
#include "sql/dsn.h"

#include <string>

namespace Norvander::Sql
{

struct MYSQL;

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
    bool defaultCharacterSet() override;
    bool reusable() override;
    Table describe(const std::string &name) override;

protected:
    std::vector<std::string> createStatements(const Table &table) const override;
    std::vector<std::string> fixStatements(const Table &live, const Table &declared, const Difference &difference,
                                           bool rebuild) override;
    /// MySQL cannot take schema changes back: one "alter table" does them all.
    std::vector<std::string> conversions(const Table &live) override;
    bool transactionalSchema() const override { return false; }
    std::string definition(const Column &column) const override;

private:
    std::string keyClause(const Index &key) const;
    /// The binary collation without padding that tables get; asked of the server once.
    const std::string &collation() const;
    /// Throws the last statement's error: a `Timeout` for a lock, the statement bound or a server that stopped
    /// answering.
    [[noreturn]] void fail();

    MYSQL *_mysql = nullptr;
    /// A statement's answer did not come in time: the client closed the link, which serves nothing more.
    bool _abandoned = false;
    mutable std::string _collation;
    /// The character set the connection began with.
    std::string _characterSet;
};

} // namespace Norvander::Sql
