#pragma once
#include "sql/dsn.h"

#include <string>

namespace Config
{

class Identifier;
class Proxy;

/**
 * The settings database: its address ("database-address", defaulting to
 * "database", and on a fresh machine to an SQLite file in /var/lib/kestrom),
 * this instance's identifier, the reload period and whether the tables are
 * checked at start-up. The directory of the default file is made when missing;
 * an SQLite file whose configured directory does not exist is refused, with the
 * text of `unopened`.
 */
class Database
{
public:
    Database(const Proxy &proxy, const Identifier &identifier);
    virtual ~Database() = default;

    static constexpr const char *fallback = "sqlite:///var/lib/kestrom/settings.sqlite";

    /// The text of a start-up error for a settings database that cannot be opened, which an engine's own text
    /// ("Can't connect to server on '127.0.0.1' (111)") does not name: "The settings database (" +
    /// `Dsn::whereabouts` + ") cannot be opened: " + the reason, any password taken out.
    static std::string unopened(const Norvander::Sql::Dsn &dsn, const std::string &reason);

    const Norvander::Sql::Dsn &dsn() const { return _dsn; }
    const Identifier &identifier() const { return _identifier; }
    /// Seconds between full reloads, at least 1.
    long ttl() const { return _ttl; }
    /// The run-as user, who owns an SQLite file and its journal.
    const std::string &user() const { return _user; }
    bool validate() const { return _validate; }

private:
    Norvander::Sql::Dsn _dsn;
    const Identifier &_identifier;
    long _ttl;
    std::string _user;
    bool _validate;
};

} // namespace Config
