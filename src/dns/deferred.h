#pragma once
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

namespace Norvander::Dns
{

/**
 * An outcome known when the lookup starts, delivered at the loop's next idle
 * pass so that no callback ever comes from inside the starting call. It owns
 * itself; derived classes report from their destructors, so the report is
 * made exactly once however the object ends.
 */
class Deferred : public Norvander::Event::IdleHandler
{
public:
    Deferred(const Deferred &) = delete;
    Deferred &operator=(const Deferred &) = delete;

    void onIdle() override { delete this; }
    virtual ~Deferred() = default;

protected:
    explicit Deferred(Norvander::Event::Loop *loop) : _idle(loop, this) {}

private:
    Norvander::Event::IdleWatcher _idle;
};

} // namespace Norvander::Dns
