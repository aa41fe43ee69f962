#pragma once
/*
 * The start-up self-test of a key-value store address (the message store, the
 * download cache): stores a throw-away value, reads it back and removes it,
 * all inside the constructor, on a private loop run on the calling thread.
 * Used on the start thread only, before any component of the server exists.
 *
 * The key is "my-dummy-key" followed by a fresh unique key, so that servers
 * that start together against one store never take each other's value away.
 *
 * The program entry on the start thread: `main` hands the run-time OpenSSL to the broker library, seeds the C
 * library's generator from `getrandom` (nothing secret draws from it), builds `Config::File`, and with an action
 * flag or recipients returns `cli`; otherwise it attaches the application log's destinations (and logs the
 * configuration's warnings), installs the `CrashReporter`, looks up the run-as `User`, then runs the start-up
 * checks in order: `checkDatabase`, the web-push key pair made once into `vapid` when the table holds no row
 * (65-byte point and 32-byte scalar in base64url, empty subject), `Storage::Check` of "storage-address" and
 * "download-cache", `RabbitMQ::Check` with `RabbitMQ::Initialize` and `Config::File::rabbit(index)`, the cluster's
 * `RabbitMQ::Check` and `cluster(index)`; then `Daemon::Fork` with "daemon" and `server`. A `std::runtime_error` on
 * the way is printed to standard error between two empty lines, exit status 255. `Storage::Check` runs one store
 * test on a private loop of the start thread: it stores, reads back and removes "my-dummy-key" followed by a fresh
 * `UniqueKey` (servers starting together never take each other's value), fails with `Error with "<key>" value
 * "<address without password>": <reason>`, and gives up after "storage-timeout" seconds ("no answer within N
 * seconds"), leaving a store stuck in its client library to the ending process instead of waiting for it. The
 * executable exports the plugin interface's functions (`src/plugin/exported.list`).
 *
 * It links: application, webpush, sql, database, rabbitmq, amqp, openssl, config, global, nosql.
 */
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "nosql/handler.h"
#include "nosql/monitor.h"

#include <memory>
#include <string>

namespace Norvander::Event
{
class ThreadLoop;
}

namespace Norvander::NoSql
{
class Connection;
class Reference;
} // namespace Norvander::NoSql

class User;

namespace Storage
{

class Check : private Norvander::NoSql::Monitor,
              private Norvander::NoSql::Handler,
              private Norvander::Event::TimerHandler
{
public:
    /**
     * Runs the test; throws std::runtime_error `Error with "<name>" value
     * "<address>": <reason>` when it fails (the address shown without its
     * password), or the key-value library's error for an address it does not
     * know. `name` is the configuration key, for that text only. A null
     * address tests nothing. With a user, what the store makes belongs to it.
     * A store that has not answered everything after `seconds` (0: no limit)
     * fails with "no answer within <seconds> seconds".
     */
    Check(const char *name, const char *address, const User *user, long seconds);
    Check(const Check &) = delete;
    Check &operator=(const Check &) = delete;
    ~Check() override;

    /// The key the test used (empty without an address).
    const std::string &key() const { return _key; }

private:
    void onConnected(Norvander::NoSql::Connection *connection) override;
    void onError(Norvander::NoSql::Connection *connection, const char *message) override;
    void onFound(Norvander::NoSql::Reference *reference, const std::string &key, std::string &&value) override;
    void onNotFound(Norvander::NoSql::Reference *reference, const std::string &key) override;
    void onRemoved(Norvander::NoSql::Reference *reference, const std::string &key) override;
    void onNotRemoved(Norvander::NoSql::Reference *reference, const std::string &key) override;
    void onStored(Norvander::NoSql::Reference *reference, const std::string &key) override;
    void onNotStored(Norvander::NoSql::Reference *reference, const std::string &key) override;
    void onExpired() override;

    /// Ends the test: with a reason it failed, without one it passed.
    void finish(const std::string &reason = std::string());

    std::unique_ptr<Norvander::Event::ThreadLoop> _loop;
    std::unique_ptr<Norvander::NoSql::Connection> _connection;
    std::unique_ptr<Norvander::NoSql::Reference> _reference;
    Norvander::Event::TimerWatcher _timer;
    long _seconds;
    std::string _key;
    std::string _error;
};

} // namespace Storage
