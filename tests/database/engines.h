#pragma once
// The database engines the settings tests run on, as test parameters.
#include "sql/servers.h"

#include <ostream>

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

} // namespace DatabaseTest
