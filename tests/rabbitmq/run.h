#pragma once
// Runs a test's loop on the test's thread until something happened, within a bound, or for what is pending.
#include "fixtures/rununtil.h"

namespace RabbitMQTest
{

using Fixtures::runUntil;

/// Handles what is pending now, without waiting.
inline void settle(struct ev_loop *loop)
{
    ev_run(loop, EVRUN_NOWAIT);
}

} // namespace RabbitMQTest
