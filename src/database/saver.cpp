/*
 * Gathers records in memory and writes them to the database in batches, one background thread at a
 * time. A flush passes from flush() to body() on the new thread, through the write steps in a
 * fixed order, and back to onSynchronize(), which joins the thread and allows the next flush. Each
 * collection step swaps its collection out under _mutex, writes without the lock, and puts the
 * unwritten rest back if a write throws. _lastDay and _lastExpiry have no lock: the flush thread
 * writes them, and flush() reads them only after that thread was joined.
 */
#include "database/saver.h"
#include "database/queries.h"

#include "config/database.h"
#include "config/identifier.h"
#include "config/rabbit.h"
#include "dns/resolver/ip.h"
#include "foundation/logging/log.h"
#include "foundation/toolbox/threadproperties.h"
#include "global/log.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <exception>
#include <stdexcept>

namespace Database
{

namespace
{

using Norvander::Logging::Proxy;
using Norvander::Sql::BigInteger;
using Norvander::Sql::Connection;
using Norvander::Sql::Statement;

// Seconds in a day. Taking a time modulo this finds midnight UTC, since epoch time counts from
// one.
constexpr time_t day = 86400;

// Lets no exception out, because it is called from the destructor and from the thread body, where
// an escaping one would terminate the process.
void failed(const char *text)
{
    try
    {
        Proxy(Global::log, Norvander::Logging::warning) << "database error: " << text;
    }
    catch (...)
    {
        // nothing left to tell it with
    }
}

/**
 * Runs the statement; false when it did not succeed. A refused statement is the
 * database's answer and is dropped, but a connection that no longer answers at all
 * throws, so that the step hands its unwritten records back.
 */
bool run(Statement &statement)
{
    if (statement.execute()) return true;
    // The row is never read; what matters is whether this query throws.
    Norvander::Sql::Rows probe(statement.connection(), "select 1", 8);
    return false;
}

// The first statement is executed without the probe, since its refusal is expected when the row
// already exists. Only when the second is refused as well is the connection tested.
bool run(Statement &first, Statement &second)
{
    return first.execute() || run(second);
}

std::string text(const Norvander::Dns::IpAddress &address)
{
    return ::DNS::Printable(address).data();
}

/**
 * Writes the records in order; when writing throws, the record that failed and those
 * after it go back through `restore` before the exception leaves.
 */
template <typename Collection, typename Write, typename Restore>
void write(const Collection &pending, Write &&each, Restore &&restore)
{
    // Declared outside the try block so that the handler knows how far the loop came: if the third
    // of five records throws, records three to five are restored.
    auto it = pending.begin();
    try
    {
        for (; it != pending.end(); ++it)
            each(*it);
    }
    catch (...)
    {
        restore(it, pending.end());
        throw;
    }
}

/// Unwritten records were recorded before those pending now, so they come first.
template <typename Vector>
void prepend(Vector &pending, typename Vector::const_iterator first, typename Vector::const_iterator last)
{
    // With B and C unwritten and D recorded meanwhile, the result is B, C, D.
    pending.insert(pending.begin(), first, last);
}

} // namespace

time_t Saver::wallclock()
{
    return time(nullptr);
}

// The DSN and the broker settings are kept by reference, so both settings objects must outlive the
// saver and its thread. The handler may be null. The clock is called on the main loop and on the
// flush thread.
Saver::Saver(Norvander::Event::Loop *loop, const Config::Database &database, const Config::Rabbit &rabbit,
             SaveHandler *handler, Clock clock)
    : _loop(loop), _dsn(database.dsn()), _rabbit(rabbit), _server(database.identifier().value()), _handler(handler),
      _clock(std::move(clock))
{
}

Saver::~Saver()
{
    try
    {
        flush();
    }
    catch (const std::exception &error)
    {
        failed(error.what());
    }
    // Must finish before the members go, as the thread still uses the mutex, the collections and
    // _running. Destroying a joinable std::thread would also terminate the process.
    if (_thread.joinable()) _thread.join();
}

void Saver::error(unsigned long id, unsigned long count)
{
    // A zero entry would make the map non-empty and start a flush for nothing.
    if (count == 0) return;
    std::lock_guard lock(_mutex);
    _errors[id] += count;
}

void Saver::state(const Norvander::Dns::IpAddress &ip, const Norvander::Dns::Hostname &domain, unsigned long day)
{
    std::lock_guard lock(_mutex);
    _states.emplace(Pair(ip, domain), day);
}

void Saver::state(const Norvander::Dns::IpAddress &ip, const Norvander::Dns::Hostname &domain)
{
    std::lock_guard lock(_mutex);
    _seen.emplace_back(ip, domain);
}

void Saver::ip(const Norvander::Dns::IpAddress &address)
{
    std::lock_guard lock(_mutex);
    _ips.push_back(address);
}

void Saver::suppress(const char *value, int code, const std::string &extended, const std::string &description)
{
    std::lock_guard lock(_mutex);
    // Null is replaced first, because building a std::string from a null pointer is undefined.
    _suppressions.emplace(value == nullptr ? "" : value, std::make_tuple(code, extended, description));
}

void Saver::pause(const std::string &localip, const std::string &target, const std::string &tag, bool cluster,
                  long expire)
{
    std::lock_guard lock(_mutex);
    _pauses.emplace_back(localip, target, tag, cluster, expire);
}

void Saver::flush()
{
    // Stays set until onSynchronize() has joined the thread, so _thread is free to be assigned
    // below.
    if (_running) return;
    time_t now = _clock();
    // Compares midnights: at 200000 the remainder is 27200, so the day began at 172800. _lastDay
    // starts at 0, which makes the day jump due on the first flush.
    bool newday = _lastDay != now - now % day;
    bool expiry = now - _lastExpiry > 60;
    // Due upkeep starts a flush even when nothing was recorded.
    if (!newday && !expiry)
    {
        // a record that comes just after this test waits for the next flush
        std::lock_guard lock(_mutex);
        if (_errors.empty() && _states.empty() && _seen.empty() && _ips.empty() && _suppressions.empty() &&
            _pauses.empty())
            return;
    }
    // Must exist before the thread starts, since body() writes its flag and signals through its
    // watcher.
    _running.emplace(_loop, static_cast<SyncHandler *>(this));
    _thread = std::thread(&Saver::body, this, newday, expiry);
    Norvander::Toolbox::ThreadProperties(_thread).setName("database-saver");
}

void Saver::onSynchronize()
{
    // wake-ups merge and may come late: only a finished flush is joined
    if (!_running || !_thread.joinable()) return;
    // The join also makes the thread's writes to the flag and to the two upkeep times visible
    // here.
    _thread.join();
    UpdateFlag flag = _running->flag;
    // Cleared before the handler is told, so that a flush() called from onSaved() can start. The
    // flag was copied first because this destroys it.
    _running.reset();
    if (_handler) _handler->onSaved(flag);
}

// An exception ends the whole sequence: later steps leave their collections untouched, and a day
// jump or expiry not reached stays due for the next flush.
void Saver::body(bool newday, bool expiry)
{
    try
    {
        Connection connection(_dsn);
        UpdateFlag &flag = _running->flag;
        // Each step takes its whole collection out and does nothing when it was empty;
        // every write that succeeds marks its group, also in a step that fails later.
        errors(connection, flag);
        // Comes before seen(), which only updates: the row of a new pair has to be inserted before
        // its use can be stamped.
        states(connection, flag);
        seen(connection, flag);
        ips(connection);
        suppressions(connection, flag);
        pauses(connection, flag);
        if (newday) flag |= dayjump(connection);
        if (expiry) expired(connection);
    }
    catch (const std::exception &error)
    {
        failed(error.what());
    }
    catch (...)
    {
        failed("unknown exception");
    }
    // Reached after failures too; without it the thread would not be joined and _running would
    // block further flushes.
    _running->wakeup.synchronize();
}

template <typename Collection> Collection Saver::take(Collection &collection)
{
    // Held only for the swap, so recording threads do not wait for the database.
    std::lock_guard lock(_mutex);
    return std::exchange(collection, Collection());
}

void Saver::errors(Connection &connection, UpdateFlag &flag)
{
    auto pending = take(_errors);
    if (pending.empty()) return;
    write(
        pending,
        [&](const auto &entry)
        {
            Statement statement(&connection, "update errors set  occurrences = occurrences + ? where id = ?");
            statement << entry.second << entry.first;
            if (run(statement)) flag |= UpdateFlag::errors;
        },
        [this](auto first, auto last)
        {
            std::lock_guard lock(_mutex);
            // Added, not assigned, since new counts may have arrived: 5 unwritten and 2 new give
            // 7.
            for (; first != last; ++first)
                _errors[first->first] += first->second;
        });
}

void Saver::states(Connection &connection, UpdateFlag &flag)
{
    auto pending = take(_states);
    if (pending.empty()) return;
    BigInteger now(_clock());
    write(
        pending,
        [&](const auto &entry)
        {
            std::string ip = text(entry.first.first);
            const char *domain = entry.first.second.ascii();
            Statement insert(&connection, "insert into capacity_schedules_states (   day,   updated,   localip,   "
                                          "domain) VALUES (?, ?, ?, ?)");
            insert << entry.second << now << ip << domain;
            Statement update(&connection, "update capacity_schedules_states set   day = ?,   updated = ? where "
                                          "localip = ? and domain = ?");
            update << entry.second << now << ip << domain;
            if (run(insert, update)) flag |= UpdateFlag::capacities;
        },
        [this](auto first, auto last)
        {
            std::lock_guard lock(_mutex);
            // Overwrites a newer entry on purpose: the unwritten day was recorded first, and the
            // first recording wins.
            for (; first != last; ++first)
                _states.insert_or_assign(first->first, first->second);
        });
}

void Saver::seen(Connection &connection, UpdateFlag &flag)
{
    auto pending = take(_seen);
    if (pending.empty()) return;
    time_t now = _clock();
    // a stamp on a day boundary would count as the day before in the day jump
    if (now % day == 0) now += 1;
    write(
        pending,
        [&](const Pair &pair)
        {
            Statement statement(&connection,
                                "update capacity_schedules_states set   updated = ? where localip = ? and domain = ?");
            statement << BigInteger(now) << text(pair.first) << pair.second.ascii();
            if (run(statement)) flag |= UpdateFlag::capacities;
        },
        [this](auto first, auto last)
        {
            std::lock_guard lock(_mutex);
            prepend(_seen, first, last);
        });
}

// Takes no flag, as this table marks no group as changed.
void Saver::ips(Connection &connection)
{
    auto pending = take(_ips);
    if (pending.empty()) return;
    // the broker in use, with its user but never its password
    std::string address = _rabbit.address().safe();
    write(
        pending,
        [&](const Norvander::Dns::IpAddress &ip)
        {
            std::string local = text(ip);
            Statement insert(&connection, "insert into ips (ip, address, exchange, outbox)  VALUES (?, ?, ?, ?)");
            insert << local << address << _rabbit.exchange() << _rabbit.outbox();
            Statement update(&connection, "update ips set  address = ?,  exchange = ?,  outbox = ? where ip = ?");
            // The fills follow the question marks of this text, so the IP comes last here but
            // first in the insert.
            update << address << _rabbit.exchange() << _rabbit.outbox() << local;
            run(insert, update);
        },
        [this](auto first, auto last)
        {
            std::lock_guard lock(_mutex);
            prepend(_ips, first, last);
        });
}

void Saver::suppressions(Connection &connection, UpdateFlag &flag)
{
    auto pending = take(_suppressions);
    if (pending.empty()) return;
    write(
        pending,
        [&](const auto &entry)
        {
            const auto &[code, extended, description] = entry.second;
            Statement statement(&connection, "insert into suppressions (value, code, extended, description, "
                                             "enabled)  VALUES (?, ?, ?, ?, ?)");
            statement << entry.first << code << extended << description << "1";
            bool success = run(statement);
            if (success) flag |= UpdateFlag::suppressions;
            Proxy(Global::log, success ? Norvander::Logging::info : Norvander::Logging::warning)
                << "[Suppression] Adding " << entry.first << " to suppression list using response pattern has "
                << (success ? "succeeded." : "failed.");
        },
        [this](auto first, auto last)
        {
            std::lock_guard lock(_mutex);
            // As in states(), the older recording replaces one made during the flush.
            for (; first != last; ++first)
                _suppressions.insert_or_assign(first->first, first->second);
        });
}

void Saver::pauses(Connection &connection, UpdateFlag &flag)
{
    auto pending = take(_pauses);
    if (pending.empty()) return;
    write(
        pending,
        [&](const PendingPause &pause)
        {
            const auto &[localip, target, tag, cluster, expire] = pause;
            Statement statement(&connection, q_insert_paused);
            // Server 0 stands for the whole cluster; otherwise the pause is tied to this
            // instance's own id.
            statement << localip << target << tag << (cluster ? 0 : _server) << BigInteger(expire);
            if (run(statement)) flag |= UpdateFlag::pauses;
        },
        [this](auto first, auto last)
        {
            std::lock_guard lock(_mutex);
            prepend(_pauses, first, last);
        });
}

// Advances the pairs used yesterday by one day. At 200000, today is 172800 and yesterday 86400, so
// rows stamped strictly between them move up and are stamped 172800. Both bounds exclude that
// value, so a repeat today, or a jump tomorrow without new use, passes them over.
UpdateFlag Saver::dayjump(Connection &connection)
{
    time_t now = _clock();
    time_t today = now - now % day;
    time_t before = now - day;
    time_t yesterday = before - before % day;
    Statement statement(&connection, "update capacity_schedules_states set   day = day + 1,   updated = ? where "
                                     "updated < ? and updated > ?");
    statement << BigInteger(today) << BigInteger(today) << BigInteger(yesterday);
    bool success = run(statement);
    // Set even when the update was refused, so it is not repeated today. A lost connection throws
    // before this line and leaves the jump due.
    _lastDay = today;
    return success ? UpdateFlag::capacities : 0;
}

void Saver::expired(Connection &connection)
{
    time_t now = _clock();
    // Rows with expire 0 never end, hence the lower bound.
    Statement statement(&connection, "delete from paused  where expire > 0 and expire <= ?");
    statement << BigInteger(now);
    run(statement);
    // Starts the wait of more than 60 seconds that flush() checks, also after a refused delete.
    _lastExpiry = now;
}

} // namespace Database
