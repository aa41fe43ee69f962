#pragma once
/*
 * The private database servers of the SQL tests and benchmarks: one PostgreSQL
 * cluster and one MariaDB server, started by the scripts in tests/fixtures on
 * loopback in a temporary directory, and stopped by pid (the scripts' watchers also
 * stop them when the process that started them dies).
 */
#include <string>

namespace SqlTest
{

struct Server
{
    /// The address of the server's test database, with its password.
    std::string address;
    /// Why the server could not be started; empty when it runs.
    std::string error;
    std::string password;
    /// The fixture's directory: "server.pid" there holds the server's pid.
    std::string dir;
};

/// Starts both servers at once and makes the SQLite scratch directory.
void start();
/// Stops both servers and removes every file they and the tests made.
void stop();

const Server &postgresql();
const Server &mariadb();
/// A directory for SQLite files, removed by stop().
const std::string &scratch();

} // namespace SqlTest
