// The flood reduction of a sending MTA towards a domain group on a fake clock: the pause, the reduced phase and the
// end, what a delivery or the console's revive does in each, the log lines and the "reduced" and "normalized"
// events; and the "capacity" events of the four sending nodes with their sources.
#include "../database/lines.h"
#include "capacity/json.h"
#include "capacity/setting.h"
#include "capacity/settings.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "fixtures/dnsservers.h"
#include "foundation/json/value.h"
#include "global/log.h"
#include "identifier/expirabledomain.h"
#include "local/pauses.h"
#include "rabbitmq/hub.h"
#include "status/clock.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/doubles/monitor.h"
#include "status/json.h"
#include "status/limits.h"
#include "status/monitors/events.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/reduced.h"
#include "status/pools/pool.h"
#include "status/pools/pooldomaingroup.h"
#include "status/queues/paused.h"
#include "status/root/root.h"
#include "status/settings.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Status
{

/// The pair's timer runs on libev's clock, which the tests cannot move: they fire it themselves.
class FloodProbe
{
public:
    // Calls the timer's handler directly. The handler goes by the loop's clock, so move that clock
    // first: fired before a phase has ended, it only sets the timer again.
    static void expire(MtaDomainGroup *pair) { pair->onExpired(); }
    static bool running(const MtaDomainGroup *pair) { return pair->_timer.loop() != nullptr; }
    // Real seconds on libev's clock, which is why the tests compare it with a tolerance.
    static double remaining(const MtaDomainGroup *pair) { return pair->_timer.remaining(); }
    /// Pauses all of the pair's messages, as a pause row of its own would.
    static void pause(MtaDomainGroup *pair, const Local::Pauses &pauses) { pair->_paused = Paused(pauses); }
};

} // namespace Status

namespace
{

using Norvander::Dns::Hostname;
using Norvander::Dns::IpAddress;
using Norvander::JSON::Value;
using Status::FloodProbe;
using Strings = std::vector<std::string>;
using Columns = std::vector<std::pair<std::string, std::string>>;

// Whole seconds as a double, so that offsets such as T + 30 compare exactly with the ends of the
// phases.
constexpr double T = double(Tests::Settings::now);
const IpAddress local("192.0.2.10", false);

/// A console monitor that also keeps each event's JSON.
class Monitor : public Doubles::Monitor
{
public:
    void notify(const Events::Message &message) const override
    {
        // The message is only lent by reference, so its JSON is built here, with the state that
        // holds at the moment of the event.
        Doubles::Monitor::notify(message);
        json.push_back(message.json());
    }

    /// The "state" of every "reduced" event so far; taking them forgets every event.
    Strings states()
    {
        Strings result;
        for (const Value &event : json)
            if (event.get("event").str() == "reduced") result.push_back(event.get("state").str());
        // Clears only after the states were copied out. Events of other names are lost too, so
        // read events() first when both matter.
        take();
        return result;
    }

    /// The names of the events so far; taking them forgets every event.
    Strings take()
    {
        // Both lists are emptied together. Otherwise states() would report events whose names were
        // already taken.
        json.clear();
        return Doubles::Monitor::take();
    }

    // Mutable because notify() is const.
    mutable std::vector<Value> json;
};

/// The member names of an object, in order.
Strings keys(const Value &object)
{
    Strings result;
    object.members([&result](const char *name, const Value &) { result.push_back(name); });
    return result;
}

/// One MTA (host name mta.flood.test) towards the group of flood.test, over a settings database whose capacity
/// and flood rows each test writes first. The clock stands at T until a test moves it.
class FloodTest : public testing::Test
{
protected:
    // One database serves the whole suite, so rows outlive a test and SetUp() has to delete them.
    static void SetUpTestSuite() { settings = std::make_unique<Tests::Settings>(); }
    static void TearDownTestSuite() { settings.reset(); }

    void SetUp() override
    {
        // Only the tables that these tests write to or depend on are emptied.
        for (const char *table : {"capacity", "capacity_rules", "flood_responses", "paused"})
            settings->exec(std::string("delete from ") + table);
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, *settings->config);
    }

