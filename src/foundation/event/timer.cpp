#include "foundation/event/timer.h"

namespace Norvander::Event
{

static constexpr double initialWakeUp = 60;

Timer::Timer(Loop *loop, TimerHandler *handler) : _loop(loop), _watcher(loop, initialWakeUp, 0, this), _handler(handler)
{
    if (_loop) _scheduled = ev_now(_loop->loop()) + initialWakeUp;
}

void Timer::set(double expire)
{
    _expire = expire;
    if (!_loop) return;
    if (_scheduled != 0 && expire >= _scheduled) return;
    double delay = expire - ev_now(_loop->loop());
    if (_watcher.loop())
    {
        _watcher.stop();
        _watcher.set(delay, 0);
        _watcher.start(_loop->loop());
    }
    else
        _watcher.set(delay, 0);
    if (_scheduled == 0) _watcher.start(_loop->loop());
    _scheduled = expire;
}

void Timer::onExpired(TimerWatcher *watcher)
{
    _scheduled = 0;
    if (ev_now(_loop->loop()) >= _expire)
    {
        if (_expire != 0) _handler->onExpired(watcher);
    }
    else
        set(_expire);
}

} // namespace Norvander::Event
