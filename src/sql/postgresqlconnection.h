#pragma once
#include "sql/connectionimpl.h"
#include "sql/dsn.h"

struct pg_conn;

namespace Norvander::Sql
{

/// Whether libpq could be opened.
bool postgresql_valid();

/// A PostgreSQL connection over libpq; tables live in the connection's current schema.
class PostgresqlConnection : public ConnectionImpl
{
public:
    explicit PostgresqlConnection(const Dsn &dsn);
    ~PostgresqlConnection() override;

    std::shared_ptr<ResultImpl> query(const char *text, size_t size) override;
    std::string quote(std::string_view value) override;
    std::string quoteBinary(std::string_view value) override;
    std::string quoteIdentifier(std::string_view name) const override;
    unsigned long lastInsertID() override;
    bool characterSet(const std::string &name) override;
    Result fix(const Table &table, bool rebuild) override;
    Table describe(const std::string &name) override;

protected:
    std::vector<std::string> createStatements(const Table &table) override;

private:
    std::string type(const Column &column) const;
    std::string definition(const Column &column) const;
    std::string keyStatement(const std::string &table, const Index &key) const;

    pg_conn *_connection = nullptr;
};

} // namespace Norvander::Sql
