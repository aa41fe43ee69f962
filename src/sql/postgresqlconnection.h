#pragma once
#include "sql/connectionimpl.h"
#include "sql/dsn.h"

#include <chrono>

namespace Norvander::Sql
{

struct PGconn;

/// A PostgreSQL connection over libpq; tables live in the connection's current schema.
class PostgresqlConnection : public ConnectionImpl
{
public:
    explicit PostgresqlConnection(const Dsn &dsn);
    ~PostgresqlConnection() override;

    std::shared_ptr<ResultImpl> query(const char *text, size_t size) override;
    std::string quote(std::string_view value) override;
    std::string quoteBinary(std::string_view value) override;
    unsigned long lastInsertID() override;
    bool characterSet(const std::string &name) override;
    bool defaultCharacterSet() override;
    bool reusable() override;
    Table describe(const std::string &name) override;

protected:
    std::vector<std::string> fixStatements(const Table &live, const Table &declared, const Difference &difference,
                                           bool rebuild) override;
    std::string definition(const Column &column) const override;

private:
    std::string type(const Column &column) const;
    /// Until the socket is ready for `events` (true) or the deadline passes (false).
    bool await(short events, std::chrono::steady_clock::time_point deadline);

    PGconn *_connection = nullptr;
    /// A statement's answer was given up on: the link is out of step and serves nothing more.
    bool _abandoned = false;
};

} // namespace Norvander::Sql
