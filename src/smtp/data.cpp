#include "smtp/data.h"

#include "foundation/event/loop.h"

#include <ev.h>

namespace Threads
{

Data::Data(Norvander::Event::Loop *loop, const std::shared_ptr<Database::Snapshot> &snapshot)
    : _snapshot(snapshot), _published(snapshot), _watcher(loop, this), _loop(loop)
{
    ev_unref(_loop->loop());
}

Data::~Data()
{
    ev_ref(_loop->loop());
    _watcher.stop();
}

void Data::assign(const std::shared_ptr<Database::Snapshot> &snapshot)
{
    _published.store(snapshot);
    _watcher.synchronize();
}

void Data::onSynchronize()
{
    _snapshot = _published.load();
}

} // namespace Threads
