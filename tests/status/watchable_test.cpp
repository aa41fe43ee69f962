/*
 * Checks how a watched object takes subscriptions, passes on notifications and reports completed
 * seconds, with a clock that each test sets itself. A subscription first calls Object's
 * onConnected for the catch-up and then lets a ticker run; the ticker's expiry and the loop's idle
 * moments lead to onOutdated, once per group of subscribers. Object turns each of these calls into
 * an event that carries its own text, so a test compares plain strings with what a
 * Doubles::Monitor took. Taking also empties the monitor, so earlier events have to be taken
 * before the step under test.
 */
#include "foundation/event/watcher.h"
#include "status/base/message.h"
#include "status/clock.h"
#include "status/counters/watchable.h"
#include "status/doubles/monitor.h"
#include "status/monitors/watchers.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Norvander::JSON::Value;
using Strings = std::vector<std::string>;
using Tests::Clock;

Status::Tag tag(const char *text)
{
    return Status::Tag(Value(text));
}

void send(const Status::Watcher *watcher, const std::string &name)
{
    watcher->notify(Events::Message(name.c_str()));
}

/// A watched object whose catch-up and reports are events that name themselves.
class Object : public Status::Watchable
{
public:
    explicit Object(Norvander::Event::Loop *loop, std::string name = "x") : Watchable(loop), _name(std::move(name)) {}

    void onConnected(Status::Watcher *watcher) override
    {
        // Thrown before anything is sent, so a failed catch-up leaves no event at the watcher.
        if (failing) throw std::runtime_error("no catch-up");
        send(watcher, "catchup " + _name);
    }
    void onConnected(Status::Watcher *watcher, const Status::Tag &tag) override
    {
        send(watcher, "catchup " + _name + " " + tag.text());
    }
    void onOutdated(Status::Watcher *watcher, long second, bool history) override
    {
        // Recorded per call, whereas a monitor counts deliveries: two untagged monitors give one
        // "all 99" here and one "second 99" each.
        reports.push_back("all " + std::to_string(second));
        send(watcher, "second " + std::to_string(second) + (history ? " history" : ""));
    }
    void onOutdated(Status::Watcher *watcher, const Status::Tag &tag, long second, bool history) override
    {
        reports.push_back(std::string(tag.text()) + " " + std::to_string(second));
        send(watcher, "second " + std::to_string(second) + " " + tag.text() + (history ? " history" : ""));
    }
    // Keeps the calls rather than the latest state, so that a repeated false shows up.
    void onMonitored(bool monitored) override { changes.push_back(monitored); }

    bool failing = false;
    /// One entry per report made, whatever the number of its receivers.
    Strings reports;
    /// Every onMonitored call.
    std::vector<bool> changes;

private:
    std::string _name;
};

/// Runs the loop long enough for the ticker's timer and a few idle moments.
void spin(Clock &clock, int times = 4)
{
    for (int i = 0; i < times; ++i)
        clock.spin();
}

TEST(Watchable, CatchUpFirstThenThePreviousSecond)
{
    // At 100.5 second 100 is still running, so 99 is the last completed second and the one the
    // ticker starts with.
    Clock clock(100.5);
    Object object(&clock);
    Doubles::Monitor monitor;
    EXPECT_EQ(object.ticker(), nullptr);
    monitor.subscribe(&object, false);
    EXPECT_EQ(monitor.take(), Strings{"catchup x"}) << "the catch-up comes before any tick";
    EXPECT_EQ(object.changes, std::vector<bool>{true});
    ASSERT_NE(object.ticker(), nullptr);
    EXPECT_EQ(object.ticker()->next(), 99);

    spin(clock);
    EXPECT_EQ(monitor.take(), Strings{"second 99"}) << "the timer expires at once, the idle moment reports";
    spin(clock);
    EXPECT_EQ(monitor.take(), Strings{}) << "second 100 has not completed";

    // Setting the clock is not enough to get a report, so the expiry is called by hand. At 101.0
    // second 100 has just completed and is due.
    clock.at(101.0);
    object.ticker()->onExpired();
    spin(clock);
    EXPECT_EQ(monitor.take(), Strings{"second 100"});
}

