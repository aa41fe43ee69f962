#pragma once
/*
 * One cleanup pass over the delivery state. The root starts one a minute and owns
 * it while it runs; the pass removes the recipient domains, sending-MTA and pool
 * pairs, domain groups and remote IPs that fell idle, in small steps
 * (`Status::Root::cleanup`) while the main loop has nothing else to do, and at
 * least every 15 seconds when it never idles. The levels are worked on in order;
 * one that keeps removing objects yields to the next after about 15 seconds.
 * Main loop only; destroying it ends the pass.
 *
 * What the root does by the clock (namespace `Status`, main loop only): its 1-second timer (`Root::onExpired`:
 * `save` when more than 5 seconds passed since the truncated time of the last one, the error hits of the root, the
 * sending MTAs in address order and the domain groups through the `Database::Saver`, then its flush; every 60 whole
 * seconds the "[Memory] ..." and "[Connections] ..." lines at info priority and the start of a cleanup pass),
 * `Root::onSaved` (written suppressions, with the pauses when those were written too, or the pauses alone, as one
 * cluster reload through `Cluster::Link`), the save of the destructor by the same rule; `Cleaner` (one pass:
 * "[Cleanup] Started" and "[Cleanup] Finished", steps from an idle watcher and a 15-second timer) with
 * `Root::cleanup` (the levels domains, sending MTAs, pools with the default one, domain groups, remote IPs, each
 * container call capped at 100000 objects, a level that removed something going on at the next step unless it has
 * lasted 15 seconds; at the end the root's per-tag rings, and the "[Memory]" line that starts the next minute); the
 * root's per-second report `Root::onOutdated`: "counters" from `RootCounters` (pools with their MTAs, MTA x IP
 * pairs and MTA pairs, then the domain groups with the pairs they use, the root's rewrite-failed and unassignable
 * rings, the root's parking and the recipient domains; one name entry shared by a group and a domain of that name;
 * no "ips"; for one tag without the per-tag totals), "dns" (`Events::Dns` from the counted resolver's rings,
 * "active" only live) and, live, "runtime".
 *
 * It links: as above.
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