    void TearDown() override
    {
        // The monitor goes first, while the pair it subscribed to still exists.
        monitor.reset();
        // True for a test that never called build(), and for the second call after a test has run
        // TearDown() itself.
        if (root == nullptr) return;
        destination->queue().mainQueue().release(false);
        // The pool keeps its own pair under the group's address. It is removed while the MTA can
        // still name its pool, and before the group is destroyed.
        mta->pool()->domaingroups().map().erase(destination.get());
        mta.reset();
        // Lookups still under way get their chance to finish before the domain and the group are
        // destroyed.
        settle();
        domain.reset();
        destination.reset();
        // Last of the status objects, because the others were built with a pointer to it.
        root.reset();
    }

    /// A stored capacity "c<id>" for the group's domain.
    void capacity(int id, const Columns &columns)
    {
        settings->capacity(id, 0, columns);
        // The rule and the capacity share one id, so the 7 a test passes in is also the 7 it finds
        // among the sources.
        settings->exec("insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values (" +
                       std::to_string(id) + ", -1, '', 'flood.test', " + std::to_string(id) + ")");
    }

    /// A flood response "slow down" matching "too fast" as a substring.
    void flood(int id, int pause, int duration, const Columns &columns = {{"domain_maxconnections", "1"}})
    {
        settings->exec("insert into flood_responses (id, name, type, pattern, pause, duration) values (" +
                       std::to_string(id) + ", 'slow down', 'substr', 'too fast', " + std::to_string(pause) + ", " +
                       std::to_string(duration) + ")");
        // The limits are set in a second statement, so that each test can choose its own columns.
        settings->exec("update flood_responses set " + Tests::limits(columns) + " where id = " + std::to_string(id));
    }

    /// The root, the MTA and its pair with the group as the rows now stand; with a monitor of the pair.
    void build(bool watched = true)
    {
        Fixtures::DnsServers::ensure();
        root = std::make_unique<Status::Root>(&loop, hub.get(), nullptr, *settings->config, settings->snapshot(),
                                              nullptr, nullptr);
        // Done before the MTA and the groups are created from this root.
        Tests::unmachined(*root, loop);
        auto info = std::make_shared<Status::MtaInfo>(local, Hostname("mta.flood.test", false), false);
        mta = std::make_unique<Status::Mta>(root.get(), local, info, nullptr);
        destination = std::make_unique<Status::DomainGroup>(root.get(), Hostname("flood.test"),
                                                            Identifier::ExpirableDomain(), nullptr);
        pair = mta->domaingroup(destination.get(), true);
        domain = std::make_unique<Status::Domain>(root.get(), Hostname("flood.test", false), false);
        // Lets the lookups started so far finish before the domain is put into the group, and sets
        // the clock to T.
        settle();
        // a group with a domain is one that monitors see
        domain->install(destination.get());
        // Without a monitor the optional stays empty, so a test that calls build(false) must not
        // use it.
        if (!watched) return;
        monitor.emplace();
        monitor->subscribe(pair, false);
        // its catch-up is another test's
        monitor->take();
        // Tells the root that one monitor is open, so that events are worth building.
        root->monitors(1);
    }

    void settle()
    {
        // Real time, since the loop's own clock stands still. Running out of time ends the wait
        // without failing the test.
        double deadline = ev_time() + 5;
        // Each round blocks until something happens, and the deadline is looked at between rounds.
        while (root->dns()->active() > 0 && ev_time() < deadline)
            ev_run(loop.loop(), EVRUN_ONCE);
        loop.at(T);
    }

    /// The flood reply of a connection at T + offset.
    void reply(double offset, uint32_t id = 6)
    {
        // The clock moves before the call, because the reduction takes its start from it. The
        // default id is that of the flood response most tests store.
        loop.at(T + offset);
        pair->reduce(id, 421, Value("4.7.0 too fast"));
    }

    void expire(double offset)
    {
        loop.at(T + offset);
        FloodProbe::expire(pair);
    }

    void deliver(double offset)
    {
        // Reports one delivered message, which counts towards the reduction only once its pause is
        // over.
        loop.at(T + offset);
        pair->delivered(1);
    }

    /// The pair's own pauses hold all its messages from now on.
    void paused()
    {
        // The row is needed only while the pauses are read. Deleting it afterwards leaves the set
        // already given to the pair in force.
        settings->pause(1, 7, "");
        FloodProbe::pause(pair, *settings->pauses());
        settings->exec("delete from paused");
    }

