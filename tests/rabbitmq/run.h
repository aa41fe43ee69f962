#pragma once
// Runs a test's loop on the test's thread until something happened, within a bound.
#include <ev.h>

#include <functional>

namespace RabbitMQTest
{

/// Runs `loop` until `done` holds or `seconds` passed; whether `done` held.
inline bool runUntil(struct ev_loop *loop, const std::function<bool()> &done, double seconds = 20)
{
    ev_timer timer;
    bool expired = false;
    ev_timer_init(
        &timer, [](struct ev_loop *, ev_timer *timer, int) { *static_cast<bool *>(timer->data) = true; }, seconds, 0.);
    timer.data = &expired;
    ev_timer_start(loop, &timer);
    while (!done() && !expired)
        ev_run(loop, EVRUN_ONCE);
    ev_timer_stop(loop, &timer);
    return done();
}

/// Handles what is pending now, without waiting.
inline void settle(struct ev_loop *loop)
{
    ev_run(loop, EVRUN_NOWAIT);
}

} // namespace RabbitMQTest
