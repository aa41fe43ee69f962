#include "application/signalhandler.h"

#include "global/log.h"

#include <csignal>
#include <unistd.h>

SignalHandler::SignalHandler(Norvander::Event::MainLoop *loop, std::function<void()> stop)
    : _stop(std::move(stop)), _watchers{{loop, SIGINT, this},
                                        {loop, SIGTERM, this},
                                        {loop, SIGHUP, this},
                                        {loop, SIGPIPE, this}}
{
    // each started watcher took a reference of the loop; give them back
    for (int i = 0; i < 4; ++i)
        ev_unref(loop->loop());
}

SignalHandler::~SignalHandler()
{
    // Stopping a watcher drops a loop reference, and these were given back at
    // the start: take one first, or the loop's count goes below zero and the
    // loop never ends by itself again.
    for (int i = 3; i >= 0; --i)
    {
        struct ev_loop *loop = _watchers[i].loop();
        if (loop == nullptr) continue;
        ev_ref(loop);
        _watchers[i].stop();
    }
}

void SignalHandler::onSignal(int signum)
{
    if (signum != SIGTERM && signum != SIGINT) return;
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::info)
        << (signum == SIGTERM ? "SIGTERM" : "SIGINT") << " signal caught";
    ++_count;
    if (_count == 1) _stop();
    if (_count > 4) kill(getpid(), SIGKILL);
}
