#pragma once
#include "database/updateflag.h"
#include "foundation/event/timer.h"

namespace Norvander::Event
{
class Loop;
}

namespace Database
{

class Reloadable;

/**
 * Asks for a reload of its groups at one moment (the earliest pause expiry).
 * Main loop only; its timer never keeps the loop running.
 */
class ReloadScheduler : private Norvander::Event::TimerHandler
{
public:
    ReloadScheduler(Norvander::Event::Loop *loop, const UpdateFlag &flag, Reloadable *reloadable);
    ReloadScheduler(const ReloadScheduler &) = delete;
    ReloadScheduler &operator=(const ReloadScheduler &) = delete;
    virtual ~ReloadScheduler() = default;

    /// Seconds since the epoch; 0 or less: no reload. A later moment than the one
    /// already armed waits for that wake-up, which then re-arms.
    void schedule(long when);

    /// The target in the loop's clock, 0 when none.
    double target() const { return _timer.expire(); }
    /// When the timer fires next, 0 when it is not armed.
    double armed() const { return _timer.scheduled(); }

private:
    using Norvander::Event::TimerHandler::onExpired;
    void onExpired() override;

    Norvander::Event::Loop *_loop;
    Norvander::Event::Timer _timer;
    UpdateFlag _flag;
    Reloadable *_reloadable;
};

} // namespace Database
