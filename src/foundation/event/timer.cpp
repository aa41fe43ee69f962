#include "foundation/event/timer.h"

namespace Norvander::Event
{

static constexpr double initialWakeUp = 60;

Timer::Timer(Loop *loop, TimerHandler *handler, bool keepalive)
    : _loop(loop), _watcher(nullptr, initialWakeUp, 0, this), _handler(handler), _keepalive(keepalive)
{
    if (!_loop) return;
    arm();
    _scheduled = ev_now(_loop->loop()) + initialWakeUp;
}

Timer::~Timer()
{
    disarm();
}

// A timer that does not keep the loop alive gives its reference back before libev
// takes it again on stop, so the loop's count stays balanced.
void Timer::arm()
{
    _watcher.start(_loop->loop());
    if (!_keepalive) ev_unref(_loop->loop());
}

void Timer::disarm()
{
    if (!_watcher.loop()) return;
    if (!_keepalive) ev_ref(_loop->loop());
    _watcher.stop();
}

void Timer::set(double expire)
{
    _expire = expire;
    if (!_loop) return;
    if (_scheduled != 0 && expire >= _scheduled) return;
    double delay = expire - ev_now(_loop->loop());
    disarm();
    _watcher.set(delay, 0);
    arm();
    _scheduled = expire;
}

void Timer::onExpired(TimerWatcher *watcher)
{
    // libev stopped the one-shot watcher and so dropped the reference once more
    if (!_keepalive) ev_ref(_loop->loop());
    _scheduled = 0;
    if (ev_now(_loop->loop()) >= _expire)
    {
        if (_expire != 0) _handler->onExpired(watcher);
    }
    else
        set(_expire);
}

} // namespace Norvander::Event
