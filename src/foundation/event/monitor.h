#pragma once
#include "foundation/event/watchable.h"

namespace Norvander::Event
{

/// A stack guard that learns when its `Watchable` is destroyed.
class Monitor : private Watchable::Parent
{
public:
    explicit Monitor(Watchable *object) : _object(object)
    {
        if (_object) _object->addMonitor(this);
    }
    Monitor(const Monitor &) = delete;
    Monitor &operator=(const Monitor &) = delete;
    ~Monitor() override
    {
        if (_object) _object->removeMonitor(this);
    }

    /// False once the watched object's destructor has run.
    bool valid() const { return _object != nullptr; }

private:
    void invalidate() override { _object = nullptr; }

    Watchable *_object;
};

} // namespace Norvander::Event
