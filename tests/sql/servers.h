#pragma once
/*
 * The private database servers of the SQL tests: one PostgreSQL cluster and one
 * MariaDB server, started once per test binary by the scripts in tests/fixtures on
 * loopback, and stopped by pid when the binary ends (the scripts' watchers also stop
 * them when the binary dies).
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
};

/// The servers, started before the first test.
const Server &postgresql();
const Server &mariadb();

/// A fresh directory for SQLite files of this binary, removed at its end.
const std::string &scratch();

} // namespace SqlTest
