#pragma once
// Running a test's own loop until something happened, with a hard limit so a
// missing event fails the test instead of hanging it.
#include "foundation/event/loop.h"

#include <ev.h>

#include <functional>

namespace Testing
{

class Loop : public Norvander::Event::ThreadLoop
{
public:
    /// Runs until `done` holds or `seconds` of loop time passed; returns `done()`.
    bool runUntil(const std::function<bool()> &done, double seconds = 5.0)
    {
        ev_now_update(loop());
        double end = ev_now(loop()) + seconds;
        while (!done() && ev_now(loop()) < end)
        {
            ev_timer tick;
            ev_timer_init(
                &tick, [](struct ev_loop *, ev_timer *, int) {}, 0.05, 0.0);
            ev_timer_start(loop(), &tick);
            ev_run(loop(), EVRUN_ONCE);
            ev_timer_stop(loop(), &tick);
        }
        return done();
    }
    /// Runs for a while, for "nothing happens" checks.
    void runFor(double seconds)
    {
        runUntil([] { return false; }, seconds);
    }
};

} // namespace Testing
