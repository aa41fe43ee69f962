#pragma once
/*
 * Event loops: one libev loop per thread, with watchers that report to handlers.
 *
 * Every thread that waits for anything owns exactly one `Loop` and runs it with
 * libev's own calls on `loop()` (`ev_run`, `ev_break`, `ev_now`, `ev_ref`, `ev_unref`).
 * `MainLoop` wraps libev's default loop, is created once on the start thread and is
 * the only loop that sees child-process exits (`ChildLoop` relays them to workers).
 * Every other loop is a `ThreadLoop`, created by the object that owns the worker
 * thread and then touched only by that thread.
 *
 * Watchers (watcher.h) are plain members of their handler, stop themselves when
 * destroyed and must be started, stopped and destroyed on the loop's thread (or
 * after that thread was joined). The one call another thread may make is
 * `SyncWatcher::synchronize`.
 *
 * Handing work to another thread: this library gives only the wake-up. Every
 * receiver does the same, and nothing else:
 *
 *     class Receiver : private SyncHandler {
 *         SyncWatcher _wakeup{&_loop, this};      // on the receiving loop
 *         std::mutex _mutex;
 *         std::vector<Item> _queue;               // guarded by _mutex
 *     public:
 *         void post(Item item) {                  // any thread
 *             std::lock_guard lock(_mutex);
 *             _queue.push_back(std::move(item));
 *             _wakeup.synchronize();
 *         }
 *     private:
 *         void onSynchronize() override {         // receiving thread
 *             std::vector<Item> items;
 *             { std::lock_guard lock(_mutex); items.swap(_queue); }
 *             for (auto &item : items) handle(item);   // without the lock
 *         }
 *     };
 *
 * Wake-ups merge: one onSynchronize() may stand for many posts, and may find the
 * queue empty, so it always drains the whole queue. A sender that needs an answer
 * waits on a std::condition_variable that the receiver signals; nothing in this
 * library blocks.
 *
 * Shutting down a worker: set its stop flag (under the mutex), synchronize, let
 * onSynchronize() see the flag and break the loop (or stop its other watchers), join
 * the thread, then destroy the watchers and last the loop. Stopping or destroying a
 * SyncWatcher while another thread may still call synchronize() on it is a race, so
 * the wake-up itself is only stopped after the join. Running one loop on two
 * threads is a race too.
 *
 * Event loops over libev (`MainLoop`, `ThreadLoop`; `Loop::now`, the cached time of the iteration, which test loops
 * fix to chosen seconds), the five watcher kinds and their handler interfaces, the `SyncWatcher` wake-up under
 * every hand-over between threads (pattern in `loop.h`), the lazily re-armed `Timer` (optionally one that never
 * keeps its loop running), the `Monitor`/`Watchable` guard, child processes (`ChildWatcher`, `ChildLoop` relaying
 * exits from the main loop to worker threads), file and directory watching over one shared inotify reader per loop
 * (`Loop::inotify`, `FileWatcher`, `DirWatcher`).
 *
 * It links: libev, threads.
 */
#include <memory>

struct ev_loop;

namespace Norvander::Event
{

/// The shared inotify reader of a loop (file watching).
class INotify;

class Loop
{
public:
    Loop(const Loop &) = delete;
    Loop &operator=(const Loop &) = delete;
    virtual ~Loop();

    /// The libev loop; owned by this object.
    struct ev_loop *loop() const { return _loop; }

    /**
     * The loop's inotify reader, made on first use and shared while any watcher
     * holds it (inotify.h). Loop's thread only. Throws std::runtime_error when
     * the kernel gives no descriptor.
     */
    std::shared_ptr<INotify> inotify();

    /**
     * In the child after fork, while no other thread touches this loop: the loop's
     * inotify reader, when it has one, takes an inotify instance of its own. The
     * kernel shares one instance between parent and child, so a watch that either
     * side removes would otherwise be gone for both.
     */
    void reopenINotify();

    /**
     * The loop's cached time in seconds since the epoch: libev's time of the
     * current iteration, so that everything done in one iteration sees the same
     * second. Loop's thread only.
     */
    double now() const;

protected:
    explicit Loop(struct ev_loop *loop) : _loop(loop) {}

    /// The one test seam of the clock: from here on `now()` answers `time`, so
    /// tests choose their seconds instead of waiting for them. Timers still run
    /// on libev's own clock.
    void fix(double time)
    {
        _fixed = true;
        _time = time;
    }

private:
    struct ev_loop *_loop;
    std::weak_ptr<INotify> _inotify;
    bool _fixed = false;
    double _time = 0;
};

/// The process-wide loop over libev's default loop; never destroyed.
class MainLoop : public Loop
{
public:
    /// The first call must come from the start thread before any other thread
    /// can reach the main loop; it takes no lock.
    static MainLoop *instance();

private:
    MainLoop();
};

/// A loop for one worker thread.
class ThreadLoop : public Loop
{
public:
    /// Throws std::runtime_error when libev cannot create a loop.
    ThreadLoop() : ThreadLoop(0) {}

protected:
    explicit ThreadLoop(unsigned int flags);
};

} // namespace Norvander::Event
