#pragma once
/*
 * Writes back to the settings database what the running system learns: error rule
 * counts, warm-up days and when they were last used, this instance's local IPs,
 * suppressions and pauses made by response rules, and the removal of expired pauses.
 *
 * Recording may happen on any thread and only appends to a collection under a mutex.
 * flush() (main loop) starts a "database-saver" thread that takes the collections out
 * and writes them over its own connection, so that the main loop never waits for the
 * database; when it ends, the main loop joins it and tells the handler which groups
 * changed. A write the database refuses is dropped; when the database is lost or
 * cannot be reached, the records not yet written wait for the next flush.
 */
#include "database/updateflag.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Config
{
class Database;
class Rabbit;
} // namespace Config
namespace Norvander::Sql
{
class Connection;
class Dsn;
} // namespace Norvander::Sql

namespace Database
{

/// Told on the main loop after each flush which groups it changed (also none).
class SaveHandler
{
public:
    virtual void onSaved(const UpdateFlag &flag) = 0;
    virtual ~SaveHandler() = default;
};

class Saver : private Norvander::Event::SyncHandler
{
public:
    using Clock = std::function<time_t()>;
    using Pair = std::pair<Norvander::Dns::IpAddress, Norvander::Dns::Hostname>;
    /// local IP, target, tag, whole cluster, expiry
    using PendingPause = std::tuple<std::string, std::string, std::string, bool, int64_t>;

    /// The wall clock in whole seconds.
    static time_t wallclock();

    /// The server id is the database settings' identifier. `clock` is the wall clock
    /// the flushes read; tests replace it.
    Saver(Norvander::Event::Loop *loop, const Config::Database &database, const Config::Rabbit &rabbit,
          SaveHandler *handler, Clock clock = wallclock);
    Saver(const Saver &) = delete;
    Saver &operator=(const Saver &) = delete;
    /// A last flush, waited for; the handler is not told of it.
    virtual ~Saver();

    // Any thread.
    /// Adds count to the occurrences of the error rule; 0 does nothing.
    void error(unsigned long id, unsigned long count);
    /// The warm-up day the pair reached; the first recording until the next flush wins.
    void state(const Norvander::Dns::IpAddress &ip, const Norvander::Dns::Hostname &domain, unsigned long day);
    /// The pair's state was used.
    void state(const Norvander::Dns::IpAddress &ip, const Norvander::Dns::Hostname &domain);
    /// A local IP of this instance, with the broker through which it is reached.
    void ip(const Norvander::Dns::IpAddress &address);
    /// The first recording of a value until the next flush wins.
    void suppress(const char *value, int code, const std::string &extended, const std::string &description);
    /// `cluster`: every instance applies it; `expire` in epoch seconds, 0 never.
    void pause(const std::string &localip, const std::string &target, const std::string &tag, bool cluster,
               long expire);

    /// Main loop: starts a flush unless one runs or there is nothing to do.
    void flush();
    /// Whether a flush thread runs; main loop.
    bool flushing() const { return _running.has_value(); }

private:
    struct Running
    {
        Running(Norvander::Event::Loop *loop, SyncHandler *handler) : wakeup(loop, handler) {}
        Norvander::Event::SyncWatcher wakeup;
        UpdateFlag flag;
    };

    using Norvander::Event::SyncHandler::onSynchronize;
    void onSynchronize() override;

    /// The flush thread's body; never throws.
    void body(bool newday, bool expiry);
    void errors(Norvander::Sql::Connection &connection, UpdateFlag &flag);
    void states(Norvander::Sql::Connection &connection, UpdateFlag &flag);
    void seen(Norvander::Sql::Connection &connection, UpdateFlag &flag);
    void ips(Norvander::Sql::Connection &connection);
    void suppressions(Norvander::Sql::Connection &connection, UpdateFlag &flag);
    void pauses(Norvander::Sql::Connection &connection, UpdateFlag &flag);
    UpdateFlag dayjump(Norvander::Sql::Connection &connection);
    void expired(Norvander::Sql::Connection &connection);

    /// Takes a collection out under the mutex.
    template <typename Collection> Collection take(Collection &collection);

    Norvander::Event::Loop *_loop;
    std::optional<Running> _running;
    const Norvander::Sql::Dsn &_dsn;
    const Config::Rabbit &_rabbit;
    int32_t _server;
    SaveHandler *_handler;
    Clock _clock;
    std::map<unsigned long, unsigned long> _errors;
    std::map<Pair, unsigned long> _states;
    std::vector<Pair> _seen;
    std::unordered_map<std::string, std::tuple<int, std::string, std::string>> _suppressions;
    std::vector<PendingPause> _pauses;
    std::vector<Norvander::Dns::IpAddress> _ips;
    time_t _lastDay = 0;
    time_t _lastExpiry = 0;
    std::mutex _mutex;
    std::thread _thread;
};

} // namespace Database
