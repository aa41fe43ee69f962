#pragma once
/*
 * How long the SQL client waits for an engine, on every engine alike, so that a locked table, a locked SQLite file
 * or a server that stopped answering costs a caller seconds and never a hang: the console answers, the start ends
 * with its line and the stop ends in time.
 *
 * - Connecting: 5 seconds (PostgreSQL connect_timeout, MySQL/MariaDB MYSQL_OPT_CONNECT_TIMEOUT).
 * - Waiting for a lock another session holds: 3 seconds (PostgreSQL lock_timeout, MySQL/MariaDB
 *   innodb_lock_wait_timeout and lock_wait_timeout for table locks, SQLite's busy wait for the file's lock).
 * - A statement: 5 seconds on the server (PostgreSQL statement_timeout); the client gives up on an answer one second
 *   later (its own deadline on PostgreSQL, the read and write timeouts on MySQL/MariaDB), so a server that stopped
 *   answering is given up on as well. Such a connection is closed: its next statement fails at once.
 */
#include <stdexcept>
#include <string>

namespace Norvander::Sql
{

constexpr int connectSeconds = 5;
constexpr int lockSeconds = 3;
constexpr int statementSeconds = 5;
constexpr int answerSeconds = statementSeconds + 1;

/// The engine did not answer, or a lock was not free, within the bounds above.
class Timeout : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace Norvander::Sql