    // The limit in force now: 10 when no capacity is stored, and the flood response's value while
    // a reduction holds.
    int connections() const { return pair->capacity().domain.maxconnections.value(); }

    /// The "reduced" event of the pair as it would be built now.
    Value event() const { return Events::Reduced(pair, pair->reduced()).json(); }

    // Declared before the objects that get its address, so it is destroyed after them.
    Tests::Clock loop{T};
    static inline std::unique_ptr<Tests::Settings> settings;
    RabbitMQTest::Application application;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    std::unique_ptr<Status::Root> root;
    std::unique_ptr<Status::Mta> mta;
    std::unique_ptr<Status::DomainGroup> destination;
    std::unique_ptr<Status::Domain> domain;
    // Not owned here: the pair lives in the MTA's map and goes with the MTA.
    Status::MtaDomainGroup *pair = nullptr;
    std::optional<Monitor> monitor;
    DatabaseTest::Lines lines;
};

// With a pause of 30 and a duration of 300 the pair is paused until T + 30, reduced until T + 330
// and then finished.
TEST_F(FloodTest, PausesThenReducesThenEndsAndTheStateFollowsTheClock)
{
    // Four differs from both the default of 10 and the flood response's 1, so each check shows
    // which limits are in force.
    capacity(7, {{"domain_maxconnections", "4"}});
    flood(6, 30, 300);
    build();
    ASSERT_EQ(connections(), 4);
    EXPECT_EQ(pair->queue().maximum(), 50u);

    reply(0);
    EXPECT_TRUE(pair->queue().paused());
    EXPECT_EQ(connections(), 1) << "the flood response's limits at once";
    // The flood response does not join the list of sources; it lowers the values and leaves the
    // stored capacity's id alone.
    EXPECT_EQ(pair->capacity().sources, std::vector<uint32_t>{7}) << "values only";
    EXPECT_EQ(monitor->take(), (Strings{"reduced", "capacity"}));
    EXPECT_NEAR(FloodProbe::remaining(pair), 30, 1);

    // Each end already belongs to the next phase: at 30.0 the pair is reduced and at 330.0 it is
    // finished.
    for (auto [offset, state] : {std::pair{29.0, "paused"}, {30.0, "reduced"}, {329.0, "reduced"}, {330.0, "finished"}})
    {
        // Only the clock moves and no timer fires, so the state is worked out from the times
        // whenever an event is built.
        loop.at(T + offset);
        EXPECT_EQ(event().get("state").str(), state) << "T + " << offset;
    }

    expire(30);
    EXPECT_EQ(monitor->states(), Strings{"reduced"});
    EXPECT_FALSE(pair->queue().paused());
    EXPECT_EQ(pair->queue().maximum(), 5u) << "a short queue while the limits are reduced";
    EXPECT_EQ(connections(), 1);
    // The timer now aims at T + 330, and 30 of those seconds have passed.
    EXPECT_NEAR(FloodProbe::remaining(pair), 300, 1);

    expire(330);
    // events() leaves the list in place, so the next line can still read the states from the same
    // events.
    EXPECT_EQ(monitor->events(), (Strings{"reduced", "capacity"})) << "finished, then the recomputed capacity";
    EXPECT_EQ(monitor->states(), Strings{"finished"});
    EXPECT_EQ(connections(), 4) << "recomputed without the flood response";
    EXPECT_EQ(pair->queue().maximum(), 5u) << "nothing was delivered since the pause: still the short queue";
    EXPECT_FALSE(pair->queue().paused());
    EXPECT_FALSE(pair->reduced().active());
}

