#pragma once
#include "foundation/event/watcher.h"

#include <functional>

namespace Norvander::Httpd
{

/**
 * The hand-back of a connection from a worker thread: the worker calls
 * wakeup() as its last act, the loop then deletes the object, whose
 * destructor runs the completion there.
 */
class Detached : private Event::SyncHandler
{
public:
    Detached(Event::Loop *loop, std::function<void()> completion)
        : _completion(std::move(completion)), _watcher(loop, this)
    {
    }
    Detached(const Detached &) = delete;
    Detached &operator=(const Detached &) = delete;
    virtual ~Detached()
    {
        _completion();
        _watcher.stop();
    }
    /// Worker thread; the object may be gone when this returns.
    void wakeup() { _watcher.synchronize(); }

private:
    void onSynchronize() override { delete this; }

    std::function<void()> _completion;
    Event::SyncWatcher _watcher;
};

} // namespace Norvander::Httpd
