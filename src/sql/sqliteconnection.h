#pragma once
#include "sql/connectionimpl.h"
#include "sql/dsn.h"

#include <chrono>
#include <string>

namespace Norvander::Sql
{

struct sqlite3;

/// A SQLite database file (host + "/" + database of the address), created when missing.
class SqliteConnection : public ConnectionImpl
{
public:
    explicit SqliteConnection(const Dsn &dsn);
    ~SqliteConnection() override;

    std::shared_ptr<ResultImpl> query(const char *text, size_t size) override;
    std::string quote(std::string_view value) override;
    std::string quoteBinary(std::string_view value) override;
    unsigned long lastInsertID() override;
    bool characterSet(const std::string &name) override;
    bool reusable() override;
    Table describe(const std::string &name) override;

protected:
    std::vector<std::string> fixStatements(const Table &live, const Table &declared, const Difference &difference,
                                           bool rebuild) override;
    std::string definition(const Column &column) const override;

private:
    sqlite3 *_db = nullptr;
    std::string _file;
    /// The file that was opened: device and inode (0 and 0 when it could not be told).
    unsigned long _device = 0, _inode = 0;
    /// Throws the error of `code`: a `Timeout` for a lock that was not free.
    [[noreturn]] void fail(int code);

    /// A statement gave up waiting for a lock: the connection serves nothing more.
    bool _abandoned = false;
    /// When the current wait for another connection's lock began.
    std::chrono::steady_clock::time_point _waiting;
};

} // namespace Norvander::Sql