// A delivery in the pause frees the queue at once, while the lowered limits and the timer carry on
// as before.
TEST_F(FloodTest, ADeliveryDuringThePauseRecoversTheQueueButNotTheReduction)
{
    flood(6, 30, 300);
    build();
    reply(0);
    monitor->take();
    // Drops the lines written by the reply, so that only those of the delivery are compared.
    lines.clear();

    // Ten seconds into a pause of 30, so the reduced phase has not begun.
    deliver(10);
    EXPECT_FALSE(pair->queue().paused());
    EXPECT_EQ(pair->queue().maximum(), 50u) << "maxqueue of the stored capacity";
    EXPECT_EQ(pair->reduced().delivered(), 0u) << "the pause phase is not over";
    EXPECT_EQ(monitor->take(), Strings{"normalized"});
    EXPECT_EQ(lines.starting("[RECOVERED] '", Norvander::Logging::info),
              Strings{"[RECOVERED] 'mta.flood.test (192.0.2.10) on domain flood.test"});
    EXPECT_EQ(connections(), 1) << "the limits stay reduced";

    // the timer was left alone
    expire(30);
    EXPECT_EQ(monitor->states(), Strings{"reduced"});
    // The end of the pause shortens the queue again, from the 50 that the early delivery had
    // restored.
    EXPECT_EQ(pair->queue().maximum(), 5u);

    // Ten seconds into the reduced phase, so this delivery is counted.
    deliver(40);
    EXPECT_EQ(pair->reduced().delivered(), 1u);
    EXPECT_EQ(monitor->take(), Strings{}) << "the queue was not paused: nothing else";
    // Still the one line from T + 10; this delivery adds none.
    EXPECT_EQ(lines.starting("[RECOVERED] '", Norvander::Logging::info).size(), 1u);

    // The delivery counted at T + 40 is what lets the queue return to 50 here. Without one it
    // would stay at 5.
    expire(330);
    EXPECT_EQ(monitor->states(), Strings{"finished"});
    EXPECT_EQ(connections(), 10);
    EXPECT_EQ(pair->queue().maximum(), 50u) << "after deliveries the limit follows the recomputed capacity";
}

// Two things hold the queue here, the reduction and the pair's own pause, and the end of one must
// not undo the other.
TEST_F(FloodTest, ThePairsOwnPauseHoldsTheQueueThroughTheReduction)
{
    flood(6, 30, 300);
    build();
    // Set before the reply, so that the pause is already in place when the reduction starts.
    paused();
    reply(0);
    monitor->take();

    // Without the pair's own pause this delivery would free the queue and send "normalized".
    deliver(10);
    EXPECT_TRUE(pair->queue().paused());
    EXPECT_EQ(monitor->take(), Strings{});

    expire(30);
    // The phase changes and is reported although the queue stays held.
    EXPECT_EQ(monitor->states(), Strings{"reduced"});
    EXPECT_TRUE(pair->queue().paused());
    EXPECT_NEAR(FloodProbe::remaining(pair), 300, 1) << "moved to the end of the reduced phase";
}

TEST_F(FloodTest, TheFloodLineNamesTheResponseTheMtaAndTheGroup)
{
    flood(6, 30, 300);
    build();
    // Forgets what was logged while the objects were built.
    lines.clear();
    reply(0);
    EXPECT_EQ(lines.starting("[FLOOD] '", Norvander::Logging::info),
              Strings{"[FLOOD] 'slow down' (6) triggered for mta.flood.test (192.0.2.10) on domain flood.test "
                      "(\"4.7.0 too fast\")"});
}

// The last valid reply decides: it replaces the start, the id and the times of the reduction
// before it.
TEST_F(FloodTest, ALaterReplyStartsTheReductionAgainAndAnUnknownOneIsIgnored)
{
    flood(6, 30, 300);
    // A pause of zero, to reach the lower bound of one second.
    flood(8, 0, 60);
    build();

    lines.clear();
    // No row has id 99, so the reply leaves no trace: no reduction, no event, no log line and no
    // change of the limits.
    reply(0, 99);
    EXPECT_EQ(pair->reduced().id(), 0u) << "a response gone from the settings";
    EXPECT_FALSE(pair->queue().paused());
    EXPECT_EQ(monitor->take(), Strings{});
    EXPECT_EQ(lines.starting("[FLOOD] '", Norvander::Logging::info), Strings{});
    EXPECT_EQ(connections(), 10);

    reply(0);
    // The second reply restarts the pause, which now ends at T + 35 and not at T + 30.
    reply(5);
    EXPECT_EQ(pair->reduced().start(), T + 5);
    EXPECT_EQ(monitor->states(), (Strings{"paused", "paused"}));
    // the first reply's timer fires within the second pause and moves itself to its end
    expire(30);
    EXPECT_EQ(monitor->states(), Strings{});
    EXPECT_TRUE(pair->queue().paused());
    // The pause that began at T + 5 ends at T + 35, five seconds after this call.
    EXPECT_NEAR(FloodProbe::remaining(pair), 5, 1);
    expire(35);
    EXPECT_EQ(monitor->states(), Strings{"reduced"});

    // a shorter pause than the timer's moves the timer to its end
    reply(40, 8);
    EXPECT_EQ(pair->reduced().id(), 8u);
    EXPECT_EQ(pair->reduced().pause(), 1.0) << "a pause shorter than a second is one second";
    EXPECT_EQ(pair->reduced().duration(), 60.0);
    EXPECT_TRUE(pair->queue().paused());
    // A narrower tolerance than elsewhere, because only one second is expected.
    EXPECT_NEAR(FloodProbe::remaining(pair), 1, 0.5);
}