TEST(Watchable, OneReportPerSubscriberGroup)
{
    Clock clock(100.5);
    Object object(&clock);
    Doubles::Monitor first, second, a, a2, b;
    first.subscribe(&object, false);
    second.subscribe(&object, false);
    // B subscribes before A, so the order "A 99", "B 99" below can only come from the tags and not
    // from the order of subscription.
    b.subscribe(&object, tag("B"), false);
    a.subscribe(&object, tag("A"), false);
    a2.subscribe(&object, tag("A"), false);
    // The four subscriptions after the first make no further onMonitored call: it marks the change
    // from unwatched to watched.
    EXPECT_EQ(object.changes, std::vector<bool>{true});
    EXPECT_EQ(b.take(), Strings{"catchup x B"});
    for (Doubles::Monitor *monitor : {&first, &second, &a, &a2})
        monitor->take();

    spin(clock);
    EXPECT_EQ(object.reports, (Strings{"all 99", "A 99", "B 99"})) << "one report per group, tags in order";
    EXPECT_EQ(first.take(), Strings{"second 99"});
    EXPECT_EQ(second.take(), Strings{"second 99"});
    EXPECT_EQ(a.take(), Strings{"second 99 A"});
    EXPECT_EQ(a2.take(), Strings{"second 99 A"});
    EXPECT_EQ(b.take(), Strings{"second 99 B"});
}

TEST(Watchable, NotifyReachesEverySubscription)
{
    Clock clock(100);
    Doubles::Monitor all, a, b, both;
    Object object(&clock);
    all.subscribe(&object, false);
    a.subscribe(&object, tag("A"), false);
    b.subscribe(&object, tag("B"), false);
    // Subscribed at the object and not through the monitor's own subscribe, which lets one monitor
    // hold two tags at the same time.
    object.subscribe(tag("A"), &both);
    object.subscribe(tag("B"), &both);
    for (Doubles::Monitor *monitor : {&all, &a, &b, &both})
        monitor->take();

    object.notify(Events::Message("everyone"));
    EXPECT_EQ(all.take(), Strings{"everyone"});
    EXPECT_EQ(a.take(), Strings{"everyone"});
    EXPECT_EQ(b.take(), Strings{"everyone"});
    EXPECT_EQ(both.take(), (Strings{"everyone", "everyone"})) << "once per subscription";

    // An event about a tag also goes to the subscribers without a tag. The monitor with both tags
    // hears it once, since only its A subscription matches.
    object.notify(tag("A"), Events::Message("about A"));
    EXPECT_EQ(all.take(), Strings{"about A"});
    EXPECT_EQ(a.take(), Strings{"about A"});
    EXPECT_EQ(b.take(), Strings{});
    EXPECT_EQ(both.take(), Strings{"about A"});

    object.notify(tag("a"), Events::Message("about a"));
    EXPECT_EQ(a.take(), Strings{}) << "tags differ by case";
    EXPECT_EQ(all.take(), Strings{"about a"});
    // It was subscribed at the object directly, so it is taken off there as well.
    object.unsubscribe(&both);
}

TEST(Watchable, ReplayingMonitorsGetOneOffEventsButNoTicks)
{
    Clock clock(100.5);
    Object object(&clock);
    Doubles::Monitor live, replaying, tagged;
    live.subscribe(&object, false);
    replaying.subscribe(&object, true);
    tagged.subscribe(&object, tag("A"), true);
    // The ticker's next second is 99, so the replay begins at 99 - 60 = 39.
    EXPECT_EQ(replaying.position(), 39) << "a minute before the ticker's next second";
    for (Doubles::Monitor *monitor : {&live, &replaying, &tagged})
        monitor->take();

    spin(clock);
    EXPECT_EQ(live.take(), Strings{"second 99"});
    EXPECT_EQ(replaying.take(), Strings{});
    EXPECT_EQ(tagged.take(), Strings{});
    // The report for A is made although its only subscriber is still replaying; just the delivery
    // to that monitor is withheld.
    EXPECT_EQ(object.reports, (Strings{"all 99", "A 99"}));

    object.notify(Events::Message("one-off"));
    object.notify(tag("A"), Events::Message("about A"));
    EXPECT_EQ(replaying.take(), (Strings{"one-off", "about A"}));
    EXPECT_EQ(tagged.take(), (Strings{"one-off", "about A"}));

    // Only this monitor is replayed to its end. The tagged one is left behind on purpose, for the
    // last check.
    while (replaying.replay())
    {
    }
    Strings history = replaying.take();
    // Seconds 39 to 99, both included, are 99 - 39 + 1 = 61 events. Second 99 is among them, the
    // one withheld as a live tick above, so nothing is lost between replay and live reports.
    ASSERT_EQ(history.size(), 61u);
    EXPECT_EQ(history.front(), "second 39 history");
    EXPECT_EQ(history.back(), "second 99 history");
    EXPECT_EQ(replaying.position(), 0);

    clock.at(101);
    object.ticker()->onExpired();
    spin(clock);
    EXPECT_EQ(replaying.take(), Strings{"second 100"}) << "live once the replay is over";
    EXPECT_EQ(tagged.take(), Strings{}) << "still replaying";
}

