#pragma once
// The database engines the settings tests run on, as test parameters.
#include "sql/servers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace DatabaseTest
{

struct Engine
{
    const char *name;
    /// Null for SQLite, which needs no server.
    const SqlTest::Server *(*server)();
};

inline void PrintTo(const Engine &engine, std::ostream *out)
{
    *out << engine.name;
}

inline const Engine sqlite = {"sqlite", [] { return static_cast<const SqlTest::Server *>(nullptr); }};
inline const Engine postgresql = {"postgresql", [] { return &SqlTest::postgresql(); }};
inline const Engine mariadb = {"mysql", [] { return &SqlTest::mariadb(); }};

/**
 * The address of the engine's test database: the server's, or a SQLite file in the
 * scratch directory named `prefix` and the running test. Empty, with the reason in
 * `error`, when the engine's server did not start.
 */
inline std::string address(const Engine &engine, const std::string &prefix, std::string &error)
{
    if (const auto *server = engine.server())
    {
        error = server->error;
        return server->error.empty() ? server->address : std::string();
    }
    std::string file = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (auto &c : file)
        if (c == '/') c = '_';
    return "sqlite://" + SqlTest::scratch() + "/" + prefix + file + ".sqlite";
}

} // namespace DatabaseTest
