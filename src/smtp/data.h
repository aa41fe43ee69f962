#pragma once
#include "database/atomicsharedpointer.h"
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
 * worker's loop running.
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

private:
    void onSynchronize() override;

    std::shared_ptr<Database::Snapshot> _snapshot;
    AtomicSharedPointer<Database::Snapshot> _published;
    Norvander::Event::SyncWatcher _watcher;
    Norvander::Event::Loop *_loop;
};

} // namespace Threads