TEST(Watchable, TheLastUnsubscribeStopsTheTicker)
{
    Clock clock(100);
    Object object(&clock);
    Doubles::Monitor all, a, stranger;
    object.subscribe(&all);
    object.subscribe(&all);
    object.subscribe(tag("A"), &a);
    // With false only subscriptions without a tag count, with true those for a tag count too. The
    // two answers differ once only the tag subscription is left.
    EXPECT_TRUE(object.monitored(false));
    EXPECT_TRUE(object.monitored(true));
    all.take();
    object.notify(Events::Message("twice"));
    EXPECT_EQ(all.take(), (Strings{"twice", "twice"})) << "subscribed twice";

    object.unsubscribe(&all);
    EXPECT_FALSE(object.monitored(false)) << "both subscriptions end";
    EXPECT_TRUE(object.monitored(true));
    EXPECT_NE(object.ticker(), nullptr);
    // Still the single true: the object counts as watched while a tag subscription remains.
    EXPECT_EQ(object.changes, std::vector<bool>{true});

    object.unsubscribe(&a);
    EXPECT_FALSE(object.monitored(true));
    EXPECT_EQ(object.ticker(), nullptr);
    EXPECT_EQ(object.changes, (std::vector<bool>{true, false}));
    spin(clock);
    EXPECT_EQ(object.reports, Strings{}) << "the ticker went before it reported";

    // This monitor never subscribed, yet the object calls onMonitored(false) again because nobody
    // is left. An override therefore has to bear the same value twice in a row.
    object.unsubscribe(&stranger);
    EXPECT_EQ(object.changes, (std::vector<bool>{true, false, false})) << "an unwatched object says so again";
}

TEST(Watchable, AFailedCatchUpSubscribesNothing)
{
    Clock clock(100);
    Object object(&clock);
    Doubles::Monitor monitor;
    object.failing = true;
    // The exception from onConnected passes through subscribe to the caller, and the checks below
    // show that no subscription, ticker or onMonitored call stays behind.
    EXPECT_THROW(monitor.subscribe(&object, false), std::runtime_error);
    EXPECT_FALSE(object.monitored(true));
    EXPECT_EQ(object.ticker(), nullptr);
    EXPECT_EQ(object.changes, std::vector<bool>{});
    EXPECT_EQ(monitor.following(), nullptr);
}

TEST(Ticker, ALagOfUpToFourSecondsIsMadeUpPerIdleMomentALongerOneAtOnce)
{
    struct Case
    {
        int lag;
        bool atOnce;
    };
    // The lags 4 and 5 lie on either side of the limit: up to 4 the seconds come one per idle
    // moment, from 5 on they come together.
    const Case cases[] = {{1, false}, {3, false}, {4, false}, {5, true}, {10, true}};
    for (const Case &c : cases)
    {
        Clock clock(100.5);
        Object object(&clock);
        Doubles::Monitor monitor;
        monitor.subscribe(&object, false);
        // Gets second 99 reported first, so that the lag is counted from second 100.
        spin(clock);
        monitor.take();

        // Seconds 100 to 100 + lag - 1 have completed unreported.
        clock.at(100 + c.lag + 0.25);
        // For a lag of 3 the clock stands at 103.25 and the seconds 100, 101 and 102 are expected;
        // 103 is still running.
        Strings expected;
        for (int i = 0; i < c.lag; ++i)
            expected.push_back("second " + std::to_string(100 + i));
        object.ticker()->onExpired();
        if (c.atOnce)
        {
            // Taken without running the loop: a long lag is made up within the onExpired call
            // itself.
            EXPECT_EQ(monitor.take(), expected) << "lag " << c.lag;
        }
        else
        {
            Strings reported;
            for (int i = 0; i < c.lag; ++i)
            {
                clock.spin();
                Strings one = monitor.take();
                // Checked in each iteration, since the comparison of the joined list would not
                // notice two seconds in one idle moment and none in the next.
                EXPECT_EQ(one.size(), 1u) << "lag " << c.lag << ", idle moment " << i;
                reported.insert(reported.end(), one.begin(), one.end());
            }
            EXPECT_EQ(reported, expected) << "lag " << c.lag;
        }
        spin(clock);
        EXPECT_EQ(monitor.take(), Strings{}) << "lag " << c.lag << ": every second once";
        EXPECT_EQ(object.ticker()->next(), 100 + c.lag);
    }
}

/// Work of the loop's normal priority that stays pending for a few iterations.
class Busy : private Norvander::Event::IdleHandler
{
public:
    Busy(Norvander::Event::Loop *loop, int times) : _idle(loop, this), _left(times) {}
    int ran = 0;

private:
    void onIdle() override
    {
        ++ran;
        // With 3 the count goes 2, 1, 0 and the third call stops the watcher. The count has to
        // start at 1 or more: from 0 it would go to -1 and miss the stop.
        if (--_left == 0) _idle.stop();
    }

    Norvander::Event::IdleWatcher _idle;
    int _left;
};

