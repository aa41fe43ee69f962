#pragma once
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

namespace Norvander::Event
{
class Loop;
}

namespace RabbitMQ
{

class Watchable;
class Watchers;

/**
 * The once-a-second console report of one object of the broker layer: while the
 * console watches (the relay has subscribers), the object builds its event.
 * Lives on its owner's loop and does not keep that loop alive.
 */
class Monitor : private Norvander::Event::TimerHandler
{
public:
    /// Neither is owned; both must outlive the monitor.
    Monitor(Watchable *watchable, Watchers *relay);
    Monitor(const Monitor &) = delete;
    Monitor &operator=(const Monitor &) = delete;
    ~Monitor();

    /// On the owner's loop, on its thread: the first report at once, then every second.
    void start(Norvander::Event::Loop *loop);
    void stop();

private:
    void onExpired() override;

    Watchable *_watchable;
    Watchers *_relay;
    Norvander::Event::TimerWatcher _timer;
};

} // namespace RabbitMQ
