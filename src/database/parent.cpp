/*
 * Keeps a mutex-guarded count of outstanding loads, on which waiters block until a delivery or
 * bare release clears it.
 */
#include "database/parent.h"

#include "database/handler.h"

namespace Database
{

void Parent::notify(const std::shared_ptr<Snapshot> &snapshot)
{
    if (_handler) _handler->onLoaded(snapshot);
    release();
}

void Parent::release()
{
    {
        std::lock_guard lock(_mutex);
        // Reset, not decremented: after three increments a single release takes 3 to 0.
        _outstanding = 0;
    }
    _condition.notify_all();
}

void Parent::increment()
{
    std::lock_guard lock(_mutex);
    ++_outstanding;
}

void Parent::wait()
{
    std::unique_lock lock(_mutex);
    _condition.wait(lock, [this] { return _outstanding == 0; });
}

} // namespace Database
