#pragma once
/*
 * The SQL client: blocking connections to MySQL/MariaDB, PostgreSQL and SQLite, with
 * statements filled through placeholders, buffered result rows and the schema
 * operations that compare, create, repair and drop declared tables.
 *
 * A `Connection` owns its engine connection, together with the handles made from it by
 * `Share`; `Rows` and the `Row`s taken from them share their result, which is wholly in
 * memory, so another statement may run on the connection while rows are read. A connection and everything made from it
 * is used by one thread at a time (any thread). The client libraries are opened at run time; a host without one only
 * fails when a connection to that engine is asked for.
 *
 * Values reach SQL only through "?" (quoted text) and "#" (quoted bytes) placeholders.
 * Users must not build statement texts from outside data, and must not try to pass it
 * to the raw placeholders: "!" takes only identifiers or texts written in the program
 * (`Constant`), "&" only file names written in the program (see statement.h).
 * Passwords of addresses never appear in error texts; show addresses with `Dsn::safe()`.
 *
 * The SQL client: `Dsn` addresses, blocking `Connection`s to MySQL/MariaDB, PostgreSQL and SQLite, `Statement`s
 * filled through quoting placeholders (integers within 32 bits, 64-bit values such as times as `BigInteger`),
 * buffered `Rows`/`Row`/`Cell`, and the `Table` declarations (32- and 64-bit integers told apart) that each engine
 * checks, creates (on MySQL in utf8mb4 with the binary collation that does not pad, so keys compare byte for
 * byte, trailing blanks included), repairs (`fix`,
 * keeping rows) and drops; SQLite without memory statistics (their mutex serialised every allocation of every
 * connection), a connection waiting for another's lock in steps of a millisecond; every wait for an engine bounded
 * (sql/timeout.h), a `Timeout` when the bound passed.
 *
 * It links: `dynamic` (libmariadb or libmysqlclient, libpq, libsqlite3 opened at run time).
 */
#include "sql/dsn.h"
#include "sql/result.h"
#include "sql/table.h"
#include "sql/timeout.h"

#include <memory>
#include <string>

namespace Norvander::Sql
{

class ConnectionImpl;

class Connection
{
public:
    /// Opens the connection at once. Throws std::runtime_error "database engine not
    /// supported: <engine>", the engine library's absence, or the engine's text on a
    /// failed connect.
    explicit Connection(const Dsn &dsn);
    /// Another handle on `other`'s engine connection, which stays open while either lives. Each handle is used by
    /// the thread that holds the connection.
    struct Share
    {
    };
    Connection(const Connection &other, Share);
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    virtual ~Connection();

    const std::string &engine() const { return _engine; }
    ConnectionImpl &impl() const { return *_impl; }

    /// Selects a character set by name; false when the engine refuses it. Until then
    /// the connection uses the server's default.
    bool characterSet(const std::string &name);
    /// Goes back to the character set the connection had when it was opened (the server's default).
    bool defaultCharacterSet();
    /// Whether the connection can serve further work as if freshly opened: the engine still holds it (as far as
    /// can be told without a round trip), no transaction is open, and a file database is still the file its address
    /// names.
    bool reusable();
    /// The id of the row inserted last on this connection.
    unsigned long lastInsertID();

    bool check(const Table &table);
    Result create(const Table &table);
    /// With `rebuild`, SQLite rebuilds a table whose columns differ; the other engines
    /// alter in place anyway.
    Result fix(const Table &table, bool rebuild);
    Result drop(const Table &table);

private:
    std::string _engine;
    std::shared_ptr<ConnectionImpl> _impl;
};

} // namespace Norvander::Sql
