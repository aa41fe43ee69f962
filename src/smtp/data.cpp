/*
 * Hands configuration snapshots from the publishing thread to a worker, through an atomic slot and
 * a loop wake-up, and rebinds the key cache when the DKIM settings object changes.
 */
#include "smtp/data.h"

#include "database/snapshot.h"
#include "foundation/event/loop.h"

#include <ev.h>

namespace Threads
{

Data::Data(Norvander::Event::Loop *loop, const std::shared_ptr<Database::Snapshot> &snapshot)
    : _snapshot(snapshot), _published(snapshot), _watcher(loop, this), _loop(loop)
{
    ev_unref(_loop->loop());
    bind();
}

Data::~Data()
{
    ev_ref(_loop->loop());
    _watcher.stop();
}

void Data::assign(const std::shared_ptr<Database::Snapshot> &snapshot)
{
    // Stored before the wake-up, or the worker could load the old snapshot.
    _published.store(snapshot);
    _watcher.synchronize();
}

void Data::onSynchronize()
{
    _snapshot = _published.load();
    bind();
}

void Data::bind()
{
    std::shared_ptr<const DKIM::Settings> keys = _snapshot != nullptr ? _snapshot->dkim() : nullptr;
    if (keys == _keys) return;
    _keys = std::move(keys);
    _dkim = _keys.get();
}

} // namespace Threads
