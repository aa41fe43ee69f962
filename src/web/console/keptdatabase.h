#pragma once
/*
 * The settings-database connections of the "httpd" workers, kept between requests: a request takes one (the last
 * one given back, else a new one), uses it alone and gives it back; there are never more than workers that run at
 * once. What a request sees is what a fresh connection would: one kept is used again only while the engine still
 * holds it, no transaction is open on it and (SQLite) its file is still the one the address names; otherwise it is
 * closed and the next request opens a new one. A request that fails on a connection the server dropped makes the
 * next one open a new one. Statements commit as they run, so nothing of a request stays open in the connection.
 *
 * The views read over a connection in the server's default character set, the writes over one in UTF-8; a kept
 * connection is switched only when the other kind takes it.
 */
#include "sql/connection.h"

#include "database/connection.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Norvander::Sql
{
class Dsn;
}

namespace Web
{

class Context;

class KeptDatabases
{
public:
    KeptDatabases() = default;
    KeptDatabases(const KeptDatabases &) = delete;
    KeptDatabases &operator=(const KeptDatabases &) = delete;
    virtual ~KeptDatabases() = default;

    /// Any thread, at the server's stop: closes those given back; those still in use close when given back.
    void close();
    /// Any thread: the connections opened so far.
    size_t opened() const;

private:
    friend class KeptDatabase;
    friend class WriteDatabase;

    struct Kept
    {
        std::string address;
        std::unique_ptr<Norvander::Sql::Connection> connection;
        bool utf8 = false;
    };
    /// One to `dsn` that can be used again, or none.
    std::unique_ptr<Kept> take(const std::string &address);
    /// Keeps it for the next request, unless closed or no longer usable.
    void give(std::unique_ptr<Kept> kept);
    /// Counts one opened.
    void open();

    mutable std::mutex _mutex;
    /// Held by a write on SQLite from its start to its end.
    std::timed_mutex _writes;
    std::vector<std::unique_ptr<Kept>> _idle;
    size_t _opened = 0;
    bool _closed = false;
};

/// One request's settings-database connection: a kept one, or a new one that is kept afterwards.
class KeptDatabase
{
public:
    /// On the worker. `utf8`: in UTF-8, as the writes want; else in the server's default. Throws the client's error
    /// when a new connection cannot be opened.
    KeptDatabase(Context *context, bool utf8);
    KeptDatabase(const KeptDatabase &) = delete;
    KeptDatabase &operator=(const KeptDatabase &) = delete;
    virtual ~KeptDatabase();

    Norvander::Sql::Connection &sql() { return *_kept->connection; }

private:
    KeptDatabases &_databases;
    std::unique_ptr<KeptDatabases::Kept> _kept;
};

/**
 * A write's settings-database connection (the groups of its statements announced when it goes) over a kept one. On
 * SQLite the writes of the workers take turns: two that overlap in one file can end one of them at once with "database
 * is locked" (the one that read first cannot wait for the other's commit, which waits for that read to end), and one
 * waiting in the engine sleeps in steps of a millisecond where a turn passes as soon as the last one ends.
 */
class WriteDatabase : private KeptDatabase, public Database::Connection
{
public:
    /// Throws `Norvander::Sql::Timeout` when the turn of a write on SQLite does not come within the lock bound.
    explicit WriteDatabase(Context *context);

private:
    std::unique_lock<std::timed_mutex> _turn;
};

} // namespace Web
