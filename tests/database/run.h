#pragma once
// Running a test's event loop until something happened, for the settings tests.
#include "foundation/event/handler.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"

#include <ev.h>

#include <chrono>
#include <functional>

namespace DatabaseTest
{

/// Runs the loop until `done`, for at most `seconds`; whether `done` came true.
inline bool runUntil(Norvander::Event::Loop &loop, const std::function<bool()> &done, double seconds = 10)
{
    struct Quiet : Norvander::Event::TimerHandler
    {
    } quiet;
    // the watchers under test need not keep the loop running: this one does
    Norvander::Event::TimerWatcher tick(&loop, 0.005, 0.005, &quiet);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ev_run(loop.loop(), EVRUN_ONCE);
    }
    return true;
}

} // namespace DatabaseTest
