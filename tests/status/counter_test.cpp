/*
 * Drives the status counters with a clock the test sets and compares sums, peaks and JSON with
 * values worked out by hand. Counts enter rings with one slot per second; the tagged and the
 * runtime counter build on them, and one second read from a tagged ring feeds the totals that the
 * events print. Setting the clock changes no total until something advances the ring, so the order
 * of clock steps, adds and reads matters. The tables of members and update methods are tied by
 * position and have to grow together.
 */
#include "status/base/tags.h"
#include "status/clock.h"
#include "status/counters/counter.h"
#include "status/counters/taggedcounter.h"
#include "status/counters/totals.h"
#include "status/json.h"
#include "status/monitors/counters.h"
#include "status/monitors/events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Norvander::JSON::Value;
using Tests::Clock;

Status::Tag tag(const char *text)
{
    return Status::Tag(Value(text));
}

Status::Tags tags(std::initializer_list<const char *> texts)
{
    Value array(fjson_type_array);
    for (const char *text : texts)
        array.append(Value(text));
    return Status::Tags(array);
}

TEST(Counter, TheWindowOfAMinute)
{
    Clock clock(100.9);
    Status::Counter<60> ring(&clock);
    EXPECT_EQ(ring.last(), 100) << "a whole second is the loop time truncated";
    ring.add(5);
    clock.at(101);
    ring.add(3);
    EXPECT_EQ(ring.read(100), 5u);
    EXPECT_EQ(ring.read(101), 3u);
    EXPECT_EQ(ring.total(), 8u);
    EXPECT_EQ(ring.peak(), 8u);

    clock.at(159);
    EXPECT_EQ(ring.read(100), 5u) << "the window still holds its first second";
    // At 160 the window is 101 to 160. read() holds the second against the clock and so hides the
    // 5, although the ring has not advanced and its total still includes it.
    clock.at(160);
    EXPECT_EQ(ring.read(100), 0u) << "outside the window";
    EXPECT_EQ(ring.read(101), 3u);
    EXPECT_EQ(ring.total(), 8u) << "reading expires nothing";
    ring.advance();
    EXPECT_EQ(ring.total(), 3u);
    clock.at(161);
    // Unlike total(), value() brings the ring up to the clock first: second 101 leaves without a
    // call of advance(), and last() moves to 161.
    EXPECT_EQ(ring.value(), 0u);
    EXPECT_EQ(ring.peak(), 8u);
    EXPECT_EQ(ring.last(), 161);
}

// The cases share one history and differ in when the last 2 are added. At 160 the window begins at
// 101, so the 4 goes and 1 + 2 = 3 stay; at 165 it begins at 106 and just the 2 is left. With the
// clock back at 102 all of 4 + 1 + 2 = 7 stays.
TEST(Counter, ExpiryAndTheClock)
{
    struct Case
    {
        const char *what;
        double later;
        uint64_t total;
        uint64_t atLater;
        uint64_t at105;
    };
    // Made at 100 with 4 counted at 100 and 1 at 105; then 2 more at `later`.
    const Case cases[] = {
        {"same second", 105, 7, 3, 3},
        {"the first second still inside", 159, 7, 2, 1},
        {"the first second just left", 160, 3, 2, 1},
        {"untouched for a window: cleared at once", 165, 2, 2, 0},
        {"much later", 100000, 2, 2, 0},
        {"clock set back: nothing expires, last moves back", 102, 7, 2, 0},
    };
    for (const Case &c : cases)
    {
        Clock clock(100);
        Status::Counter<60> ring(&clock);
        ring.add(4);
        clock.at(105);
        ring.add(1);
        clock.at(c.later);
        ring.add(2);
        EXPECT_EQ(ring.total(), c.total) << c.what;
        EXPECT_EQ(ring.read(static_cast<long>(c.later)), c.atLater) << c.what;
        // With the clock set back, last is 102 and second 105 lies ahead of it: it reads 0,
        // although its 1 is still part of the total of 7.
        EXPECT_EQ(ring.read(105), c.at105) << c.what;
        EXPECT_EQ(ring.last(), static_cast<int64_t>(c.later)) << c.what;
        EXPECT_EQ(ring.peak(), std::max<uint64_t>(5, c.total)) << c.what;
    }
}

