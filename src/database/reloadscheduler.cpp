#include "database/reloadscheduler.h"

#include "database/handler.h"
#include "foundation/event/loop.h"

#include <cmath>
#include <ev.h>

namespace Database
{

ReloadScheduler::ReloadScheduler(Norvander::Event::Loop *loop, const UpdateFlag &flag, Reloadable *reloadable)
    : _loop(loop), _timer(loop, this, false), _flag(flag), _reloadable(reloadable)
{
}

void ReloadScheduler::schedule(long when)
{
    if (when <= 0) return _timer.set(0);
    // the loop's clock runs close to, not exactly on, wall-clock time: keep the
    // fraction of the current second
    double now = ev_now(_loop->loop());
    _timer.set(static_cast<double>(when) - std::trunc(now) + now);
}

void ReloadScheduler::onExpired()
{
    _reloadable->reload(_flag);
}

} // namespace Database
