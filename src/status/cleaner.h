#pragma once
/*
 * One cleanup pass over the delivery state. The root starts one a minute and owns
 * it while it runs; the pass removes the recipient domains, sending-MTA and pool
 * pairs, domain groups and remote IPs that fell idle, in small steps
 * (`Status::Root::cleanup`) while the main loop has nothing else to do, and at
 * least every 15 seconds when it never idles. The levels are worked on in order;
 * one that keeps removing objects yields to the next after about 15 seconds.
 * Main loop only; destroying it ends the pass.
 */
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

namespace Norvander::Event
{
class Loop;
}

namespace Status
{

class Root;

class Cleaner : public Norvander::Event::IdleHandler, public Norvander::Event::TimerHandler
{
public:
    /// Logs "[Cleanup] Started" and starts stepping.
    Cleaner(Norvander::Event::Loop *loop, Root *root);
    Cleaner(const Cleaner &) = delete;
    Cleaner &operator=(const Cleaner &) = delete;

    /// One step of the pass; the root may destroy the cleaner inside it.
    void onIdle() override;
    /// Logs "[Cleanup] Finished".
    virtual ~Cleaner();

    using TimerHandler::onExpired;
    void onExpired() override;

    /**
     * Whether level `n` is to be worked on now: false for a finished level; a
     * higher level becomes the current one and gets 15 seconds of its own.
     */
    bool level(unsigned n);
    /// Whether the current level has had its 15 seconds.
    bool lagging() const;

private:
    Norvander::Event::Loop *_loop;
    Root *_root;
    unsigned _level = 0;
    double _start;
    Norvander::Event::TimerWatcher _timer;
    Norvander::Event::IdleWatcher _idle;
};

} // namespace Status
