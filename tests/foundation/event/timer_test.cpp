/*
 * Checks a Timer that keeps the wanted expiry apart from the wake-up scheduled in libev, read here
 * through expire() and scheduled(). An earlier expiry re-arms at once, while a later one is only
 * stored and left for the pending wake-up to find. Several tests run the loop until nothing holds
 * it, so the return of ev_run is part of what they check.
 */
#include "foundation/event/timer.h"

#include <gtest/gtest.h>

using namespace Norvander::Event;

namespace
{

struct Expiry : TimerHandler
{
    struct ev_loop *loop;
    int calls = 0;
    double at = 0;
    explicit Expiry(struct ev_loop *loop) : loop(loop) {}
    void onExpired() override
    {
        ++calls;
        // The loop's cached time, the same clock the tests compute their expiries from.
        at = ev_now(loop);
    }
};

TEST(Timer, NeverSetSchedulesOneSilentWakeUpAMinuteAhead)
{
    ThreadLoop loop;
    Expiry handler(loop.loop());
    Timer timer(&loop, &handler);
    EXPECT_NEAR(timer.scheduled(), ev_now(loop.loop()) + 60, 0.001);
    // Zero means that no expiry is set, so the wake-up a minute ahead would have nothing to
    // report.
    EXPECT_EQ(timer.expire(), 0);
    EXPECT_EQ(ev_run(loop.loop(), EVRUN_NOWAIT), 1);

    Timer unbound(nullptr, &handler);
    // Without a loop nothing can be armed, and scheduled() stays 0.
    unbound.set(1);
    EXPECT_EQ(unbound.scheduled(), 0);
}

TEST(Timer, MovingLaterOnlyStoresAndFiresOnceAtTheNewExpiry)
{
    ThreadLoop loop;
    Expiry handler(loop.loop());
    Timer timer(&loop, &handler);
    double now = ev_now(loop.loop());

    timer.set(now + 0.01); // earlier than the initial minute: re-armed
    EXPECT_EQ(timer.scheduled(), now + 0.01);
    timer.set(now + 0.03); // later: no libev call, the wake-up at +0.01 re-checks
    EXPECT_EQ(timer.scheduled(), now + 0.01);
    EXPECT_EQ(timer.expire(), now + 0.03);

    ev_run(loop.loop(), 0); // returns once nothing is scheduled any more
    EXPECT_EQ(handler.calls, 1);
    // Together with the single call, this shows that the wake-up at +0.01 stayed silent and armed
    // another.
    EXPECT_GE(handler.at, now + 0.03);
    EXPECT_EQ(timer.scheduled(), 0);
}

TEST(Timer, ZeroCancelsAPendingWakeUp)
{
    ThreadLoop loop;
    Expiry handler(loop.loop());
    Timer timer(&loop, &handler);
    timer.set(ev_now(loop.loop()) + 0.01);
    timer.set(0);
    // Returning at all shows that no wake-up is left holding the loop.
    ev_run(loop.loop(), 0);
    EXPECT_EQ(handler.calls, 0);
}

TEST(Timer, CanBeSetAgainFromItsHandler)
{
    ThreadLoop loop;
    struct Again : TimerHandler
    {
        Timer *timer = nullptr;
        struct ev_loop *loop;
        int calls = 0;
        explicit Again(struct ev_loop *loop) : loop(loop) {}
        void onExpired() override
        {
            // Calls 1 and 2 set the timer again; the third does not, which lets the loop end.
            if (++calls < 3) timer->set(ev_now(loop) + 0.002);
        }
    } handler(loop.loop());
    Timer timer(&loop, &handler);
    // Timer and handler refer to each other, so this pointer can be filled in only after both
    // exist.
    handler.timer = &timer;
    timer.set(ev_now(loop.loop()) + 0.002);
    ev_run(loop.loop(), 0);
    EXPECT_EQ(handler.calls, 3);
}

} // namespace

TEST(Timer, WithoutKeepaliveNeverHoldsTheLoopYetFires)
{
    ThreadLoop loop;
    Expiry handler(loop.loop());
    {
        Timer timer(&loop, &handler, false);
        EXPECT_EQ(ev_run(loop.loop(), EVRUN_NOWAIT), 0) << "armed a minute ahead, yet nothing to run for";
        double now = ev_now(loop.loop());
        timer.set(now + 0.01);
        EXPECT_EQ(ev_run(loop.loop(), EVRUN_NOWAIT), 0);

        // fires while something else keeps the loop running, also re-arming for a later expiry
        timer.set(now + 0.03);
        Expiry other(loop.loop());
        // The timer does not hold the loop, so this one keeps ev_run going until 0.1 s, well past
        // the expiry at 0.03 s.
        TimerWatcher keeper(&loop, 0.1, 0, &other);
        ev_run(loop.loop(), 0);
        EXPECT_EQ(handler.calls, 1);
        EXPECT_GE(handler.at, now + 0.03);
        EXPECT_EQ(other.calls, 1);

        // Left armed on purpose of the check below: the destructor has to give back the loop
        // reference that the timer had released.
        timer.set(ev_now(loop.loop()) + 60);
    }
    // destroyed while armed: the loop's count is whole again
    Expiry last(loop.loop());
    TimerWatcher single(&loop, 0.001, 0, &last);
    // Exactly the one timer just started. A reference lost or returned twice by the destroyed
    // Timer would make this 0 or 2.
    EXPECT_EQ(ev_run(loop.loop(), EVRUN_NOWAIT), 1);
    ev_run(loop.loop(), 0);
    EXPECT_EQ(last.calls, 1);
    EXPECT_EQ(ev_run(loop.loop(), EVRUN_NOWAIT), 0);
}
