#pragma once
#include "foundation/event/childwatcher.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"

#include <functional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace Norvander::Event
{

/**
 * A worker loop that learns of child exits, which only the main loop sees. A relay
 * watcher on the main loop queues every exit of the process and wakes this loop,
 * whose thread hands each one to the ChildWatchers registered for that pid and
 * then to the any-child watchers.
 *
 * Constructed and destroyed on the main thread (destroyed after the worker thread
 * was joined); add, remove and every registered ChildWatcher belong to the worker.
 * Neither the relay nor the wake-up keeps a loop running; each registered watcher
 * keeps the worker loop running. Watchers still registered when the loop dies are
 * released and may then be destroyed safely.
 */
class ChildLoop : public ThreadLoop, private ChildHandler, private SyncHandler
{
public:
    /// `main` must be running on the calling thread's side; `flags` go to ev_loop_new.
    ChildLoop(MainLoop *main, unsigned int flags);
    ~ChildLoop() override;

    /// Worker thread.
    void add(ChildWatcher *watcher);
    /// Worker thread; unknown watchers are ignored.
    void remove(ChildWatcher *watcher);

private:
    using Entry = std::pair<int, ChildWatcher *>;
    // By pid, then by address; pid-only lookups find all watchers of one child.
    struct Order
    {
        using is_transparent = void;
        bool operator()(const Entry &a, const Entry &b) const
        {
            return a.first != b.first ? a.first < b.first : std::less<ChildWatcher *>()(a.second, b.second);
        }
        bool operator()(const Entry &a, int pid) const { return a.first < pid; }
        bool operator()(int pid, const Entry &b) const { return pid < b.first; }
    };
    using Registered = std::set<Entry, Order>;

    /// Main thread, through the relay.
    void onChildStatusChange(int pid, int status) override;
    using SyncHandler::onSynchronize;
    void onSynchronize() override;
    /// Calls every watcher registered under `key` with the change.
    void dispatch(int key, int pid, int status);

    ChildWatcher _relay;
    SyncWatcher _wakeup;
    std::vector<std::pair<int, int>> _queue;
    std::mutex _mutex;
    Registered _registered;
    // Points past the entry being called back, so remove() can keep the walk valid;
    // at end() whenever no dispatch runs.
    Registered::iterator _cursor;
};

} // namespace Norvander::Event
