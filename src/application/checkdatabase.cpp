#include "application/cli.h"
#include "application/sqlitefiles.h"
#include "config/database.h"
#include "config/version.h"
#include "database/tables.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "sql/timeout.h"

#include <pwd.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace
{

/**
 * Gives the files of an SQLite database to the run-as user, who must write
 * both once the server has switched to it. The directory is that user's
 * too, so either name may be a link planted by it: a link's target keeps its
 * owner, or root would hand any file of the machine to that user.
 */
void handOver(const Config::Database &database)
{
    Database::SqliteFiles files(database.dsn());
    if (database.user().empty()) return;
    const passwd *user = getpwnam(database.user().c_str());
    if (user == nullptr) return;
    // a file that does not exist yet is no error: the SQL library makes it later
    (void)lchown(files.database().c_str(), user->pw_uid, user->pw_gid);
    (void)lchown(files.journal().c_str(), user->pw_uid, user->pw_gid);
}

void critical(const std::string &text)
{
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::critical) << text;
}

/// Validates the tables, making the missing ones; throws when some stay invalid.
void validate(const Config::Database &database)
{
    Database::Tables tables(database);
    if (tables.validate()) return;
    tables.create();
    if (tables.validate()) return;

    std::ostringstream failed;
    tables.dumperrors(failed);
    critical("");
    critical(std::string("The database structure is not compatible with Kestrom ") + external_version() + ".");
    critical("The following tables are missing, broken or do not have the right structure:");
    critical("");
    // an entry a table: a log entry is one line
    std::istringstream names(failed.str());
    for (std::string name; std::getline(names, name);)
        critical(name);
    critical("");
    critical("To fix the database, start kestrom with the `--repair-database` flag, or set the");
    critical("'database-validate: no' option in the config file to skip this test on startup.");
    critical("");
    critical("Watch out: before you repair the database, it is better to make a backup of the");
    critical("database to prevent data loss and to allow future downgrades.");
    throw std::runtime_error("Database validation failed");
}

} // namespace

void checkDatabase(const Config::Database &database)
{
    bool sqlite = database.dsn().engine() == "sqlite";
    if (sqlite) handOver(database);
    if (!database.validate()) return;
    try
    {
        validate(database);
    }
    catch (const Norvander::Sql::Timeout &error)
    {
        // a locked file or a server that takes connections and answers nothing: the start ends here, told why
        throw std::runtime_error("The settings database (" + database.dsn().whereabouts() +
                                 ") did not answer: " + error.what());
    }
    // a database that did not exist was made just now, by root: the server could not write it after its switch
    if (sqlite) handOver(database);
}