// Reviving shortens the phase that runs to the time already spent in it. The timer then ends that
// phase as if it had run out by itself.
TEST_F(FloodTest, ReviveEndsThePhaseThatRuns)
{
    flood(6, 30, 300);
    build();
    reply(0);
    monitor->take();

    loop.at(T + 10);
    pair->revive();
    // The pause is cut from 30 to the 10 seconds that have passed, so it ends now.
    EXPECT_EQ(pair->reduced().pause(), 10.0);
    EXPECT_TRUE(pair->queue().paused()) << "not before the next loop iteration";
    // Lets the timer fire by itself, without the probe, to show that revive() really set it.
    loop.spin();
    EXPECT_EQ(monitor->states(), Strings{"reduced"});
    EXPECT_FALSE(pair->queue().paused());
    // The reduced phase keeps its full length and now runs from T + 10 to T + 310.
    EXPECT_NEAR(FloodProbe::remaining(pair), 300, 1);

    loop.at(T + 100);
    pair->revive();
    // The duration counts from the end of the shortened pause: 100 - 10 = 90.
    EXPECT_EQ(pair->reduced().duration(), 90.0);
    loop.spin();
    EXPECT_EQ(monitor->states(), Strings{"finished"});
    EXPECT_EQ(connections(), 10);
    EXPECT_FALSE(pair->reduced().active());
    EXPECT_FALSE(FloodProbe::running(pair));
}

TEST_F(FloodTest, ReviveWithoutAReductionAppliesThePauseSet)
{
    // Both rounds run within one test, so SetUp() is not called between them.
    for (bool paused : {false, true})
    {
        SCOPED_TRACE(paused ? "paused pair" : "pair without pause");
        build(false);
        // The loop variable hides the fixture's method of the same name, hence the explicit this.
        if (paused) this->paused();
        // The queue starts in the opposite state, so revive() has to change it in both rounds.
        pair->queue().paused(!paused);
        pair->revive();
        EXPECT_EQ(pair->queue().paused(), paused);
        EXPECT_FALSE(FloodProbe::running(pair));
        // Destroys this round's objects before the next build(). The fixture's own call at the end
        // then finds no root and returns early.
        TearDown();
    }
}

// The phase is read from the times that are handed over, so the receiving pair joins the reduction
// where it stands.
TEST_F(FloodTest, AReductionTakenOverInItsReducedPhaseStillEnds)
{
    flood(6, 30, 300);
    build();
    reply(0);
    // Copied during the pause. It holds times and not a phase, so at T + 40 the copy also says
    // reduced.
    Status::Reduced copy(pair->reduced());
    expire(30);
    loop.at(T + 40);

    // as a merge of groups hands it to the MTA's pair for the other group
    auto other = std::make_unique<Status::DomainGroup>(root.get(), Hostname("other.test"),
                                                       Identifier::ExpirableDomain(), nullptr);
    auto *target = mta->domaingroup(other.get(), true);
    // Held on purpose, so that install() has to free the queue for a reduction whose pause is
    // over.
    target->queue().paused(true);
    target->install(std::move(copy));
    EXPECT_FALSE(target->queue().paused());
    EXPECT_TRUE(target->used());
    // The end stays at 30 + 300 = 330 seconds after T, and 40 of them have passed.
    EXPECT_NEAR(FloodProbe::remaining(target), 290, 1) << "the end of the reduced phase";
    // The MTA and its pool both keep pairs under this group's address, so both go before the group
    // does at the end of the test.
    mta->domaingroups().map().erase(other.get());
    mta->pool()->domaingroups().map().erase(other.get());
}

