#pragma once
/*
 * The console's login sessions: in memory for the check every request makes, and in the settings table "sessions"
 * so that they outlive a restart. Both hold only the SHA-256 (lower-case hex) of a session id, never the id itself:
 * a copy of the table opens no session. A session is valid up to and including its expiry second.
 *
 * The list is read and changed on the web thread (get, add, remove) and by the expiry pass, under one lock. The rows
 * are written by a thread "web-sessions" with a loop of its own, in batches of what arrived since its last wake-up,
 * so that no request waits for the database. A write the database refuses is skipped; a batch that cannot be
 * written at all (the database is gone) is dropped with a warning, and the sessions in memory stay as they are.
 * Expired sessions leave the list every 60 seconds; only a logout deletes a row.
 */
#include "foundation/event/handler.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "sql/dsn.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Config
{
class Database;
}

namespace Web
{

class Sessions : private Norvander::Event::TimerHandler, private Norvander::Event::SyncHandler
{
public:
    struct Session
    {
        /// The digest of the session id, as the "token" column holds it.
        std::string id;
        std::string username;
        /// Seconds since the epoch.
        double expire = 0;
    };

    /**
     * Loads every stored session (expired ones too: get() refuses them, and the first pass drops them), then
     * starts the thread. Throws the database's error when the table cannot be read; nothing runs then. `webloop`
     * is the loop whose clock gives login times and the validity test.
     */
    Sessions(Norvander::Event::Loop *webloop, const Config::Database &database);
    Sessions(const Sessions &) = delete;
    Sessions &operator=(const Sessions &) = delete;
    /// Writes what is pending, then ends the thread.
    virtual ~Sessions();

    // Web thread.
    /// The first valid session of the cookie's value `id`.
    std::optional<Session> get(const std::string &id) const;
    /// A new session of 24 hours. The answer's `id` is the cookie's value, in the clear: the only copy there is.
    Session add(const char *username);
    /// Ends every session of the cookie's value `id`; an unknown one is no error.
    void remove(const std::string &id);

private:
    /// The expiry pass, on the sessions thread.
    void onExpired() override;
    /// The pending writes, on the sessions thread.
    void onSynchronize() override;
    /// Appends a write to the pending ones and wakes the thread.
    void change(const Session &session, bool insert);

    Norvander::Event::Loop *_webloop;
    Norvander::Event::ThreadLoop _loop;
    const Norvander::Sql::Dsn _dsn;
    Norvander::Event::TimerWatcher _expiry;
    Norvander::Event::SyncWatcher _wakeup;
    std::thread _thread;
    std::atomic<bool> _stop{false};
    mutable std::mutex _lock;
    /// In order of creation, loaded rows first. Under the lock.
    std::vector<Session> _sessions;
    /// A session to insert (true) or whose rows to delete (false), in order. Under the lock.
    std::vector<std::pair<Session, bool>> _pending;
};

} // namespace Web
