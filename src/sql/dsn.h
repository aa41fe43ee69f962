#pragma once
#include <string>

namespace Norvander::Sql
{

/**
 * The address of a SQL database: engine://user:password@host:port/database.
 *
 * The user-info ends at the last "@" before the database part, and the user at its
 * first ":", so a password may hold "@" and ":" (and, for the server engines, "/").
 * For "sqlite" the file is host + "/" + database: "sqlite:///var/lib/kestrom/db.sqlite"
 * names /var/lib/kestrom/db.sqlite. A bracketed host ("[::1]:3306") is an IPv6 address.
 *
 * Throws std::runtime_error on an address without "://" or with a bad port; the error
 * text never holds the password. Use `safe()` wherever an address is shown or logged.
 */
class Dsn
{
public:
    explicit Dsn(const std::string &address);
    Dsn(std::string engine, std::string host, unsigned port, std::string database, std::string user,
        std::string password);

    const std::string &engine() const { return _engine; }
    const std::string &host() const { return _host; }
    /// 0 when the address names none: the engine's default.
    unsigned port() const { return _port; }
    const std::string &database() const { return _database; }
    const std::string &user() const { return _user; }
    const std::string &password() const { return _password; }

    /// The SQLite file: host + "/" + database.
    std::string file() const { return _host + "/" + _database; }

    /// The address without its password: engine "://" [user "@"] host [":" port] "/" database.
    std::string safe() const;
    /// Where the address leads, for messages, never with the password: "MySQL/MariaDB at 127.0.0.1:3306",
    /// "PostgreSQL at [::1]:5432", "SQLite file /var/lib/kestrom/settings.sqlite". Without a host or a port it names
    /// what the client libraries then take: localhost and the engine's standard port.
    std::string whereabouts() const;

private:
    std::string _engine;
    std::string _host;
    unsigned _port = 0;
    std::string _database;
    std::string _user;
    std::string _password;
};

} // namespace Norvander::Sql