// Connections can still hold the old pair after its domain has moved, so a reply that arrives
// there must reach the pair now in charge.
TEST_F(FloodTest, AReplacedGroupsReductionKeepsItsLimitsAndLaterRepliesReachTheSuccessor)
{
    flood(6, 30, 300);
    build();
    reply(0);
    ASSERT_EQ(connections(), 1);

    // a lookup with other answers puts the domain into a new group, whose pair takes over the reduction
    auto other = std::make_unique<Status::DomainGroup>(root.get(), Hostname("other.test"),
                                                       Identifier::ExpirableDomain(), nullptr);
    auto *target = mta->domaingroup(other.get(), true);
    // Shows that the limit of 1 below comes from the transfer and was not there before.
    EXPECT_NE(target->capacity().domain.maxconnections.value(), 1);
    loop.at(T + 5);
    // The reduction is handed over before the domain moves to the other group.
    pair->transfer(target);
    domain->install(other.get());
    EXPECT_EQ(target->capacity().domain.maxconnections.value(), 1) << "the lowered limits, not only the phases";
    EXPECT_TRUE(target->paused(false));

    // a connection made for the old pair hits the flood again: the pair of the domain's group now reduces
    lines.clear();
    // Sent to the old pair on purpose. Its own start stays at T, while the successor's moves to T
    // + 40.
    reply(40);
    EXPECT_EQ(target->reduced().start(), T + 40);
    EXPECT_EQ(pair->reduced().start(), T);
    EXPECT_EQ(lines.starting("[FLOOD] '", Norvander::Logging::info),
              Strings{"[FLOOD] 'slow down' (6) triggered for mta.flood.test (192.0.2.10) on domain flood.test "
                      "(\"4.7.0 too fast\")"});

    // with the domain back, the old pair answers for itself again
    domain->install(destination.get());
    reply(50);
    EXPECT_EQ(pair->reduced().start(), T + 50);
    EXPECT_EQ(target->reduced().start(), T + 40);
    // The successor is destroyed while the old pair has already passed replies to it. The next
    // reply must not touch it any more.
    mta->domaingroups().map().erase(other.get());
    mta->pool()->domaingroups().map().erase(other.get());
    reply(60);
    EXPECT_EQ(pair->reduced().start(), T + 60) << "a successor that went is forgotten";
}

TEST_F(FloodTest, TheReducedEventCountsTheDurationFromTheStart)
{
    flood(6, 30, 300);
    build();
    reply(0);
    // Ten seconds in, the pause has 20 left. The duration only begins after the pause, so its
    // elapsed time is 10 - 30 = -20 and 330 - 10 = 320 remain.
    loop.at(T + 10);
    EXPECT_EQ(Tests::compact(event()),
              R"({"event":"reduced","from":"192.0.2.10","mta":"192.0.2.10","to":"flood.test","domain":"flood.test",)"
              R"("since":"2024-01-02 03:04:05","pause":{"elapsed":10.0,"remaining":20.0,"required":30.0},)"
              R"("duration":{"elapsed":-20.0,"remaining":320.0,"required":300.0},"code":421,)"
              R"("message":"4.7.0 too fast","id":6,"state":"paused"})");
    EXPECT_EQ(
        Tests::compact(Events::Normalized(pair).json()),
        R"({"event":"normalized","from":"192.0.2.10","mta":"192.0.2.10","to":"flood.test","domain":"flood.test"})");
}

