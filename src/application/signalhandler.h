#pragma once
/*
 * The server's reaction to signals, on the main loop.
 *
 * The first SIGINT or SIGTERM asks the application to stop; the second to
 * fourth are only logged, and the fifth kills the process at once, for an
 * operator whose shutdown hangs. SIGHUP and SIGPIPE are taken and ignored, so a
 * lost terminal or a peer that closes during a write does not end the server.
 * The watchers do not hold the main loop open: the loop ends when everything
 * else has. Built, used and destroyed on the main loop's thread; libev turns
 * every signal, on whichever thread the kernel delivers it, into an event there.
 */
#include "foundation/event/watcher.h"

#include <functional>

class SignalHandler : public Norvander::Event::SignalHandler
{
public:
    /// `stop` is called once, on the main loop, at the first SIGINT or SIGTERM.
    SignalHandler(Norvander::Event::MainLoop *loop, std::function<void()> stop);
    SignalHandler(const SignalHandler &) = delete;
    SignalHandler &operator=(const SignalHandler &) = delete;
    virtual ~SignalHandler();

    void onSignal(int signum) override;

private:
    std::function<void()> _stop;
    Norvander::Event::SignalWatcher _watchers[4];
    int _count = 0;
};
