#pragma once
#include "sql/connectionimpl.h"
#include "sql/dsn.h"

struct sqlite3;

namespace Norvander::Sql
{

/// Whether libsqlite3 could be opened.
bool sqlite_valid();

/// A SQLite database file (host + "/" + database of the address), created when missing.
class SqliteConnection : public ConnectionImpl
{
public:
    explicit SqliteConnection(const Dsn &dsn);
    ~SqliteConnection() override;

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
    std::string definition(const Column &column) const;
    std::string keyStatement(const std::string &table, const Index &key) const;

    sqlite3 *_db = nullptr;
};

} // namespace Norvander::Sql