TEST_F(FloodTest, CapacityEventsShowTheDefaultsAndTheStoredSourcesStillThere)
{
    // No monitor is needed, because the events are built directly.
    build(false);
    auto installed = root->snapshot()->capacities();
    // Lists no sources, so the events can show only the built-in defaults.
    Capacity::Setting setting;
    struct Node
    {
        const char *what;
        Value event;
        Strings identity;
    };
    const Node nodes[] = {
        {"pool", Events::Capacity(mta->pool(), *installed, setting).json(), {"event", "from", "pool"}},
        {"pool pair",
         Events::Capacity(pair->pooldomaingroup(), *installed, setting).json(),
         {"event", "from", "pool", "to", "domain"}},
        {"mta", Events::Capacity(mta.get(), *installed, setting).json(), {"event", "from", "mta"}},
        {"mta pair",
         Events::Capacity(pair, *installed, setting, pair->reduced()).json(),
         {"event", "from", "mta", "to", "domain"}},
    };
    for (const Node &node : nodes)
    {
        SCOPED_TRACE(node.what);
        Strings names = keys(node.event);
        // The members that name the node come first and in this order.
        EXPECT_EQ(Strings(names.begin(), names.begin() + node.identity.size()), node.identity);
        EXPECT_EQ(names.back(), "sources");
        // These two keys appear inside the entries of the sources, not on the event itself.
        EXPECT_FALSE(node.event.contains("retry_bind_errors"));
        EXPECT_FALSE(node.event.contains("maxqueue"));
        EXPECT_FALSE(node.event.contains("reduced"));
        EXPECT_EQ(Tests::compact(node.event.get("sources")),
                  "[" + Tests::compact(Capacity::Json(Capacity::Setting(), true)) + "]")
            << "the built-in defaults alone, with every key";
    }

    capacity(7, {{"domain_maxconnections", "4"}});
    auto reloaded = std::make_shared<const Capacity::Settings>(settings->db.get());
    // Only 7 has a row. The event then lists the defaults and c7, which makes two entries, and
    // skips 3.
    setting.sources = {7, 3};
    Events::Capacity event(pair, *reloaded, setting, pair->reduced());
    ASSERT_EQ(event.sources().size(), 2u) << "3 was deleted";
    Value stored = event.sources().get(1);
    EXPECT_EQ(stored.get("id").numeric(), 7);
    EXPECT_EQ(stored.get("name").str(), "c7");
    EXPECT_EQ(stored.get("domain_maxconnections").numeric(), 4);
    Strings members = keys(stored);
    // The id and the name follow the limits at the end of an entry.
    EXPECT_EQ(Strings(members.end() - 4, members.end()), (Strings{"retry_bind_errors", "maxqueue", "id", "name"}));
}

TEST_F(FloodTest, TheCapacityEventOfAReducedPairEndsWithTheFloodResponse)
{
    flood(6, 30, 300);
    build();
    reply(0);
    auto installed = root->snapshot()->capacities();
    // Builds a new event on each call, so that it shows the state at the clock's present time.
    auto built = [&] { return Events::Capacity(pair, *installed, pair->capacity(), pair->reduced()).json(); };

    loop.at(T + 10);
    Value paused = built();
    EXPECT_EQ(keys(paused).back(), "reduced");
    EXPECT_EQ(Tests::compact(paused.get("reduced")),
              R"({"since":"2024-01-02 03:04:05","pause":30.0,"duration":300.0,"state":"paused","code":421,)"
              R"("message":"4.7.0 too fast"})");
    Value sources = paused.get("sources");
    // The built-in defaults, then the flood response; no capacity is stored in this test.
    ASSERT_EQ(sources.size(), 2u);
    Value response = sources.get(1);
    Strings members = keys(response);
    EXPECT_EQ(Strings(members.end() - 6, members.end()),
              (Strings{"id", "name", "pause", "duration", "pattern", "type"}));
    EXPECT_FALSE(response.contains("maxqueue"));
    EXPECT_EQ(response.get("domain_maxconnections").numeric(), 1);
    EXPECT_EQ(response.get("pattern").str(), "too fast");
    EXPECT_EQ(response.get("type").str(), "substr");
    // The response's own pause is a whole number, while the running reduction above shows 30.0.
    EXPECT_EQ(response.get("pause").type(), fjson_type_int);

    loop.at(T + 30);
    EXPECT_EQ(built().get("reduced").get("state").str(), "reduced");

    // a reload without the response: the reduction is shown, its source is not
    settings->exec("delete from flood_responses");
    // Read anew from the database. The pair keeps its running reduction, which does not need the
    // row.
    auto reloaded = std::make_shared<const Capacity::Settings>(settings->db.get());
    Events::Capacity gone(pair, *reloaded, pair->capacity(), pair->reduced());
    EXPECT_TRUE(gone.json().contains("reduced"));
    EXPECT_EQ(gone.sources().size(), 1u);

    // No timer has fired, so the pair still holds the old reduction. The clock alone keeps it out
    // of the event, even with settings that still know the response.
    loop.at(T + 330);
    Value after = built();
    EXPECT_FALSE(after.contains("reduced"));
    EXPECT_EQ(after.get("sources").size(), 1u);
}

} // namespace