TEST(Ticker, TicksWaitForWorkOfHigherPriority)
{
    Clock clock(100.5);
    Object object(&clock);
    Doubles::Monitor monitor;
    monitor.subscribe(&object, false);
    monitor.take();
    Busy busy(&clock, 3);
    // Exactly as many iterations as Busy has work for, so the ticker's idle moment has had no turn
    // yet.
    for (int i = 0; i < 3; ++i)
        clock.spin();
    EXPECT_EQ(busy.ran, 3);
    EXPECT_EQ(monitor.take(), Strings{}) << "the loop had other work in every iteration";
    spin(clock);
    EXPECT_EQ(monitor.take(), Strings{"second 99"});
}

TEST(Watchable, TransferMovesEverySubscription)
{
    Clock clock(100.5);
    Object from(&clock, "from"), to(&clock, "to");
    Doubles::Monitor all, a;
    all.subscribe(&from, false);
    a.subscribe(&from, tag("A"), false);
    all.take();
    a.take();

    from.transfer(&from);
    EXPECT_TRUE(from.monitored(false));
    EXPECT_EQ(from.changes, std::vector<bool>{true}) << "a transfer to itself does nothing";

    from.transfer(&to);
    // A moved monitor gets the catch-up of its new object, and a tag subscription keeps its tag.
    EXPECT_EQ(all.take(), Strings{"catchup to"});
    EXPECT_EQ(a.take(), Strings{"catchup to A"});
    EXPECT_EQ(all.following(), &to);
    EXPECT_EQ(a.following(), &to);
    EXPECT_FALSE(from.monitored(true));
    EXPECT_EQ(from.ticker(), nullptr);
    EXPECT_EQ(from.changes.back(), false);
    EXPECT_EQ(to.changes, std::vector<bool>{true});
    EXPECT_EQ(all.position(), 0) << "without history";

    spin(clock);
    // The loop had not run before the transfer, so second 99 was still due; it is reported by the
    // new object alone.
    EXPECT_EQ(from.reports, Strings{});
    EXPECT_EQ(to.reports, (Strings{"all 99", "A 99"}));
}

TEST(Watchable, ADestroyedObjectTellsEachMonitorOnce)
{
    Clock clock(100.5);
    Doubles::Monitor all, a;
    auto object = std::make_unique<Object>(&clock);
    // the address only: the object is freed before it is compared
    auto gone = reinterpret_cast<std::uintptr_t>(static_cast<Status::Watchable *>(object.get()));
    // Compares numbers instead of pointers, because the value of a pointer to a freed object may
    // no longer be used.
    auto addresses = [](const std::vector<Status::Watchable *> &objects)
    {
        std::vector<std::uintptr_t> result;
        for (Status::Watchable *object : objects)
            result.push_back(reinterpret_cast<std::uintptr_t>(object));
        return result;
    };
    all.subscribe(object.get(), false);
    // Together with the line above and the one below, this monitor holds three subscriptions but
    // must be told of the end only once.
    object->subscribe(&all);
    object->subscribe(tag("B"), &all);
    a.subscribe(object.get(), tag("A"), false);
    clock.spin();

    object.reset();
    EXPECT_EQ(addresses(all.gone()), std::vector<std::uintptr_t>{gone});
    EXPECT_EQ(addresses(a.gone()), std::vector<std::uintptr_t>{gone});
    EXPECT_EQ(all.following(), nullptr);
    // Neither the ticker's watchers nor the monitors' destructors may reach the freed object.
    spin(clock);
}

TEST(NodeMap, ForwardsToEveryNode)
{
    Clock clock(100);
    Doubles::Monitor all, a;
    Status::NodeMap<int, Object> map;
    EXPECT_FALSE(map.monitored(true));
    map.map().try_emplace(2, &clock, "two");
    map.map().try_emplace(1, &clock, "one");
    EXPECT_FALSE(map.monitored(true));
    all.subscribe(&map.map().at(1), false);
    a.subscribe(&map.map().at(2), tag("A"), false);
    all.take();
    a.take();
    EXPECT_TRUE(map.monitored(false));

    map.notify(Events::Message("everyone"));
    EXPECT_EQ(all.take(), Strings{"everyone"});
    EXPECT_EQ(a.take(), Strings{"everyone"});
    // Both nodes get the call. The monitor on node 1 has no tag and hears it, the one on node 2
    // asked for A and does not.
    map.notify(tag("B"), Events::Message("about B"));
    EXPECT_EQ(all.take(), Strings{"about B"});
    EXPECT_EQ(a.take(), Strings{});

    all.leave();
    EXPECT_FALSE(map.monitored(false)) << "only a tag subscription is left";
    EXPECT_TRUE(map.monitored(true));
}

} // namespace
