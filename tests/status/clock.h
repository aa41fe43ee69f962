#pragma once
#include "foundation/event/loop.h"

#include <ev.h>

namespace Tests
{

/// A worker loop whose clock the test sets: counters and tickers read the
/// seconds chosen here, while libev's timers still run on the real clock.
class Clock : public Norvander::Event::ThreadLoop
{
public:
    explicit Clock(double time) { at(time); }
    void at(double time) { fix(time); }

    /// One loop iteration without waiting: one idle moment when nothing else is pending.
    void spin() { ev_run(loop(), EVRUN_NOWAIT); }
};

} // namespace Tests