// Seconds 60 apart share a slot, so a read has to reject a second the ring has not advanced to.
// Here the ring stays at 100 while the clock goes on to 160.
TEST(Counter, ASecondPastTheLastAdvanceReadsZero)
{
    Clock clock(100);
    Status::Counter<60> ring(&clock);
    ring.add(4);
    clock.at(160);
    // Slot 160 mod 60 still holds the 4 of second 100.
    EXPECT_EQ(ring.read(160), 0u);
    // 130 and 101 are inside the clock's window but after the last advance; 99 is before the
    // window.
    EXPECT_EQ(ring.read(130), 0u);
    EXPECT_EQ(ring.read(99), 0u);
    EXPECT_EQ(ring.read(101), 0u);
    // Adding 0 counts nothing but still advances the ring, which clears slot 40 before second 160
    // takes it over.
    ring.add(0);
    EXPECT_EQ(ring.read(160), 0u) << "advanced: the old count is gone, not read";
}

// The minute ring's edge at a day's length: at 87399 the window still begins at 1000 and holds 7 +
// 1; a second later it begins at 1001 and the 7 is gone.
TEST(Counter, LongWindows)
{
    Clock clock(1000);
    auto ring = std::make_unique<Status::Counter<86400>>(&clock);
    Status::Counter<86400> &day = *ring;
    day.add(7);
    clock.at(1000 + 86399);
    day.add(1);
    EXPECT_EQ(day.total(), 8u);
    clock.at(1000 + 86400);
    EXPECT_EQ(day.value(), 1u);
    EXPECT_EQ(day.peak(), 8u);
}

// The common ring counts a message once however many tags it has, so the tag rings do not add up
// to it: after the first call it holds 2, and a and b hold 2 each.
TEST(TaggedCounter, EveryTagOnceAndTheRingForAllMessages)
{
    Clock clock(100);
    Status::TaggedCounter<60> ring(&clock);
    ring.increment(tags({"a", "b"}), 2);
    EXPECT_EQ(ring.all().read(100), 2u);
    EXPECT_EQ(ring(tag("a"), 100), 2u);
    EXPECT_EQ(ring(tag("b"), 100), 2u);
    EXPECT_EQ(ring(tag("c"), 100), 0u) << "a tag without a ring";
    // Still 2, because asking for c above made no ring for it.
    EXPECT_EQ(ring.tags(), 2u);

    ring.increment(tags({"a", "a"}), 1);
    EXPECT_EQ(ring.all().read(100), 3u);
    EXPECT_EQ(ring(tag("a"), 100), 4u) << "a tag twice in the list counts twice";
    ring.increment(tags({}), 5);
    EXPECT_EQ(ring.all().read(100), 8u);

    clock.at(101);
    ring.increment(tags({"B"}), 1);
    std::vector<std::pair<std::string, unsigned long>> visited;
    unsigned long all =
        ring(101, [&](const Status::Tag &tag, unsigned long count) { visited.emplace_back(tag.text(), count); });
    // The test relies on no visiting order, so it sorts; upper case goes before lower case. B and
    // b are separate tags.
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(all, 1u);
    EXPECT_EQ(visited, (std::vector<std::pair<std::string, unsigned long>>{{"B", 1}, {"a", 0}, {"b", 0}}))
        << "every tag ring, also those with nothing in the second";
}

// A tag goes when its own ring has nothing left in the window. At 160 the window begins at 101,
// after a's second 100 but before b's 150; at 210 it begins at 151 and both go.
TEST(TaggedCounter, CleanupDropsIdleTags)
{
    struct Case
    {
        const char *what;
        double at;
        std::vector<const char *> left;
    };
    // "a" counted at 100, "b" at 150.
    const Case cases[] = {
        {"both inside the window", 159, {"a", "b"}},
        {"a minute without a", 160, {"b"}},
        {"a minute without anything", 210, {}},
    };
    for (const Case &c : cases)
    {
        Clock clock(100);
        Status::TaggedCounter<60> ring(&clock);
        ring.increment(tags({"a"}), 1);
        clock.at(150);
        ring.increment(tags({"b"}), 1);
        clock.at(c.at);
        ring.cleanup();
        EXPECT_EQ(ring.tags(), c.left.size()) << c.what;
        for (const char *left : c.left)
            EXPECT_EQ(ring(tag(left), left[0] == 'a' ? 100 : 150), 1u) << c.what << ": " << left;
    }

    Clock clock(100);
    Status::TaggedCounter<60> ring(&clock);
    ring.increment(tags({"a"}), 1);
    clock.at(200);
    ring.cleanup();
    ring.increment(tags({"a"}), 3);
    EXPECT_EQ(ring(tag("a"), 200), 3u) << "the next count makes the ring again";
}

