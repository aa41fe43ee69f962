#pragma once
/*
 * The settings loader: reads the settings groups into immutable records and
 * hands every new snapshot to the main loop.
 *
 * The first load reads every group on the calling thread, inside the
 * constructor; its failure is the constructor's exception. Every later load runs
 * on a thread named "loader", so that the main loop never waits for the
 * database, and is asked for by reload() (a cluster "reload" message), every
 * database-ttl seconds for every group, and at the earliest pause expiry for the
 * pauses. Requests that arrive during a load are merged into one follow-up load,
 * which starts once the running load's snapshot has been delivered. A failed later load is logged and
 * delivers nothing: the handler keeps the snapshot it has.
 *
 * Lives on the main loop: construct, call, stop and destroy it there. Its
 * watchers never keep that loop running. Snapshot and records may be read from
 * any thread.
 *
 * `Loader` (on the main loop, watchers counted out of it): the first
 * load of every group on the start thread in its constructor, later loads on the "loader" thread asked for by
 * `reload`, every database-ttl seconds and by its `ReloadScheduler` at the earliest pause expiry; requests during a
 * load merge into one follow-up load, started after the finished load's snapshot is delivered; each load opens its own
 * SQL connection and a `Rabbit` (a broker connection on a private loop, run to completion after the groups are built),
 * builds the flagged groups in the order of the `Groups` table it is given (each record stored at once) and delivers
 * the snapshot on the main loop through `Parent`. The table of the real groups, whose records belong to the components
 * above this one, is the application's (application/groups.h).
 */
#include "database/groups.h"
#include "database/handler.h"
#include "database/parent.h"
#include "database/reloadscheduler.h"
#include "database/snapshot.h"
#include "database/updateflag.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

#include <memory>
#include <thread>

namespace Config
{
class Database;
class Identifier;
class Rabbit;
} // namespace Config
namespace Norvander::Sql
{
class Dsn;
}

namespace Database
{

class Loader : private Norvander::Event::TimerHandler,
               private Norvander::Event::SyncHandler,
               private Parent,
               private Reloadable
{
public:
    /// Loads every group of `groups` (the loader keeps a copy); throws what the first load throws. The first
    /// snapshot is not delivered: read it with snapshot().
    Loader(Norvander::Event::Loop *loop, const Config::Database &database, const Config::Rabbit &rabbit,
           Database::Handler *handler, const Groups &groups);
    Loader(const Loader &) = delete;
    Loader &operator=(const Loader &) = delete;
    /// Waits for a running load.
    ~Loader() override;

    /// Any thread.
    std::shared_ptr<Snapshot> snapshot() const { return _snapshot.load(); }
    /// The newest record of every group; read each through its atomic load.
    const Records &records() const { return _records; }

    /// Reads the flagged groups again, now or after the running load.
    void reload(const UpdateFlag &flags) override;
    /// No snapshot is delivered any more, and the periodic reload ends. Reloads
    /// still asked for run, as does the one running.
    void stop();

    /// For those that only ask for reloads.
    Reloadable *reloadable() { return this; }
    /// The reload of the pauses at their earliest expiry; main loop only.
    const ReloadScheduler &scheduler() const { return _scheduler; }

private:
    using Norvander::Event::SyncHandler::onSynchronize;
    using Norvander::Event::TimerHandler::onExpired;
    void onExpired() override;
    void onSynchronize() override;

    void start(const UpdateFlag &flags);
    /// The loader thread's body; never throws.
    void body(UpdateFlag flags, long now);
    /// One load of the flagged groups, on the calling thread.
    void update(const UpdateFlag &flags, long now);
    void scheduleExpiry();

    Norvander::Event::Loop *_loop;
    Norvander::Event::TimerWatcher _periodic;
    Norvander::Event::SyncWatcher _wakeup;
    ReloadScheduler _scheduler;
    const Norvander::Sql::Dsn &_dsn;
    const Config::Identifier &_identifier;
    const Config::Rabbit &_rabbit;
    UpdateFlag _pending;
    Groups _groups;
    Records _records;
    AtomicSharedPointer<Snapshot> _snapshot;
    std::thread _thread;
    /// Whether the last load built its snapshot; written by its thread, read after the join.
    bool _loaded = false;
};

} // namespace Database
