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
    // plus the fraction of the current second: the reload comes no earlier than the
    // whole second `when`, so the pause that expires then is no longer read
    double now = ev_now(_loop->loop());
    _timer.set(static_cast<double>(when) - std::trunc(now) + now);
}

void ReloadScheduler::onExpired()
{
    _reloadable->reload(_flag);
}

} // namespace Database