TEST(RuntimeCounter, MinuteHourDayAndTotal)
{
    Clock clock(1000);
    // A day of slots each: too large for the stack.
    auto made = std::make_unique<Status::RuntimeCounter>(&clock),
         taken = std::make_unique<Status::RuntimeCounter>(&clock);
    Status::RuntimeCounter &deliveries = *made, &consumed = *taken;
    deliveries.add(2);
    consumed.add(1);
    clock.at(1030);
    deliveries.add(3);
    clock.at(1070);
    // Each pair is the current sum and the peak. At 1070 the minute begins at 1011: the 2 of
    // second 1000 have left, the 3 of 1030 remain, and the peak stays 5.
    EXPECT_EQ(Tests::compact(Events::Runtime::Wrapper(deliveries)),
              R"({"minute":[3,5],"hour":[5,5],"day":[5,5],"total":5})");
    EXPECT_EQ(deliveries.minute().last(), 1070) << "reporting advances the rings";
    // At 4600 the hour begins at 1001 and loses what was counted at 1000, which the day still
    // holds.
    clock.at(1000 + 3600);
    EXPECT_EQ(Tests::compact(Events::Runtime(deliveries, consumed).json()),
              R"({"event":"runtime",)"
              R"("deliveries":{"minute":[0,5],"hour":[3,5],"day":[5,5],"total":5},)"
              R"("consumed":{"minute":[0,1],"hour":[0,1],"day":[1,1],"total":1}})");
}

using Member = uint64_t Status::Totals::*;

// Declaration order, which is not the console's.
const Member members[] = {
    &Status::Totals::bytes,
    &Status::Totals::connects,
    &Status::Totals::reuses,
    &Status::Totals::attempts,
    &Status::Totals::unassignable,
    &Status::Totals::deliveries,
    &Status::Totals::errors,
    &Status::Totals::greylisted,
    &Status::Totals::strange,
    &Status::Totals::forcedErrors,
    &Status::Totals::forcedGreylisted,
    &Status::Totals::expired,
    &Status::Totals::norecipients,
    &Status::Totals::noips,
    &Status::Totals::notsecure,
    &Status::Totals::nobody,
    &Status::Totals::untriedErrors,
    &Status::Totals::untriedGreylisted,
    &Status::Totals::connections,
    &Status::Totals::connecting,
    &Status::Totals::idle,
    &Status::Totals::queue,
    &Status::Totals::assigned,
    &Status::Totals::parked,
};

// Each member gets its place in the table as its value, so a number in the output tells which
// member is printed there. 9, 10 and 11 (strange and the two forced ones) follow 16 (nobody).
TEST(Totals, WireOrder)
{
    Status::Totals totals;
    uint64_t n = 0;
    for (Member member : members)
        totals.*member = ++n;
    EXPECT_EQ(Tests::compact(Events::Counters::Wrapper(totals)),
              "[1,2,3,4,5,6,7,8,12,13,14,15,16,9,10,11,17,18,19,20,21,22,23,24]");

    Status::Totals twice;
    twice += totals;
    twice += totals;
    EXPECT_EQ(Tests::compact(Events::Counters::Wrapper(twice)),
              "[2,4,6,8,10,12,14,16,24,26,28,30,32,18,20,22,34,36,38,40,42,44,46,48]");
}

TEST(Totals, EmptyUnlessACounterOtherThanConnecting)
{
    EXPECT_FALSE(Status::Totals());
    for (size_t i = 0; i < std::size(members); ++i)
    {
        Status::Totals totals;
        totals.*members[i] = 1;
        EXPECT_EQ(static_cast<bool>(totals), members[i] != &Status::Totals::connecting) << "counter " << i;
    }
}

