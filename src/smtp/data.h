#pragma once
#include "database/atomicsharedpointer.h"
#include "dkim/cache.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

#include <memory>

namespace Norvander::Event
{
class Loop;
}

namespace Database
{
class Snapshot;
}

namespace Threads
{

/**
 * The settings of one SMTP worker. The main loop publishes each new snapshot
 * (`assign`, any thread); the worker takes the last one published when it
 * wakes, so its sessions see one snapshot for a whole loop iteration and drop
 * the previous one on the worker's own thread. Made and destroyed on the main
 * thread while the worker thread is not running; its wake-up never keeps the
 * worker's loop running. The DKIM key cache follows the snapshot's DKIM
 * settings: a new set of settings empties it.
 */
class Data : private Norvander::Event::SyncHandler
{
public:
    /// `loop` is the worker's loop; `snapshot` is current and published at once.
    Data(Norvander::Event::Loop *loop, const std::shared_ptr<Database::Snapshot> &snapshot);
    Data(const Data &) = delete;
    Data &operator=(const Data &) = delete;
    virtual ~Data();

    /// Any thread: publishes the snapshot and wakes the worker.
    void assign(const std::shared_ptr<Database::Snapshot> &snapshot);

    /// Worker thread: the snapshot in use.
    const std::shared_ptr<Database::Snapshot> &snapshot() const { return _snapshot; }
    /// Worker thread: the signing keys of the snapshot in use, remembered per From domain.
    DKIM::Cache &dkim() const { return _dkim; }

private:
    void onSynchronize() override;
    /// Binds the cache to the snapshot's DKIM settings when they are not the ones it has.
    void bind();

    std::shared_ptr<Database::Snapshot> _snapshot;
    // a lookup fills the cache, which is no change of the settings
    mutable DKIM::Cache _dkim;
    // the settings the cache is bound to, kept alive for it even when a later snapshot drops them
    std::shared_ptr<const DKIM::Settings> _keys;
    AtomicSharedPointer<Database::Snapshot> _published;
    Norvander::Event::SyncWatcher _watcher;
    Norvander::Event::Loop *_loop;
};

} // namespace Threads
