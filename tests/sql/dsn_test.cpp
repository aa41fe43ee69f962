/*
 * Checks how a database address is split into its parts and which texts may be shown to people. A
 * table drives the first test: one address per row, with the expected result of each accessor
 * beside it. The second test feeds in broken addresses, which must be refused with an error that
 * does not repeat the password.
 */
#include "sql/dsn.h"

#include <gtest/gtest.h>

using Norvander::Sql::Dsn;

namespace
{

struct DsnCase
{
    const char *what;
    const char *address;
    const char *engine, *host;
    unsigned port;
    const char *database, *user, *password, *safe, *whereabouts;
};

// The expected port stays 0 when the address names none, while whereabouts fills in the engine's
// usual one, so 0 shows as 5432 or 3306. In "u:p@ss:w/rd@host:1" the last "@" ends the user-info
// and the first ":" ends the user. A SQLite path is not searched for user-info, so its "@"
// survives.
const DsnCase cases[] = {
    {"full address", "mysql://user:pw@db.example:3307/settings", "mysql", "db.example", 3307, "settings", "user", "pw",
     "mysql://user@db.example:3307/settings", "MySQL/MariaDB at db.example:3307"},
    {"no port, no password", "postgresql://user@localhost/kestrom", "postgresql", "localhost", 0, "kestrom", "user", "",
     "postgresql://user@localhost/kestrom", "PostgreSQL at localhost:5432"},
    {"no user-info", "mysql://localhost/kestrom", "mysql", "localhost", 0, "kestrom", "", "",
     "mysql://localhost/kestrom", "MySQL/MariaDB at localhost:3306"},
    {"password with @, : and /", "mysql://u:p@ss:w/rd@host:1/db", "mysql", "host", 1, "db", "u", "p@ss:w/rd",
     "mysql://u@host:1/db", "MySQL/MariaDB at host:1"},
    {"IPv6 host with port", "postgresql://u:x@[::1]:5432/db", "postgresql", "::1", 5432, "db", "u", "x",
     "postgresql://u@[::1]:5432/db", "PostgreSQL at [::1]:5432"},
    {"sqlite absolute file", "sqlite:///var/lib/kestrom/db.sqlite", "sqlite", "", 0, "var/lib/kestrom/db.sqlite", "",
     "", "sqlite:///var/lib/kestrom/db.sqlite", "SQLite file /var/lib/kestrom/db.sqlite"},
    {"no host", "postgresql:///kestrom", "postgresql", "", 0, "kestrom", "", "", "postgresql:///kestrom",
     "PostgreSQL at localhost:5432"},
    {"another engine", "oracle://u:x@db:1521/db", "oracle", "db", 1521, "db", "u", "x", "oracle://u@db:1521/db",
     "oracle at db:1521"},
    {"sqlite path holding @", "sqlite:///srv/a@b/db.sqlite", "sqlite", "", 0, "srv/a@b/db.sqlite", "", "",
     "sqlite:///srv/a@b/db.sqlite", "SQLite file /srv/a@b/db.sqlite"},
};

} // namespace

TEST(Dsn, SplitsAddresses)
{
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        Dsn dsn(c.address);
        EXPECT_EQ(dsn.engine(), c.engine);
        EXPECT_EQ(dsn.host(), c.host);
        EXPECT_EQ(dsn.port(), c.port);
        EXPECT_EQ(dsn.database(), c.database);
        EXPECT_EQ(dsn.user(), c.user);
        EXPECT_EQ(dsn.password(), c.password);
        EXPECT_EQ(dsn.safe(), c.safe);
        EXPECT_EQ(dsn.whereabouts(), c.whereabouts);
    }
    // database() drops the slash that follows the empty host, and file() gives the path with it. A
    // relative path has its first part where a host would stand.
    EXPECT_EQ(Dsn("sqlite:///var/lib/kestrom/db.sqlite").file(), "/var/lib/kestrom/db.sqlite");
    EXPECT_EQ(Dsn("sqlite://./data/db.sqlite").file(), "./data/db.sqlite");
}

TEST(Dsn, MalformedAddressesKeepThePasswordOut)
{
    // Each address breaks one rule, such as a port above 65535 or a bracket left open. An
    // exception of another type would also fail the test.
    for (const char *address : {"mysql:/u:secret@h/db", "://u:secret@h/db", "mysql://u:secret@h:99999/db",
                                "mysql://u:secret@h:port/db", "postgresql://u:secret@[::1/db",
                                // without the "@" the password stands where the port would
                                "mysql://u:secret/db"})
    {
        SCOPED_TRACE(address);
        try
        {
            Dsn dsn(address);
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos) << error.what();
        }
    }
}