TEST(Counters, EachUpdateRaisesItsOwnCounter)
{
    using Update = void (Status::Counters::*)(const Status::Tag &, unsigned long);
    // Declaration order again, beside the members.
    const Update updates[] = {
        &Status::Counters::updateBytes,
        &Status::Counters::updateConnects,
        &Status::Counters::updateReuses,
        &Status::Counters::updateAttempts,
        &Status::Counters::updateUnassignable,
        &Status::Counters::updateDeliveries,
        &Status::Counters::updateErrors,
        &Status::Counters::updateGreylisted,
        &Status::Counters::updateStrange,
        &Status::Counters::updateForcedErrors,
        &Status::Counters::updateForcedGreylisted,
        &Status::Counters::updateExpired,
        &Status::Counters::updateNorecipients,
        &Status::Counters::updateNoips,
        &Status::Counters::updateNotsecure,
        &Status::Counters::updateNobody,
        &Status::Counters::updateUntriedErrors,
        &Status::Counters::updateUntriedGreylisted,
        &Status::Counters::updateConnections,
        &Status::Counters::updateConnecting,
        &Status::Counters::updateIdle,
        &Status::Counters::updateQueue,
        &Status::Counters::updateAssigned,
        &Status::Counters::updateParked,
    };
    // This catches a missing entry but not a wrong order, which shows up in the comparison of
    // update i with member i.
    static_assert(std::size(updates) == std::size(members));
    size_t i = 0;
    for (Update update : updates)
    {
        Status::Counters counters;
        (counters.*update)(tag("t"), 3);
        (counters.*update)(tag("t"), 4);
        // 3 + 4 = 7 in one member and 0 elsewhere. Comparing whole arrays also catches an update
        // that raises a second counter.
        Status::Totals expected;
        expected.*members[i] = 7;
        EXPECT_EQ(Tests::compact(Events::Counters::Wrapper(counters.counter(tag("t")))),
                  Tests::compact(Events::Counters::Wrapper(expected)))
            << "update " << i;
        EXPECT_FALSE(counters.totals()) << "the own totals are the walk's, not the per-tag callbacks'";
        EXPECT_EQ(counters.tagged().size(), 1u);
        ++i;
    }
}

// A snapshot of a small object with two pools, one of them empty, and a domain.
class Snapshot : public Status::Counters
{
public:
    Snapshot(const Status::TaggedCounter<60> &deliveries, long second)
    {
        // The call returns the count of all messages for the own totals and calls
        // updateDeliveries() for each tag ring on the way. A ring with 0 in that second is passed
        // on too, which gives its tag an entry with empty totals.
        _totals.deliveries +=
            deliveries(second, [this](const Status::Tag &tag, unsigned long count) { updateDeliveries(tag, count); });
        _totals.connecting = 1;
        _pool.errors = 2;
    }

    void pools(const Visitor &visitor) const override
    {
        // Only connecting is set, so these totals convert to false and the event names pool 0
        // without data.
        Status::Totals connecting;
        connecting.connecting = 3;
        visitor(Value(0), connecting);
        visitor(Value(1), _pool);
    }
    void domains(const Visitor &visitor) const override { visitor(Value("example.org"), _pool); }

private:
    Status::Totals _pool;
};

void extractAll(Events::Counters &event, const Status::Counters &counters)
{
    // Asks for every section, so one that is absent from the JSON was left out by the event and
    // not by the caller.
    event.extract_data(counters);
    event.extract_tags(counters);
    event.extract_pools(counters);
    event.extract_mtas(counters);
    event.extract_domains(counters);
    event.extract_ips(counters);
}

TEST(Counters, TheCountersEvent)
{
    // The tag is counted in second 100 and the snapshot is taken of 101, so its ring exists but
    // holds 0 there, while the own totals get the 2 untagged messages.
    Clock clock(100);
    Status::TaggedCounter<60> deliveries(&clock);
    deliveries.increment(tags({"a"}), 1);
    clock.at(101);
    deliveries.increment(tags({}), 2);

    Snapshot snapshot(deliveries, 101);
    Events::Counters all;
    extractAll(all, snapshot);
    EXPECT_EQ(Tests::compact(all.json()),
              R"({"event":"counters",)"
              R"("data":[0,0,0,0,0,2,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0],)"
              R"("tags":[{"name":"a"}],)"
              R"("pools":[{"name":0},{"name":1,"data":[0,0,0,0,0,0,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}],)"
              R"("domains":[{"name":"example.org","data":[0,0,0,0,0,0,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}]})")
        << "a tag with a ring but nothing in the second, and a pool with only a connection being set up, are "
           "listed without data; nothing lists mtas or ips";
    EXPECT_FALSE(all.skippable());

    Events::Counters one(tag("a"));
    Status::Counters bare;
    extractAll(one, bare);
    EXPECT_EQ(Tests::compact(one.json()), R"({"event":"counters","tag":"a"})")
        << "empty totals give no data, and the report of one tag has no tags";

    Events::Counters tagged(tag("a"));
    extractAll(tagged, snapshot);
    EXPECT_EQ(tagged.json().contains("tags"), false);
    EXPECT_EQ(tagged.json().contains("pools"), true);
}

} // namespace
