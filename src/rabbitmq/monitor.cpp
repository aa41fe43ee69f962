#include "rabbitmq/monitor.h"

#include "foundation/event/loop.h"
#include "rabbitmq/watchable.h"
#include "rabbitmq/watchers.h"

#include <ev.h>

namespace RabbitMQ
{

Monitor::Monitor(Watchable *watchable, Watchers *relay)
    : _watchable(watchable), _relay(relay), _timer(nullptr, 0.0, 1.0, this)
{
}

Monitor::~Monitor()
{
    stop();
}

void Monitor::start(Norvander::Event::Loop *loop)
{
    if (_timer.loop() != nullptr) return;
    // libev keeps the time left from an earlier run; every start reports at once
    _timer.set(0.0, 1.0);
    _timer.start(loop->loop());
    // the thread ends when its connection does, whether or not the console watches
    ev_unref(loop->loop());
}

void Monitor::stop()
{
    struct ev_loop *loop = _timer.loop();
    if (loop == nullptr) return;
    ev_ref(loop);
    _timer.stop();
}

void Monitor::onExpired()
{
    if (_relay->count() != 0) _watchable->onOutdated(*_relay);
}

} // namespace RabbitMQ
