/*
 * Covers the basic watchers by kind, often with handlers that stop, restart or destroy a watcher
 * from inside its own callback. Handlers count or log their calls, the loop runs for one pass or
 * until no active watcher remains, and the record is compared afterwards. The last tests turn to
 * Monitor, which tells whether a guarded object still exists, and to the time the loop reports.
 */
#include "foundation/event/monitor.h"
#include "foundation/event/watcher.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace Norvander::Event;

namespace
{

// Active watchers that keep the loop running, as libev counts them.
int activeCount(struct ev_loop *loop)
{
    return ev_run(loop, EVRUN_NOWAIT);
}

struct Recorder : IoHandler
{
    std::string *log;
    bool deleteOnWritable = false;
    explicit Recorder(std::string *log) : log(log) {}
    void onReadable(int) override { *log += "r"; }
    void onWritable(int) override
    {
        *log += "w";
        // Nothing may touch a member after this, and the object must come from new.
        if (deleteOnWritable) delete this;
    }
};

TEST(IoHandler, DefaultOnActiveDispatch)
{
    struct Case
    {
        const char *what;
        int events;
        bool deleteOnWritable;
        const char *expected;
    };
    const Case cases[] = {
        {"no events call nothing", 0, false, ""},
        {"read alone", EV_READ, false, "r"},
        {"write alone", EV_WRITE, false, "w"},
        {"both serve writable first", EV_READ | EV_WRITE, false, "wr"},
        {"handler destroyed in onWritable is not read", EV_READ | EV_WRITE, true, "w"},
    };
    for (const Case &c : cases)
    {
        std::string log;
        auto *handler = new Recorder(&log);
        handler->deleteOnWritable = c.deleteOnWritable;
        // Called directly, without a loop. The descriptor 7 is never used, as the recorder ignores
        // its argument.
        handler->onActive(7, c.events);
        // In the last row both bits are set but only "w" is expected: onActive has to notice that
        // onWritable destroyed the handler before it goes on to onReadable.
        EXPECT_EQ(log, c.expected) << c.what;
        // In the other case the handler has already deleted itself, and a second delete would be
        // undefined behaviour.
        if (!c.deleteOnWritable) delete handler;
    }
}

TEST(IoWatcher, RealReadinessAndDestructionInsideCallback)
{
    ThreadLoop loop;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // The byte makes the other end readable, and its empty send buffer makes it writable as well.
    ASSERT_EQ(write(fds[1], "x", 1), 1);

    // Readable and writable at once: libev delivers both bits in one call.
    struct Owner : Recorder
    {
        // Destroyed along with the handler, so the watcher is stopped and freed while libev is
        // still delivering its event.
        IoWatcher watcher;
        Owner(Loop *loop, int fd, std::string *log) : Recorder(log), watcher(loop, fd, EV_READ | EV_WRITE, this) {}
    };
    std::string log;
    auto *owner = new Owner(&loop, fds[0], &log);
    owner->deleteOnWritable = true;
    ev_run(loop.loop(), EVRUN_NOWAIT);
    EXPECT_EQ(log, "w");
    EXPECT_EQ(activeCount(loop.loop()), 0) << "the destroyed owner's watcher stopped itself";
    close(fds[0]);
    close(fds[1]);
}

struct TimerRecorder : TimerHandler
{
    int calls = 0;
    std::function<void(TimerWatcher *)> action;
    void onExpired(TimerWatcher *watcher) override
    {
        // Counted before the action runs, so an action sees 1 on the first expiry; the comparisons
        // with 3 in the tests rely on this.
        ++calls;
        if (action) action(watcher);
    }
};

TEST(TimerWatcher, OneShotReportsStoppedAndCanBeRestartedInsideHandler)
{
    ThreadLoop loop;
    TimerRecorder handler;
    TimerWatcher timer(&loop, 0.001, 0, &handler);
    handler.action = [&](TimerWatcher *w)
    {
        EXPECT_EQ(w, &timer);
        // A one-shot timer is already stopped when its handler runs, which is why it can be set
        // and started again here.
        EXPECT_EQ(w->loop(), nullptr);
        w->stop(); // harmless on a fired one-shot
        // Expiries 1 and 2 restart the timer. The third leaves it stopped, so ev_run runs out of
        // watchers and returns.
        if (handler.calls < 3)
        {
            w->set(0.001, 0);
            w->start(loop.loop());
        }
    };
    ev_run(loop.loop(), 0);
    EXPECT_EQ(handler.calls, 3);
    EXPECT_EQ(timer.loop(), nullptr);
}

TEST(TimerWatcher, RepeatingStaysStarted)
{
    ThreadLoop loop;
    TimerRecorder handler;
    TimerWatcher timer(&loop, 0.001, 0.001, &handler);
    handler.action = [&](TimerWatcher *w)
    {
        EXPECT_EQ(w->loop(), loop.loop());
        // Stopping inside the third expiry is what ends the loop; a repeating timer would
        // otherwise keep it running.
        if (handler.calls == 3) w->stop();
    };
    ev_run(loop.loop(), 0);
    EXPECT_EQ(handler.calls, 3);
}

TEST(Watcher, StopTwiceAndRestartOnAnotherLoop)
{
    ThreadLoop first, second;
    TimerRecorder handler;
    // With a null loop the timer is configured but not started.
    TimerWatcher timer(nullptr, 0.001, 0, &handler);
    EXPECT_EQ(timer.loop(), nullptr);
    EXPECT_EQ(activeCount(first.loop()), 0);

    timer.start(first.loop());
    EXPECT_EQ(activeCount(first.loop()), 1);
    timer.stop();
    // The second stop must change nothing; releasing the loop's reference twice would spoil its
    // count.
    timer.stop();
    EXPECT_EQ(activeCount(first.loop()), 0);

    timer.set(0.001, 0);
    timer.start(second.loop());
    ev_run(second.loop(), 0);
    EXPECT_EQ(handler.calls, 1);
    EXPECT_EQ(activeCount(first.loop()), 0);
}

struct SyncCounter : SyncHandler
{
    int calls = 0;
    void onSynchronize() override { ++calls; }
};

TEST(SyncWatcher, WakeUpsMergeAndStopSilences)
{
    ThreadLoop loop;
    SyncCounter handler;
    SyncWatcher sync(&loop, &handler);
    // Ten signals before the loop runs collapse into one callback, so a handler must take all
    // waiting work and not one item per call.
    for (int i = 0; i < 10; ++i)
        sync.synchronize();
    ev_run(loop.loop(), EVRUN_NOWAIT);
    EXPECT_EQ(handler.calls, 1);

    sync.stop();
    // Signalling a stopped watcher must neither wake the loop nor be delivered later.
    sync.synchronize();
    ev_run(loop.loop(), EVRUN_NOWAIT);
    EXPECT_EQ(handler.calls, 1);
}

TEST(IdleAndSignalWatchers, ReportToTheirHandlers)
{
    ThreadLoop loop;
    struct Handlers : IdleHandler, SignalHandler
    {
        IdleWatcher idle;
        SignalWatcher signal;
        int idles = 0, signum = 0;
        explicit Handlers(Loop *loop) : idle(loop, this), signal(loop, SIGUSR1, this) {}
        void onIdle() override
        {
            // Raised once, on the first idle call. libev only notes the signal at this point and
            // calls onSignal from a later dispatch, hence at least two idle calls.
            if (++idles == 1) raise(SIGUSR1);
            // The comma puts both stops under the condition. With neither watcher active, ev_run
            // returns.
            if (signum) idle.stop(), signal.stop();
        }
        void onSignal(int number) override { signum = number; }
    } handlers(&loop);
    ev_run(loop.loop(), 0);
    EXPECT_EQ(handlers.signum, SIGUSR1);
    EXPECT_GE(handlers.idles, 2);
}

TEST(Monitor, SeveralGuardsOnOneObject)
{
    auto *object = new Watchable();
    auto first = std::make_unique<Monitor>(object), second = std::make_unique<Monitor>(object),
         third = std::make_unique<Monitor>(object);
    {
        // A fourth guard that comes and goes while the other three stay registered.
        Monitor inner(object);
        EXPECT_TRUE(inner.valid());
    }
    second.reset(); // must remove only its own entry
    EXPECT_TRUE(first->valid());
    delete object;
    // Were their entries lost, these would stay valid and touch the freed object.
    EXPECT_FALSE(first->valid());
    EXPECT_FALSE(third->valid());
    // Destroying a guard whose object is gone must not try to unregister from it.
    first.reset();
    third.reset();
}

TEST(Monitor, CopyOfAGuardedObjectIsUnguarded)
{
    Watchable original;
    Monitor monitor(&original);
    // Had the copy taken over the guard entries, deleting it would wrongly invalidate the monitor
    // of the original.
    auto *copy = new Watchable(original);
    delete copy;
    EXPECT_TRUE(monitor.valid());
}

} // namespace

namespace
{

// Makes Loop::fix callable from the test, which sets the reported time by hand.
struct FixedLoop : ThreadLoop
{
    using Loop::fix;
};

} // namespace

TEST(Loop, NowIsLibevsCachedTimeUntilATestFixesIt)
{
    FixedLoop loop;
    ev_now_update(loop.loop());
    EXPECT_EQ(loop.now(), ev_now(loop.loop()));
    double before = loop.now();
    // Cached: the clock moves only when the loop updates it.
    EXPECT_EQ(loop.now(), before);

    loop.fix(100.75);
    EXPECT_EQ(loop.now(), 100.75);
    // Updating libev's clock no longer affects now() once a time is fixed. The value 100.75 is
    // exact in binary, so it can be compared for equality.
    ev_now_update(loop.loop());
    EXPECT_EQ(loop.now(), 100.75);
    // A fixed time may also move backwards.
    loop.fix(99);
    EXPECT_EQ(loop.now(), 99.0);
}
