// The delivery-state root over a small settings database and the recording doubles of what it owns: its intake,
// its tag parking, releases, catch-up, the watcher walk over the delivery tree, and its counted DNS front end.
#include "config/localips.h"
#include "dns/hostname.h"
#include "dns/ipaddresses.h"
#include "dns/mxrecords.h"
#include "email/handler.h"
#include "email/message.h"
#include "fixtures/dnsservers.h"
#include "fixtures/rununtil.h"
#include "identifier/expirabledomain.h"
#include "local/externalmta.h"
#include "rabbitmq/check.h"
#include "rabbitmq/flushoperation.h"
#include "rabbitmq/hub.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/publishers.h"
#include "rabbitmq/temporary.h"
#include "rabbitmq/tempqueue.h"
#include "rabbitmq/topology/broker.h"
#include "rabbitmq/watchers.h"
#include "responses/matches.h"
#include "status/base/deliverable.h"
#include "status/base/tags.h"
#include "status/clock.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domaingroups.h"
#include "status/domains/domains.h"
#include "status/doubles/journal.h"
#include "status/doubles/monitor.h"
#include "status/json.h"
#include "status/monitors/events.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaevents.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtaloader.h"
#include "status/outcomes.h"
#include "status/pools/pool.h"
#include "status/pools/pooldomaingroup.h"
#include "status/pools/poolevents.h"
#include "status/pools/pools.h"
#include "status/publishing.h"
#include "status/queues/paused.h"
#include "status/recorder.h"
#include "status/root/root.h"
#include "status/settings.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Norvander::JSON::Value;
using Strings = std::vector<std::string>;
using Tests::Outcomes;
using Tests::Settings;
using Tests::tag;

/// A loop whose clock stands still at the settings' time, the settings, a broker connection without publishers
/// (nothing is parked on the broker) and the root built over them.
class RootTest : public testing::Test
{
protected:
    // Makes everything up to the hub but not the root: a test writes its settings first and then
    // calls build(), since the root is given a snapshot taken at that moment.
    void SetUp() override
    {
        Doubles::journal().clear();
        // arguments() is virtual and SetUp runs on the finished object, so a derived fixture's
        // arguments already count here.
        settings = std::make_unique<Settings>(arguments());
        // The sending MTAs of the tests exist as soon as their addresses are local.
        for (const char *address : {"192.0.2.7", "192.0.2.8", "192.0.2.9", "2001:db8::7"})
            settings->name(address, "mta.test");
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, *settings->config);
    }

    // The root was given the hub as a raw pointer, so it has to go before the hub does. A test may
    // have reset the root itself; settle() checks for that and the second reset does nothing.
    void TearDown() override
    {
        settle();
        root.reset();
        hub.reset();
    }

    /// The destinations of accepted messages resolve: their lookups end first, since a resolver that goes first
    /// drops its own lookup objects unanswered.
    void settle()
    {
        // ev_time() is real time, not the fixed clock of the test loop, so the five seconds do
        // pass. They are checked between turns of the loop, and a turn with EVRUN_ONCE blocks
        // until some event comes.
        double deadline = ev_time() + 5;
        while (root != nullptr && root->dns()->active() > 0 && ev_time() < deadline)
            ev_run(loop.loop(), EVRUN_ONCE);
    }

    // Command-line arguments for the settings; the fixture with a broker overrides this to name
    // the broker's address.
    virtual std::vector<std::string> arguments() const { return {}; }

    // Called by a test after its first settings are in the database. What is written later reaches
    // the root only when the test passes it on, through install() with a new snapshot or one of
    // the refresh() methods.
    void build()
    {
        root = std::make_unique<Status::Root>(&loop, hub.get(), nullptr, *settings->config, settings->snapshot(),
                                              nullptr, nullptr);
        Tests::unmachined(*root, loop);
        // Drops what building the root recorded, so that a test reads just what its own steps
        // cause.
        Doubles::journal().clear();
    }

    /// One sending MTA, which every message gets.
    void mta()
    {
        LocalIps ips = Tests::none();
        ips.insert(Norvander::Dns::IpAddress("192.0.2.7"));
        root->mtas().refresh(ips);
    }

    // Every message reports to the one `outcomes` of the fixture, so a test that checks several
    // messages in turn has to clear `published` or expect the sum. The tag number is raised before
    // use: the first message gets 1 and no two share one.
    std::shared_ptr<Email::Message> message(const char *record)
    {
        return std::make_shared<Email::Message>(&outcomes, settings->config->rabbit(), settings->config->email(),
                                                double(Settings::now), Norvander::JSON::parse(record), ++tags, 0);
    }

    // The loop comes first and the root last, because members are destroyed in reverse order: the
    // hub and the root hold pointers to the loop and must not outlive it.
    Tests::Clock loop{double(Settings::now)};
    std::unique_ptr<Settings> settings;
    RabbitMQTest::Application application;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    Outcomes outcomes;
    unsigned long tags = 0;
    std::unique_ptr<Status::Root> root;
};

// One row of the intake table: a record, an optional edit and what root->add() must do with the
// message. The counts are growth over the row, not totals, since one root takes in the whole
// table.
struct Intake
{
    // Printed with a failed check, to tell which row it was.
    const char *shows;
    const char *record;
    /// Edits the message before it is taken in (the rewrite actions of its consumption).
    std::function<void(Email::Message &)> rewrite;
    bool accepted;
    // The single result expected in `outcomes`; an empty text means that nothing is published yet,
    // because the message was accepted and now waits with its domain.
    const char *published;
    uint64_t consumed;
    /// Of the tags "a" and "b": the MTA's messages without recipient, the root's failed by rewrite.
    unsigned long norecipient, rewritten;
};

// Turns the decision already set on the message into a final one, so fail() or delay() has to be
// called before it. Clearing `rewritable` is what makes the difference: with the decision alone
// the root leaves the message to its domain.
void final(Email::Message &message)
{
    message.rewritable = false;
    message.nextattempt.decide(Email::NextAttempt::Rewrite);
}

// The pause here has a tag, so it does not refuse messages at the door: rows tagged "a" are still
// accepted. Compare the untagged pause in the next test, which refuses them.
TEST_F(RootTest, TheIntakeOfAMessage)
{
    settings->suppress("example.com", 550, "5.1.1", "Domain suppressed");
    settings->suppress("exact@example.org", 551, "5.1.2", "Address suppressed");
    settings->suppress("other.example", 552, "5.1.3", "Never reached");
    settings->pause(1, 7, "a");
    build();
    mta();
    // Shows the order of the checks by which answer wins. In the first row one message with two
    // tags raises `consumed` by 1 but the MTA's count by 2, one for "a" and one for "b".
    // Suppressed recipients are counted by neither of the two tag counters, a failing rewrite by
    // the root's.
    const Intake cases[] = {
        {"no recipient, counted once per tag", R"({"tags":["a","b"]})", nullptr, true,
         "failure: Missing destination address (5.1.0)", 1, 2, 0},
        {"a null recipient", R"({"recipient":null,"tags":["a"]})", nullptr, true,
         "failure: Missing destination address (5.1.0)", 1, 1, 0},
        {"a recipient that is no address", R"({"recipient":"not an address","tags":["b"]})", nullptr, true,
         "failure: Bad destination mailbox address syntax (5.1.3)", 1, 1, 0},
        {"a message seen before is not consumed again", R"({"seen":true,"tags":["a"]})", nullptr, true,
         "failure: Missing destination address (5.1.0)", 0, 1, 0},
        {"the suppressed domain in another case", R"({"recipient":"Someone@EXAMPLE.Com","tags":["a"]})", nullptr, true,
         "failure: Domain suppressed (5.1.1) 550", 1, 0, 0},
        {"the exact suppressed address", R"({"recipient":"exact@example.org"})", nullptr, true,
         "failure: Address suppressed (5.1.2) 551", 1, 0, 0},
        {"the suppressed local part in another case is not suppressed", R"({"recipient":"Exact@example.org"})", nullptr,
         true, "", 1, 0, 0},
        {"another domain is not suppressed", R"({"recipient":"someone@example.net"})", nullptr, true, "", 1, 0, 0},
        {"a final trigger failed it", R"({"recipient":"someone@example.net","tags":["a","b"]})",
         [](Email::Message &m)
         {
             // The outcome first, then final(), which only seals what has been chosen.
             m.nextattempt.fail();
             final(m);
         },
         true, "failure: Failed by rewrite rule (5.7.1)", 1, 0, 2},
        {"a final trigger delayed it", R"({"recipient":"someone@example.net","tags":["a"]})",
         [](Email::Message &m)
         {
             // A delay puts the message back in the outbox instead of failing it, and it does not
             // count as failed by rewrite: the row expects 0 there.
             m.nextattempt.delay(600);
             final(m);
         },
         true, "outbox: Delayed by rewrite rule (4.0.0)", 1, 0, 0},
        {"a rewrite that was not final leaves it to the domain", R"({"recipient":"someone@example.net"})",
         [](Email::Message &m)
         {
             // The same decision as two rows up but with `rewritable` left alone, so add()
             // publishes nothing. Such a pending decision is carried out by root->rewrite() once
             // the group is known, as the test of the rewrite rules shows for a delay.
             m.nextattempt.fail();
             m.nextattempt.decide(Email::NextAttempt::Rewrite);
         },
         true, "", 1, 0, 0},
        {"a fail action before a suppressed recipient: the rewrite wins",
         R"({"recipient":"someone@example.com","tags":["b"]})",
         [](Email::Message &m)
         {
             // example.com is suppressed with 5.1.1, yet the result must be 5.7.1: a final rewrite
             // is looked at before the suppression list.
             m.nextattempt.fail();
             final(m);
         },
         true, "failure: Failed by rewrite rule (5.7.1)", 1, 0, 1},
    };
    for (const auto &c : cases)
    {
        // The counters run on from row to row, so each is read before the message and the
        // difference compared afterwards.
        auto before = root->consumed().total();
        auto *sender = root->mtas().get();
        // The sum over both tags. A message tagged "a" and "b" adds 2 to it, which is how the
        // table can tell counting per tag from counting per message.
        auto norecipient = sender->counter()(tag("a"), Settings::now) + sender->counter()(tag("b"), Settings::now);
        auto rewritten = root->rewritten()(tag("a"), Settings::now) + root->rewritten()(tag("b"), Settings::now);
        // `outcomes` is shared by all rows; without this each row would still see the results of
        // the ones before it.
        outcomes.published.clear();

        auto m = message(c.record);
        // The edit has to be made before add(), which acts on the decision it finds in the
        // message.
        if (c.rewrite) c.rewrite(*m);
        EXPECT_EQ(root->add(m), c.accepted) << c.shows;
        // An empty expected text stands for an empty list, not for a list holding one empty text.
        EXPECT_EQ(outcomes.published, *c.published ? Strings{c.published} : Strings{}) << c.shows;
        EXPECT_EQ(root->consumed().total() - before, c.consumed) << c.shows;
        EXPECT_EQ(sender->counter()(tag("a"), Settings::now) + sender->counter()(tag("b"), Settings::now) - norecipient,
                  c.norecipient)
            << c.shows;
        EXPECT_EQ(root->rewritten()(tag("a"), Settings::now) + root->rewritten()(tag("b"), Settings::now) - rewritten,
                  c.rewritten)
            << c.shows;
    }
}

// The pause must come before all other checks: of these records one lacks a recipient, one has a
// malformed one and one is suppressed, and still none of them gets a failure, a count or a change
// to its record.
TEST_F(RootTest, AnUntaggedPauseRefusesEverythingUncounted)
{
    settings->suppress("example.com", 550, "5.1.1", "Domain suppressed");
    settings->pause(3, 0, "");
    build();
    mta();
    for (const char *record : {R"({"tags":["a"]})", R"({"recipient":"not an address"})",
                               R"({"recipient":"someone@example.com"})", R"({"recipient":"someone@example.net"})"})
    {
        auto m = message(record);
        // A copy of the text, taken beforehand, since add() works on the very same record.
        std::string before = m->record.value().str();
        EXPECT_FALSE(root->add(m)) << record;
        EXPECT_EQ(m->record.value().str(), before) << record;
        // A refused message is not dealt with: whoever called add() still has to answer it.
        EXPECT_FALSE(m->processed) << record;
    }
    EXPECT_EQ(root->consumed().total(), 0u);
    EXPECT_EQ(root->mtas().get()->counter().all().total(), 0u);
    EXPECT_TRUE(outcomes.published.empty());

    // Coming from the broker, a refused message goes straight back.
    auto m = message(R"({"recipient":"someone@example.net"})");
    // onReceived() does what add() left to its caller: it returns the refused message to the
    // outbox, without a reason text, and marks it processed.
    root->onReceived(nullptr, m);
    EXPECT_TRUE(m->processed);
    EXPECT_EQ(outcomes.published, Strings{"outbox"});
}

// mta() is deliberately not called, so there is no sending MTA to take facts from or to count
// under. The failure has to be published all the same.
TEST_F(RootTest, WithoutASendingMtaTheResultHasNoMtaFacts)
{
    build();
    EXPECT_TRUE(root->add(message(R"({"tags":["a"]})")));
    EXPECT_EQ(outcomes.published, Strings{"failure: Missing destination address (5.1.0)"});
}

// For a list of tags the first one that is paused decides, in the message's own order:
// ["x","b","a"] skips the unpaused "x" and gives the holder of "b", while ["a","b"] gives that of
// "a". Without a paused tag there is no holder at all.
TEST_F(RootTest, TheParkingOfPausedTags)
{
    settings->pause(1, 7, "a");
    settings->pause(2, 0, "b");
    build();
    Status::Tags tags(Norvander::JSON::parse(R"(["x","b","a"])"));
    auto *b = root->parking(tags);
    // The checks below use the pointer, so the test must stop here if there is none.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b, root->parking(tag("b"))) << "one holder per tag";
    EXPECT_EQ(root->parking(Status::Tags(Norvander::JSON::parse(R"(["a","b"])"))), root->parking(tag("a")));
    EXPECT_EQ(root->parking(Status::Tags(Norvander::JSON::parse(R"(["x","y"])"))), nullptr);
    EXPECT_EQ(root->parking(Status::Tags()), nullptr);
    EXPECT_FALSE(b->exists()) << "the queue comes with the first message parked";

    // parked() is a plain question: asking about "x" returns 0 and does not make a holder, as the
    // list at the end shows.
    EXPECT_EQ(root->parked(tag("b")), 0u);
    EXPECT_EQ(root->parked(tag("x")), 0u) << "a tag without a holder";
    Strings listed;
    EXPECT_EQ(root->parked([&](const Status::Tag &t, unsigned long n)
                           { listed.push_back(std::string(t.bytes()) + "=" + std::to_string(n)); }),
              0u);
    // "b" was asked for first but is listed second: the walk goes by tag. Holders with nothing
    // parked are listed too.
    EXPECT_EQ(listed, (Strings{"a=0", "b=0"}));
}

/// The tags that have a parking holder, in order.
Strings holders(const Status::Root &root)
{
    // Uses the walk of parked() just for the names and ignores the counts, so a holder appears
    // here even when it is empty.
    Strings result;
    root.parked([&](const Status::Tag &t, unsigned long) { result.emplace_back(t.bytes()); });
    return result;
}

// Three releases, each letting go of more: by tag, then the remaining messages, then the parking
// holders as well. The two queued messages go straight to the group's queue, past add() and its
// checks.
TEST_F(RootTest, ReleasesGoThroughTheContainersInOrder)
{
    settings->pause(1, 7, "a");
    // no maximum: the group keeps its messages in memory instead of parking them on the broker
    settings->capacity(1, 0, {{"maxqueue", "0"}});
    // The rule ties the capacity without a limit to held.example, so it must be in the database
    // before build() and the group must be fetched under that very name.
    settings->exec("insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values "
                   "(1, -1, '', 'held.example', 1)");
    build();
    // Only "a" is paused, but asking for the holder of a single tag makes one regardless; that
    // differs from asking with a list of tags, which looks for a pause.
    root->parking(tag("a"));
    root->parking(tag("b"));
    Status::DomainGroup *group =
        root->domaingroups().get(Norvander::Dns::Hostname("held.example"), Identifier::MX(), Identifier::Ips());
    group->enqueue(Email::Deliverable(message(R"({"recipient":"x@held.example","tags":["a"]})"), nullptr));
    group->enqueue(Email::Deliverable(message(R"({"recipient":"y@held.example"})"), nullptr));
    // Both messages must be in memory for the counts below to mean anything: the release by tag
    // takes the first, release(false) the untagged one, so 2 becomes 1 and then 0.
    ASSERT_EQ(group->queue().inmemory(), 2u);

    // the pools, the MTAs and the domains follow; what they drop is shown with their own tests
    root->release(tag("a"));
    EXPECT_EQ(group->queue().inmemory(), 1u);
    // With false the messages go but the holders stay.
    root->release(false);
    EXPECT_EQ(group->queue().inmemory(), 0u);
    EXPECT_EQ(holders(*root), (Strings{"a", "b"}));

    // With true the holders go as well, although the pause on "a" is still in force.
    root->release(true);
    EXPECT_TRUE(holders(*root).empty());

    // Destroying the root lets go of everything once more.
    root.reset();
}

// Three messages are routed and two are passed on. The one for an unknown pool must show up under
// `unassignable` alone, and its tag "gone" must not appear among the passed tags.
TEST_F(RootTest, TheMessagesPassedOnAreCountedUnderTheirTags)
{
    build();
    Status::DomainGroup *group =
        root->domaingroups().get(Norvander::Dns::Hostname("held.example"), Identifier::MX(), Identifier::Ips());
    // a pool that nobody has: unassignable, not passed on
    root->route(group, message(R"({"recipient":"x@held.example","tags":["gone"],"pool":"gone"})"));
    root->route(group, message(R"({"recipient":"y@held.example","tags":["b","a"]})"));
    root->route(group, message(R"({"recipient":"z@held.example"})"));
    auto listed = [this]
    {
        // The tags are sorted here, so the check does not depend on the order in which the counter
        // hands them out.
        Strings tags;
        root->passed()([&tags](const Status::Tag &tag) { tags.emplace_back(tag.text()); });
        std::sort(tags.begin(), tags.end());
        return tags;
    };
    EXPECT_EQ(listed(), (Strings{"a", "b"}));
    // The total counts messages and not tags: the one with "a" and "b" adds one, the untagged one
    // adds one.
    EXPECT_EQ(root->passed().all().total(), 2u);
    EXPECT_EQ(root->unassignable().all().total(), 1u);

    // a minute later the reading has brought the rings up to the clock; the tags stay until a cleanup
    loop.at(double(Settings::now) + 60);
    // This has to come before the check of the total below: the listing brings the counter up to
    // the new time, while total() is given no time of its own.
    EXPECT_EQ(listed(), (Strings{"a", "b"}));
    EXPECT_EQ(root->passed().all().total(), 0u);
    // Asks for the original second, when "a" did have a message; the ring has moved past it, so
    // the answer is now 0.
    EXPECT_EQ(root->passed()(tag("a"), Settings::now), 0u);
}

// Domains named in response rules must exist without any message for them. The size is checked
// before get(), because get() makes a domain that is missing and would hide the fault; named()
// then tells one made by a rule from one made by asking.
TEST_F(RootTest, ResponseRulesNameTheirDomains)
{
    // Written with a capital and looked up without: the names have to match regardless of case.
    settings->exec(
        "insert into response_patterns (id, domain, pattern, type) values (1, 'Rules.example', 'x', 'exact')");
    settings->exec("insert into response_patterns (id, domain, pattern, type) values (2, '', 'y', 'exact')");
    build();
    ASSERT_EQ(root->domains().size(), 1u) << "made by the rules it was built with";
    EXPECT_TRUE(root->domains().get(Norvander::Dns::Hostname("rules.example"), false).named());

    // newer rules: their domains, then every domain group's list
    Status::DomainGroup *group =
        root->domaingroups().get(Norvander::Dns::Hostname("third.example"), Identifier::MX(), Identifier::Ips());
    // Counts the patterns that the group's current list finds for the text "y". The list is
    // fetched anew on each call, so the same lambda shows the state before and after the refresh.
    auto listed = [group]
    { return group->patterns().match(Norvander::Dns::IpAddress("192.0.2.7"), "y", -1)->patterns().size(); };
    EXPECT_EQ(listed(), 1u) << "a rule without domain";
    // Rule 2 moves from no domain to other.example. The group of third.example saw it before and
    // must lose it, which takes its count from 1 to 0.
    settings->exec("update response_patterns set domain = 'other.example' where id = 2");
    // A change in the database alone does nothing; the root has to be handed the rules of a new
    // snapshot.
    root->refresh(*settings->snapshot()->responses());
    EXPECT_TRUE(root->domains().get(Norvander::Dns::Hostname("other.example"), false).named());
    EXPECT_EQ(root->domains().size(), 2u);
    EXPECT_EQ(listed(), 0u) << "scoped to another domain now";
}

// A new monitor is told the present state at once. The ids are written out of order on purpose of
// the check: untagged pauses come first, by id (2, 4), then tagged ones by tag, so "a" with id 6
// comes before "b" with id 5; the blocks follow in the same manner.
TEST_F(RootTest, TheCatchUpOfAMonitor)
{
    settings->pause(4, 0, "");
    settings->pause(2, 7, "");
    settings->pause(5, 7, "b");
    settings->pause(6, 0, "a");
    settings->error(7, 7, "", "untagged");
    settings->error(8, 0, "b", "for b");
    settings->error(9, 7, "a", "for a");
    build();

    Tests::Recorder recorder;
    root->onConnected(&recorder);
    // The second argument of pause() and error() shows up as "cluster": with 7 the event says
    // false, with 0 it says true.
    EXPECT_EQ(recorder.events,
              (Strings{R"({"event":"paused","id":2,"cluster":false})", R"({"event":"paused","id":4,"cluster":true})",
                       R"({"event":"paused","tag":"a","id":6,"cluster":true})",
                       R"({"event":"paused","tag":"b","id":5,"cluster":false})",
                       R"({"event":"blocked","id":7,"code":550,"extended":"5.7.1","description":"untagged",)"
                       R"("cluster":false})",
                       R"({"event":"blocked","tag":"a","id":9,"code":550,"extended":"5.7.1","description":"for a",)"
                       R"("cluster":false})",
                       R"({"event":"blocked","tag":"b","id":8,"code":550,"extended":"5.7.1","description":"for b",)"
                       R"("cluster":true})",
                       // the default pool, without any MTA yet
                       R"({"event":"issue","from":0,"pool":0,"type":"noip"})"}));

    // The recorder is used again for the next connection and would otherwise still hold the events
    // of the first.
    recorder.events.clear();
    Doubles::journal().clear();
    root->onConnected(&recorder, tag("b"));
    // A monitor of tag "b" hears what concerns its messages: the untagged entries and those of
    // "b", not those of "a", and the pool's issue as well. The recorder puts the tag before events
    // that came through its tagged notify(); there is no such prefix here, so they came through
    // the plain one.
    EXPECT_EQ(recorder.events,
              (Strings{R"({"event":"paused","id":2,"cluster":false})", R"({"event":"paused","id":4,"cluster":true})",
                       R"({"event":"paused","tag":"b","id":5,"cluster":false})",
                       R"({"event":"blocked","id":7,"code":550,"extended":"5.7.1","description":"untagged",)"
                       R"("cluster":false})",
                       R"({"event":"blocked","tag":"b","id":8,"code":550,"extended":"5.7.1","description":"for b",)"
                       R"("cluster":true})",
                       R"({"event":"issue","from":0,"pool":0,"type":"noip"})"}));
}

// Five monitors in different places: the root for everything, the root for "a" and for "b", the
// default pool for everything and the MTA for "a". The test sends events in two ways, from the
// root alone and through the walk over the tree, and compares who hears them.
TEST_F(RootTest, EventsReachEveryMonitorOfTheTree)
{
    build();
    mta();
    Doubles::Monitor all, tagged, other, pool, mta;
    all.subscribe(root.get(), false);
    tagged.subscribe(root.get(), tag("a"), false);
    other.subscribe(root.get(), tag("b"), false);
    pool.subscribe(root->pools().get(), false);
    mta.subscribe(root->mtas().get(), tag("a"), false);
    // Subscribing brings the catch-up of the present state; take() empties it so that the lists
    // below hold only what is sent from here on.
    for (auto *monitor : {&all, &tagged, &other, &pool, &mta})
        monitor->take();

    // The broker layer's events go to the root's own monitors, once per subscription.
    root->send(Events::Message("consumer"));
    EXPECT_EQ(all.take(), Strings{"consumer"});
    EXPECT_EQ(tagged.take(), Strings{"consumer"});
    // An event without a tag reaches the tagged monitors of the root too.
    EXPECT_EQ(other.take(), Strings{"consumer"});
    // send() stays at the root and does not go down to the pools.
    EXPECT_TRUE(pool.take().empty());

    // Unlike send(), this walks from the root down to pools and MTAs. The event for "a" has to
    // reach the monitors for everything and those of "a", and miss the one following "b".
    Status::RootWatchers watchers(root.get());
    watchers.notify(Events::Message("everywhere"));
    watchers.notify(tag("a"), Events::Message("for a"));
    EXPECT_EQ(all.take(), (Strings{"everywhere", "for a"}));
    EXPECT_EQ(tagged.take(), (Strings{"everywhere", "for a"}));
    EXPECT_EQ(other.take(), Strings{"everywhere"});
    EXPECT_EQ(pool.take(), (Strings{"everywhere", "for a"})) << "a pool's monitor hears each event once";
    EXPECT_EQ(mta.take(), (Strings{"everywhere", "for a"}));

    // Whether anybody watches rests on the count of console monitors first.
    EXPECT_FALSE(watchers.monitored(true));
    EXPECT_FALSE(watchers.monitored(false));
    root->monitors(+1);
    EXPECT_TRUE(watchers.monitored(true));
    // The flag asks whether somebody following a tag is enough. With false only a monitor of all
    // messages counts; here that is `all` or `pool`, and the steps below take them away one after
    // the other.
    EXPECT_TRUE(watchers.monitored(false));
    all.leave();
    EXPECT_TRUE(watchers.monitored(false)) << "the pool is followed for all messages";
    pool.leave();
    EXPECT_FALSE(watchers.monitored(false)) << "only tags are followed now";
    EXPECT_TRUE(watchers.monitored(true));
    // The tagged monitors are still subscribed, but the count is back at zero, which is enough for
    // a no.
    root->monitors(-1);
    EXPECT_FALSE(watchers.monitored(true));
}

// The root registers itself with the broker's relay when its first monitor comes and leaves with
// the last. Counts are compared with the one taken at the start, since the relay may have other
// watchers.
TEST_F(RootTest, AWatchedRootIsInTheBrokersWatcherList)
{
    build();
    auto &relay = hub->relay();
    auto before = relay.count();
    Doubles::Monitor all, tagged, pool;
    all.subscribe(root.get(), false);
    EXPECT_EQ(relay.count(), before + 1);
    tagged.subscribe(root.get(), tag("a"), false);
    // The pool's monitor does not count as a watcher of the root: at the end the relay's count
    // drops back although this one has never left.
    pool.subscribe(root->pools().get(), false);
    EXPECT_EQ(relay.count(), before + 1) << "once, however many follow it";
    for (auto *monitor : {&all, &tagged, &pool})
        monitor->take();

    // The broker layer's threads send; the main loop hands each event to every monitor of the root.
    std::thread([&] { relay.send(Events::Message("publisher")); }).join();
    // The event was sent from another thread, which has already ended; it becomes visible only
    // when the main loop runs and hands it over.
    ASSERT_TRUE(RabbitMQTest::runUntil(
        loop.loop(), [&] { return !tagged.events().empty(); }, 10));
    EXPECT_EQ(all.take(), Strings{"publisher"});
    EXPECT_EQ(tagged.take(), Strings{"publisher"});
    EXPECT_TRUE(pool.take().empty()) << "the broker's events are the root's";

    // One of the root's two monitors is left, so the root has to stay registered.
    all.leave();
    EXPECT_EQ(relay.count(), before + 1);
    tagged.leave();
    EXPECT_EQ(relay.count(), before) << "the count is back where it was";
    // Nobody watches the root now. The loop still gets its turns after the send, so an event that
    // was wrongly passed on would have arrived before the check.
    relay.send(Events::Message("publisher"));
    RabbitMQTest::settle(loop.loop());
    EXPECT_TRUE(all.events().empty());

    // Watched again, registered again.
    all.subscribe(root.get(), false);
    EXPECT_EQ(relay.count(), before + 1);
    all.leave();
    EXPECT_EQ(relay.count(), before);
}

/// The root on a broker connection with publishers, so that its parking places make temporary queues.
class BrokerRootTest : public RootTest
{
protected:
    // Points the connection at the tests' own broker; the base class asks for this while it makes
    // the settings, before the hub exists.
    std::vector<std::string> arguments() const override
    {
        return {"--rabbitmq-address=" + RabbitMQTest::node().url(false), Settings::unexpired};
    }

    // The order matters: the intervals are statics, set before anything could read them, the base
    // makes the settings and the hub, the broker is cleaned, and only then come the publishers,
    // which need the hub. The statics keep their values after the test.
    void SetUp() override
    {
        RabbitMQ::TempQueue::interval = 10.0;
        RabbitMQ::FlushOperation::interval = 0.2;
        RootTest::SetUp();
        Tests::freshBroker(*settings->config);
        publishers = Tests::publishing(*hub, *settings->config);
    }

    // Does not call the base's TearDown, because steps are needed between the root and the hub.
    // Destroying the root flushes what it parked, and the loop must then run while the publishers
    // still live to carry the messages back. Queues that are left over are removed last.
    void TearDown() override
    {
        settle();
        root.reset();
        RabbitMQTest::settle(loop.loop());
        publishers.reset();
        hub.reset();
        RabbitMQTest::removeParkingQueues();
    }

    /// The queues whose name begins with `base`, with their messages.
    static std::vector<std::pair<std::string, size_t>> queues(const std::string &base)
    {
        return RabbitMQTest::ready(base);
    }

    /// Those of them that hold messages: a flushed classic queue is gone, a quorum one is left to its own lifetime,
    /// empty.
    static std::vector<std::pair<std::string, size_t>> holding(const std::string &base)
    {
        auto found = queues(base);
        std::erase_if(found, [](const auto &queue) { return queue.second == 0; });
        return found;
    }

    /// Whether there is one queue of the base that holds messages, and it holds `count`.
    static bool holds(const std::string &base, size_t count)
    {
        // Messages spread over two queues do not count as held, even if the sum is right: this
        // also checks that a holder has a single queue.
        auto found = holding(base);
        return found.size() == 1 && found.front().second == count;
    }

    // Runs the main loop while it waits, so lookups and timers make progress. A test that relies
    // on a domain still being unresolved has to use meanwhile() instead.
    bool until(const std::function<bool()> &done) { return RabbitMQTest::runUntil(loop.loop(), done, 20); }

    /// Waits for what the publisher threads do while the main loop stands still, so that nothing pending on it (a
    /// domain's first resolution) ends meanwhile.
    static bool meanwhile(const std::function<bool()> &done) { return Fixtures::waitFor(done, 20); }

    // Reads from the outbox and takes away what it reads: in the test of the deleted pools a first
    // returned(1) gives message 1 and a second one message 2.
    static std::vector<int> returned(size_t count) { return Tests::returned(count); }

    // A member of the derived class, so it would be destroyed before the root and the hub of the
    // base; TearDown therefore takes them down by hand in the right order.
    std::unique_ptr<RabbitMQ::Publishers> publishers;
};

// Follows messages on the real broker by their "n": out of memory into a queue per tag, then back
// to the outbox, once by a release and once by the root's destruction.
TEST_F(BrokerRootTest, TagParkingMakesItsQueueAndFlushesItBack)
{
    settings->pause(1, 7, "a");
    settings->pause(2, 0, "b");
    build();
    auto *b = root->parking(Status::Tags(Norvander::JSON::parse(R"(["x","b","a"])")));
    ASSERT_EQ(b, root->parking(tag("b")));
    EXPECT_TRUE(queues(" tag:b (").empty()) << "no queue before the first message";
    message(R"({"recipient":"a@example.net","n":1,"tags":["b"]})")->park(b);
    message(R"({"recipient":"a@example.net","n":2,"tags":["b"]})")->park(b);
    message(R"({"recipient":"a@example.net","n":3,"tags":["a"]})")->park(root->parking(tag("a")));
    // The count is the root's own and does not wait for the broker, so no turn of the loop is
    // needed here; the broker's view is polled further down.
    EXPECT_EQ(root->parked(tag("b")), 2u) << "counted as soon as parked";
    EXPECT_EQ(root->parked(tag("a")), 1u);
    // The sum over the holders, 2 for "b" and 1 for "a".
    EXPECT_EQ(root->parked([](const Status::Tag &, unsigned long) {}), 3u);
    ASSERT_TRUE(until([&] { return holds(" tag:b (", 2); }));
    ASSERT_TRUE(until([&] { return holds(" tag:a (", 1); }));

    // Letting every message go flushes the holders: the parked messages go back to the outbox.
    root->release(true);
    EXPECT_TRUE(holders(*root).empty());
    ASSERT_TRUE(until([&] { return holding(" tag:").empty(); }));

    // So does the root's destruction.
    message(R"({"recipient":"a@example.net","n":4,"tags":["a"]})")->park(root->parking(tag("a")));
    // Message 4 has to be on the broker before the root goes, so that the check covers a flush of
    // the queue. The release removed the old holder of "a", so this is a new one.
    ASSERT_TRUE(until([&] { return holds(" tag:a (", 1); }));
    root.reset();
    // Messages 1 to 3 come from the release and 4 from the destruction, none lost and none twice.
    EXPECT_EQ(returned(4), (std::vector<int>{1, 2, 3, 4}));
}

// Three reasons to park, each with its own holder: a tag paused for the default pool, the same tag
// paused for that pool towards one domain, and a pool that has no MTA to send with.
TEST_F(BrokerRootTest, APoolsParkingQueuesAndTheirReturnWhenThePauseIsLifted)
{
    // pool one's address has no MTA: it holds back every message; the default pool pauses tag x
    settings->exec("insert into pools (id, name, description) values (1, 'one', '')");
    settings->exec("insert into pool_ips (pool_id, localip) values (1, '192.0.2.9')");
    settings->pause(1, 7, "x", "0");
    settings->pause(2, 7, "x", "0", "a.test");
    build();
    Status::Pool *pool = root->pools().get();
    // the pause names a.test, so the root made the domain when it was built; its pair is the one with its group
    Status::Domain &domain = root->domains().get(Norvander::Dns::Hostname("a.test"), false);
    // The group is only known when the domain's resolution ends on the loop; before that group()
    // is null and there is no pair to fetch.
    ASSERT_TRUE(until([&] { return domain.group() != nullptr; }));
    Status::PoolDomainGroup *pair = pool->domaingroup(domain.group());
    // "y" is not paused and is skipped, so the holder is that of "x".
    auto *x = pool->parking(Status::Tags(Norvander::JSON::parse(R"(["y","x"])")));
    ASSERT_NE(x, nullptr);
    message(R"({"recipient":"a@a.test","n":1,"tags":["x"]})")->park(x);
    message(R"({"recipient":"a@a.test","n":2,"tags":["x"]})")->park(pair->parking(tag("x")));
    message(R"({"recipient":"a@a.test","n":3})")->park(root->pools().get("one")->parking(Status::Tags()));
    // The pool counts its own holder and not that of its pair, so each shows 1. The live report
    // below does add them up.
    EXPECT_EQ(pool->parked(tag("x")), 1u);
    EXPECT_EQ(pool->parked([](const Status::Tag &, unsigned long) {}), 1u);
    EXPECT_EQ(pair->parked([](const Status::Tag &, unsigned long) {}), 1u);
    // one broker queue per holder, named after it
    auto named = [&]
    {
        // Cuts the broker's names before " (" and appends the count, so a queue "from:one (...)"
        // with one message becomes "from:one=1". Sorted, because the broker's order is not part of
        // what is tested.
        Strings result;
        for (const auto &[name, count] : holding("from:"))
            result.push_back(name.substr(0, name.find(" (")) + "=" + std::to_string(count));
        std::sort(result.begin(), result.end());
        return result;
    };
    ASSERT_TRUE(until(
        [&] {
            return named() == Strings{"from:default tag:x=1", "from:default to:a.test tag:x=1", "from:one=1"};
        }));
    // the live reports count them at once, the pool's with its pair's (its group holds a domain), a replayed second
    // not at all
    Tests::Recorder recorder;
    auto second = static_cast<long>(loop.now());
    pool->onOutdated(&recorder, second, false);
    pair->onOutdated(&recorder, tag("x"), second, false);
    pool->onOutdated(&recorder, second, true);
    // The last figure is the one for parked messages: 1 for the pair, and 2 for the pool, its own
    // message and its pair's.
    const std::string parked = R"([0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1])";
    const std::string both = R"([0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,2])";
    EXPECT_EQ(recorder.events,
              (Strings{R"({"event":"counters","from":0,"pool":0,"data":)" + both + R"(,"tags":[{"name":"x","data":)" +
                           both + R"(}],"domains":[{"name":"a.test","data":)" + parked + "}]}",
                       R"({"event":"counters","from":0,"pool":0,"to":"a.test","domain":"a.test","tag":"x","data":)" +
                           parked + "}",
                       R"({"event":"counters","from":0,"pool":0})"}));

    // the pause lifted, the next reload destroys the holders: their messages go back to be taken in again
    settings->exec("delete from paused");
    // The deletion takes effect here. Both pauses are gone, so both holders of "x" go, while the
    // message of pool one stays parked: it was held for want of an MTA and not by a pause.
    root->install(settings->snapshot());
    EXPECT_EQ(pool->parked(tag("x")), 0u);
    EXPECT_EQ(pair->parked(tag("x")), 0u);
    ASSERT_TRUE(until([&] { return named() == Strings{"from:one=1"}; })) << "pool one is still without an MTA";

    // once its address has an MTA, the next reload lets pool one's own queue go
    LocalIps ips = Tests::none();
    ips.insert(Norvander::Dns::IpAddress("192.0.2.9"));
    root->mtas().refresh(ips);
    Status::Pool *one = root->pools().get("one");
    // Stops the test if the MTA did not join the pool, as the refresh below would then have
    // nothing to release.
    ASSERT_EQ(one->mtas(), 1u);
    EXPECT_FALSE(one->paused());
    // Having an MTA already makes paused() false, but the parked message only leaves when the pool
    // is refreshed.
    one->refresh(*settings->pauses());
    ASSERT_TRUE(until([&] { return named().empty(); }));
    EXPECT_EQ(returned(3), (std::vector<int>{1, 2, 3}));
}

// Pools deleted from the settings hand back at that reload what they hold in memory, and what they parked for want of
// an MTA; what a pool's own pause parked comes back when the pause goes, as for any pool. Then the cleaner removes
// them.
TEST_F(BrokerRootTest, DeletedPoolsHandBackWhatTheyHeldAndGoWithTheCleaner)
{
    // one's address has no MTA, two is paused
    settings->exec("insert into pools (id, name, description) values (1, 'one', ''), (2, 'two', '')");
    settings->exec("insert into pool_ips (pool_id, localip) values (1, '192.0.2.9'), (2, '192.0.2.8')");
    settings->pause(1, 7, "", "2");
    build();
    // Both pointers are used after the pools have been deleted from the settings. That works
    // because a deleted pool stays in memory until cleanup() removes it; afterwards they must not
    // be used.
    Status::Pool *one = root->pools().get("one");
    Status::Pool *two = root->pools().get("two");
    // This group belongs to the test and not to the root, so the test has to take it out of the
    // pool's map before destroying it.
    auto group = std::make_unique<Status::DomainGroup>(root.get(), Norvander::Dns::Hostname("a.test"),
                                                       Identifier::ExpirableDomain(), nullptr);
    Status::PoolDomainGroup *pair = one->domaingroup(group.get());
    // Made inside a lambda so that its own reference ends with it: from then on the queue's
    // deliverable keeps the message alive, and an expired pointer proves that the queue has let
    // go.
    std::weak_ptr<Email::Message> held = [&]
    {
        auto made = message(R"({"recipient":"a@a.test","n":9})");
        pair->queue().append(Email::Deliverable(made, nullptr));
        return std::weak_ptr<Email::Message>(made);
    }();
    ASSERT_FALSE(held.expired());
    message(R"({"recipient":"a@a.test","n":1})")->park(one->parking(Status::Tags()));
    message(R"({"recipient":"a@a.test","n":2})")->park(two->parking(Status::Tags()));
    ASSERT_TRUE(until([&] { return holds("from:one (", 1) && holds("from:two (", 1); }));

    settings->exec("delete from pools");
    settings->exec("delete from pool_ips");
    root->install(settings->snapshot());
    // Gone by name and by id, though the objects still exist: the pair of pool one can still be
    // asked in the next lines.
    EXPECT_EQ(root->pool("one"), nullptr);
    EXPECT_EQ(root->pools().get(2ul), nullptr);
    EXPECT_TRUE(pair->queue().empty());
    EXPECT_TRUE(held.expired()) << "handed back to be routed again";
    ASSERT_TRUE(until([&] { return holding("from:one").empty(); }));
    EXPECT_EQ(returned(1), (std::vector<int>{1}));
    EXPECT_TRUE(holds("from:two (", 1)) << "still paused";
    // The pair is keyed by the group, so it has to go first; this also leaves pool one with
    // nothing that would keep it from the cleaner.
    one->domaingroups().map().erase(group.get());
    group.reset();
    EXPECT_EQ(root->pools().cleanup(10, 10, 10).pools, 1u) << "one; two's parking keeps it";

    // Clearing the settings lifts the pause that kept message 2, which only takes effect with the
    // install that follows. After its flush the second pool has nothing left to hold either.
    settings->clear();
    root->install(settings->snapshot());
    ASSERT_TRUE(until([&] { return holding("from:two").empty(); }));
    EXPECT_EQ(returned(1), (std::vector<int>{2}));
    EXPECT_EQ(root->pools().cleanup(10, 10, 10).pools, 1u);
    // What remains is the default pool.
    EXPECT_EQ(root->pools().size(), 1u);
}

// The same as for pools, one level further down: the MTA has a holder for "x" and its pair with
// a.test has another. Both must be flushed when one reload lifts the pause.
TEST_F(BrokerRootTest, AnMtasTagPauseParksUntilItIsLifted)
{
    settings->pause(1, 7, "x", "192.0.2.7");
    build();
    mta();
    Status::Mta *sender = root->mtas().get(Norvander::Dns::IpAddress("192.0.2.7"));
    ASSERT_NE(sender, nullptr);
    // Owned by the test, with no domain in it. For that reason the MTA's live figures do not
    // include the pair's message.
    auto group = std::make_unique<Status::DomainGroup>(root.get(), Norvander::Dns::Hostname("a.test"),
                                                       Identifier::ExpirableDomain(), nullptr);
    auto *pair = sender->domaingroup(group.get(), true);
    auto *x = sender->parking(Status::Tags(Norvander::JSON::parse(R"(["x"])")));
    ASSERT_NE(x, nullptr);
    message(R"({"recipient":"a@example.net","n":1,"tags":["x"]})")->park(x);
    message(R"({"recipient":"a@a.test","n":2,"tags":["x"]})")->park(pair->parking(tag("x")));
    EXPECT_EQ(sender->parked(tag("x")), 1u);
    EXPECT_EQ(pair->parked(), 1u);
    // live figures of the MTA and of its pair, also for the tag; a pair whose group holds no domain adds nothing
    // to the MTA's
    Tests::Recorder recorder;
    long now = static_cast<long>(loop.now());
    sender->onOutdated(&recorder, now, false);
    pair->onOutdated(&recorder, tag("x"), now, false);
    pair->onOutdated(&recorder, now, true);
    const std::string parked = R"([0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1])";
    // Each data list ends in 1: the MTA reports its own parked message without the pair's, the
    // pair reports the other. The last call is a replay and has no figures.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{
                  R"({"event":"counters","from":"192.0.2.7","mta":"192.0.2.7","data":)" + parked +
                      R"(,"tags":[{"name":"x","data":)" + parked + "}]}",
                  R"({"event":"counters","from":"192.0.2.7","mta":"192.0.2.7","to":"a.test","domain":"a.test",)"
                  R"("tag":"x","data":)" +
                      parked + "}",
                  R"({"event":"counters","from":"192.0.2.7","mta":"192.0.2.7","to":"a.test","domain":"a.test"})",
              }));
    ASSERT_TRUE(until([&] { return holds("from:192.0.2.7 tag:x (", 1); }));
    ASSERT_TRUE(until([&] { return holds("from:192.0.2.7 to:a.test tag:x (", 1); }));

    // the pause lifted, both holders go and their messages come back through the root
    settings->clear();
    root->install(settings->snapshot());
    EXPECT_EQ(sender->parked(tag("x")), 0u);
    EXPECT_EQ(pair->parked(), 0u);
    // The prefix covers both queues, with and without the domain, so this waits for both flushes.
    ASSERT_TRUE(until([&] { return holding("from:192.0.2.7").empty(); }));
    // The group is a key in the map of the MTA and in that of its pool, and must leave both before
    // it is destroyed.
    sender->domaingroups().map().erase(group.get());
    sender->pool()->domaingroups().map().erase(group.get());
    group.reset();
    root.reset();
    EXPECT_EQ(returned(2), (std::vector<int>{1, 2}));
}

// The second pass of the rules runs when the domains of the group are known. rewrite() returns
// true when it has settled the message, with a result published, and false when delivery may go
// on.
TEST_F(RootTest, RewriteRulesNameTheirDomainsAndRunOnceTheGroupIsKnown)
{
    settings->exec("insert into rewrite_triggers (id, precedence, domain) values (1, 1, 'named.example')");
    settings->exec("insert into rewrite_actions (trigger_id, action, value) values (1, 'fail', '')");
    build();
    ASSERT_EQ(root->domains().size(), 1u) << "made by the rules it was built with";
    EXPECT_TRUE(root->domains().get(Norvander::Dns::Hostname("Named.Example"), false).named());

    // the complex pass: a group with the named domain fails the message, another group lets it go on
    std::set<Norvander::Dns::Hostname> group{Norvander::Dns::Hostname("named.example")};
    EXPECT_FALSE(root->rewrite({}, message(R"({"recipient":"a@x.example"})")));
    EXPECT_TRUE(outcomes.published.empty());
    // The recipient is at x.example and the rule names named.example: it is the group's domains
    // that count here, so the message fails although its own domain has no rule.
    EXPECT_TRUE(root->rewrite(group, message(R"({"recipient":"a@x.example","tags":["a"]})")));
    EXPECT_EQ(outcomes.published, Strings{"failure: Failed by rewrite rule (5.7.1)"});
    EXPECT_EQ(root->rewritten()(tag("a"), Settings::now), 1u);
    // a delay of the simple pass that was not final is carried out here
    auto delayed = message(R"({"recipient":"a@x.example"})");
    // No final() here: the simple pass left the delay open, and this pass carries it out even
    // though no rule matches the empty group.
    delayed->nextattempt.delay(600);
    EXPECT_TRUE(root->rewrite({}, delayed));
    EXPECT_EQ(outcomes.published.back(), "outbox: Delayed by rewrite rule (4.0.0)");

    // new rules with the same fingerprint keep what waits; changed ones let it go to be rewritten again
    Status::Domain &waiting = root->domains().get(Norvander::Dns::Hostname("wait.example"), false);
    // Waits because the new domain has not been resolved and the loop is not run in this test
    // before the checks.
    waiting.add(message(R"({"recipient":"a@wait.example"})"), Status::Intake::Route);
    settings->exec("insert into rewrite_triggers (id, precedence, domain, enabled) values (2, 2, 'later.example', 0)");
    // The new rule is disabled and does not change the fingerprint, so the waiting message stays;
    // enabling it below does change it.
    root->refresh(*settings->rewrites());
    EXPECT_EQ(waiting.waiting().size(), 1u);
    settings->exec("update rewrite_triggers set enabled = 1 where id = 2");
    root->refresh(*settings->rewrites());
    EXPECT_TRUE(waiting.waiting().empty());
    EXPECT_TRUE(root->domains().get(Norvander::Dns::Hostname("later.example"), false).named());
}

/// Counts what a lookup hands on; the answers arrive later from the loop.
TEST_F(BrokerRootTest, ADomainParksWhatItsWaitingListCannotHold)
{
    build();
    // the resolution ends later, on the loop: every message here comes before it
    Status::Domain &domain = root->domains().get(Norvander::Dns::Hostname("park.test"), false);
    // The default limit is 50, so messages 1 to 50 wait in memory and number 51 goes to the
    // broker. The loop is not run meanwhile, or the end of the resolution could move the list on.
    for (int n = 1; n <= 51; ++n)
        domain.add(message(("{\"recipient\":\"a@park.test\",\"n\":" + std::to_string(n) + "}").c_str()),
                   Status::Intake::Route);
    EXPECT_EQ(domain.waiting().size(), 50u);
    EXPECT_TRUE(meanwhile([] { return holds("to:park.test (", 1); })) << "the 51st in \"to:park.test\"";
    // Counts what is in memory; the parked message is not included.
    EXPECT_EQ(domain.deliverables(), 50u);
}

TEST_F(BrokerRootTest, TheQueueLimitOfADomainComesFromItsCapacity)
{
    // rules the root was built with would have their domains made and resolved at once: these come later, so the
    // domains still wait for their first resolution
    build();
    // Two capacities, one without a limit and one of 100; both differ from the default of 50, with
    // which 30 of the 80 messages below would be parked.
    settings->exec("insert into capacity (id, name, maxqueue) values (1, 'unlimited', 0), (2, 'hundred', 100)");
    settings->exec("insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values "
                   "(1, -1, '', 'zero.test', 1), (2, -1, '', 'shrink.test', 2)");
    auto fill = [this](Status::Domain &domain, const char *name, int count)
    {
        for (int n = 1; n <= count; ++n)
            domain.add(
                message(("{\"recipient\":\"a@" + std::string(name) + "\",\"n\":" + std::to_string(n) + "}").c_str()),
                Status::Intake::Route);
    };
    Status::Domain &zero = root->domains().get(Norvander::Dns::Hostname("zero.test"), false);
    Status::Domain &shrink = root->domains().get(Norvander::Dns::Hostname("shrink.test"), false);
    // The limits have to be in place before the lists are filled, as they decide on each message
    // when it is added.
    zero.refresh(*settings->capacities());
    shrink.refresh(*settings->capacities());
    EXPECT_EQ(zero.limit(), 0u);
    EXPECT_EQ(shrink.limit(), 100u);
    fill(zero, "zero.test", 80);
    fill(shrink, "shrink.test", 80);
    EXPECT_EQ(zero.waiting().size(), 80u) << "0 is no limit";
    EXPECT_FALSE(zero.parking().exists());
    EXPECT_EQ(shrink.waiting().size(), 80u);
    EXPECT_FALSE(shrink.parking().exists());

    // the limit drops below what waits: the 30 newest are parked, the oldest keep their places
    settings->exec("update capacity set maxqueue = 50 where id = 2");
    // From 100 down to 50 with 80 waiting: messages 51 to 80 are parked and 1 to 50 stay in their
    // order.
    shrink.refresh(*settings->capacities());
    // The loop below reads the places 0 to 49, so the test must stop if the list is shorter.
    ASSERT_EQ(shrink.waiting().size(), 50u);
    for (int n = 1; n <= 50; ++n)
        EXPECT_EQ(shrink.waiting()[n - 1].message()->record.value()["n"].numeric(), n);
    EXPECT_EQ(shrink.deliverables(), 50u);
    // The main loop stands still during this wait, so that the 50 cannot leave through the end of
    // the resolution.
    EXPECT_TRUE(meanwhile([] { return holds("to:shrink.test (", 30); }));
    EXPECT_TRUE(queues("to:zero.test (").empty());

    // flushed back to the outbox when the domain goes with the root
    settle();
    root.reset();
    // The expected numbers, 51 to 80: the parked messages that the flush brings back.
    std::vector<int> newest(30);
    std::iota(newest.begin(), newest.end(), 51);
    EXPECT_EQ(returned(30), newest);
}

// Writes each answer down as one line of text, so that answers of different kinds can be sorted
// and compared as one list. The overloads named by using would otherwise be hidden by the ones
// overridden here.
class Answers : public Norvander::Dns::Handler
{
public:
    void onResolved(const char *name, Norvander::Dns::MxRecords &&) override
    {
        seen.push_back(std::string("mx ") + name);
    }
    void onResolved(const char *name, Norvander::Dns::IpAddresses &&addresses) override
    {
        // Keeps the number of addresses and not the addresses themselves.
        seen.push_back(std::string("ips ") + name + " " + std::to_string(addresses.size()));
    }
    void onResolved(const Norvander::Dns::IpAddress &, Norvander::Dns::Hostname &&hostname) override
    {
        seen.push_back(std::string("ptr ") + hostname.ascii());
    }
    void onError(const char *name, Norvander::Dns::Error, const char *message) override
    {
        seen.push_back(std::string("error ") + name + ": " + message);
    }
    using Norvander::Dns::Handler::onError;
    using Norvander::Dns::Handler::onResolved;

    Strings seen;
};

// Every lookup is counted when it starts and when it ends, whatever becomes of it: the test makes
// five, of which three succeed, one fails and one is forgotten, and both counters must rise by
// five.
TEST_F(RootTest, TheDnsFrontEndCountsLookupsAgainstTheTestNameServer)
{
    Fixtures::DnsServers::ensure();
    build();
    auto *dns = root->dns();
    // The dropped lookups of the machine's own addresses counted in this second too.
    auto started = dns->started().read(Settings::now), completed = dns->completed().read(Settings::now);
    Answers answers, forgotten;
    dns->mxrecords("mx.test", &answers);
    dns->ips("a.test", 0, &answers);
    dns->hostname(Norvander::Dns::IpAddress("192.0.2.1"), &answers);
    dns->ips("nothere.test", 4, &answers);
    // A forgotten lookup still runs and is counted to its end, but its handler must never be
    // called.
    dns->ips("a.test", 4, &forgotten)->forget();
    EXPECT_EQ(dns->active(), 5u);
    EXPECT_EQ(dns->started().read(Settings::now) - started, 5u);
    EXPECT_TRUE(answers.seen.empty()) << "answers never come from within the call";

    // Real time once more, because the loop's own clock stands still; for the same reason the
    // counters can all be read at the one second of the settings.
    double deadline = ev_time() + 10;
    while (dns->active() > 0 && ev_time() < deadline)
        ev_run(loop.loop(), EVRUN_ONCE);
    EXPECT_EQ(dns->active(), 0u);
    EXPECT_EQ(dns->completed().read(Settings::now) - completed, 5u);
    // The answers arrive in no fixed order.
    std::sort(answers.seen.begin(), answers.seen.end());
    // Four lines for five lookups: the failed one reports through onError and the forgotten one
    // not at all.
    EXPECT_EQ(answers.seen, (Strings{"error nothere.test: rcode 3 (NXDOMAIN): Non-Existent Domain", "ips a.test 3",
                                     "mx mx.test", "ptr a.test"}));
    EXPECT_TRUE(forgotten.seen.empty());
}

/// What the loaders handed over: "address hostname state external".
class Loaded : public Status::MtaLoader::Handler
{
public:
    // Called once for each loader that got its answer, also when that answer was a failure.
    void onLoaded(const Norvander::Dns::IpAddress &address, const std::shared_ptr<Status::MtaInfo> &facts,
                  const std::shared_ptr<Local::ExternalMta> &record) override
    {
        // The type of the facts tells an external MTA from one of the machine itself; the record
        // is noted separately, as it comes in an argument of its own.
        bool external = dynamic_cast<const Status::ExternalMtaInfo *>(facts.get()) != nullptr;
        seen.push_back(std::string(DNS::Printable(address)) + " " + facts->hostname().utf8() + " " +
                       std::to_string(int(facts->state())) + (external ? " external" : "") +
                       (record != nullptr ? " record" : ""));
    }
    Strings seen;
};

TEST_F(RootTest, LoadersHandOverTheFactsOfTheirAnswerOrFailure)
{
    Fixtures::DnsServers::ensure();
    build();
    auto record = std::make_shared<Local::ExternalMta>(1, nullptr, Norvander::Dns::IpRange("192.0.2.8/31", 12),
                                                       Local::ExternalMta::socks, Norvander::Dns::IpAddress(),
                                                       "127.0.44.1", 1080);
    Loaded loaded, dropped;
    std::vector<std::unique_ptr<Status::MtaLoader>> loaders;
    loaders.push_back(
        std::make_unique<Status::MtaLoader>(root.get(), Norvander::Dns::IpAddress("192.0.2.1"), nullptr, &loaded));
    loaders.push_back(
        std::make_unique<Status::MtaLoader>(root.get(), Norvander::Dns::IpAddress("192.0.2.9"), record, &loaded));
    // Dropped before its answer: the answer must not reach it.
    auto gone =
        std::make_unique<Status::MtaLoader>(root.get(), Norvander::Dns::IpAddress("192.0.2.1"), nullptr, &dropped);
    EXPECT_EQ(root->dns()->active(), 3u);
    gone.reset();
    double deadline = ev_time() + 10;
    // Waiting for the lookups to end, and not for the two expected answers, leaves room for a
    // wrong answer to the dropped loader to show itself.
    while (root->dns()->active() > 0 && ev_time() < deadline)
        ev_run(loop.loop(), EVRUN_ONCE);
    EXPECT_EQ(root->dns()->active(), 0u);
    std::sort(loaded.seen.begin(), loaded.seen.end());
    EXPECT_EQ(loaded.seen, (Strings{"192.0.2.1 a.test 0", "192.0.2.9 [192.0.2.9] 4 external record"}));
    EXPECT_TRUE(dropped.seen.empty());
}

// The SMTP server's workers read the facts by address while the main loop changes the set of sending MTAs: a reader
// sees an address either without facts or with whole ones, and the index follows every change.
TEST_F(RootTest, TheFactsByAddressAreReadWhileTheSetChanges)
{
    build();
    // Constant and shared by both threads by reference; they are declared before the reader and
    // the test joins it before they go.
    const Norvander::Dns::IpAddress first("192.0.2.7"), second("192.0.2.8"), third("2001:db8::7");
    std::atomic<bool> stop{false};
    std::atomic<size_t> found{0}, broken{0};
    // The reader calls info() and nothing else of the root. It counts what it finds instead of
    // checking on the spot, and the main thread judges the counts after the join.
    std::thread reader(
        [&]
        {
            while (!stop.load())
                for (const auto *address : {&first, &second, &third})
                {
                    auto facts = root->info(*address);
                    // Normal while the address is out of the set; what must not be seen is an
                    // entry with a wrong or unfinished name.
                    if (facts == nullptr) continue;
                    ++found;
                    if (std::string(facts->hostname().utf8()) != "mta.test") ++broken;
                }
        });
    // the set changes until the reader has read it at least once: on a busy machine its thread may first run only
    // after the 300th change
    for (int round = 0; round < 300 || found.load() == 0; ++round)
    {
        LocalIps ips(LocalIps(), true);
        ips.clear();
        ips.insert(first);
        // The remainders vary the set over a cycle of six: round 0 has all three addresses, round
        // 1 only the first, round 2 the first two, round 3 the first and the third.
        if (round % 2 == 0) ips.insert(second);
        if (round % 3 == 0) ips.insert(third);
        root->mtas().refresh(ips);
        // The index must follow at once, seen from the thread that made the change. These have to
        // stay EXPECT: an ASSERT would leave the function with the reader still running, and
        // destroying a joinable thread ends the whole program.
        EXPECT_EQ(root->info(second) != nullptr, round % 2 == 0);
        EXPECT_EQ(root->info(third) != nullptr, round % 3 == 0);
    }
    // Set before the join, which would otherwise wait forever.
    stop = true;
    reader.join();
    EXPECT_GT(found.load(), 0u);
    EXPECT_EQ(broken.load(), 0u);
    // The first address was in every round, so it must have facts at the end whatever the last
    // round was.
    EXPECT_NE(root->info(first), nullptr);
    EXPECT_EQ(root->info(Norvander::Dns::IpAddress("192.0.2.99")), nullptr) << "no MTA of that address";
}

// Three sources are asked in turn: the results from the latest backwards, then the allowed
// addresses with IPv4 before IPv6, then the first available MTA.
TEST_F(RootTest, TheSendingMtaOfAMessage)
{
    build();
    LocalIps ips(LocalIps(), true);
    ips.clear();
    for (const char *address : {"192.0.2.7", "192.0.2.8", "192.0.2.9", "2001:db8::7"})
        ips.insert(Norvander::Dns::IpAddress(address));
    root->mtas().refresh(ips);
    ips.erase(Norvander::Dns::IpAddress("192.0.2.9"));
    root->mtas().refresh(ips);
    struct Row
    {
        const char *shows, *record, *mta;
    } rows[] = {
        {"the latest result's sender", R"({"results":[{"from":"192.0.2.7"},{"from":"192.0.2.8"}]})", "192.0.2.8"},
        {"a sender that is no address is skipped", R"({"results":[{"from":"192.0.2.8"},{"from":"mta.test"}]})",
         "192.0.2.8"},
        {"so are a sender of another type and one without sender",
         R"({"results":[{"from":"2001:db8::7"},{"from":7},{}]})", "2001:db8::7"},
        {"an unavailable sender is skipped for the allowed addresses",
         R"({"results":[{"from":"192.0.2.9"}],"ips":["2001:db8::7","192.0.2.9","192.0.2.8"]})", "192.0.2.8"},
        {"an IPv6 allowed address after the IPv4 ones", R"({"ips":["2001:db8::7","10.0.0.1"]})", "2001:db8::7"},
        {"no allowed address has an MTA: the first available", R"({"ips":["10.0.0.1"]})", "192.0.2.7"},
        {"neither results nor addresses", R"({})", "192.0.2.7"},
    };
    for (const auto &row : rows)
    {
        auto taken = message(row.record);
        Status::Mta *mta = root->mtas().get(*taken);
        ASSERT_NE(mta, nullptr) << row.shows;
        EXPECT_EQ(std::string(DNS::Printable(mta->address())), row.mta) << row.shows;
        // This message was only used for a question and never taken in, so the test marks it as
        // dealt with itself.
        taken->processed = true;
    }
}

// The event's "state" follows from the facts: "ok" for a name, otherwise a word for the error.
// Errors 1 and 3 share "servfail", and an error without a word of its own gives "unknown".
TEST_F(RootTest, TheEventsOfAnMtaAndAPool)
{
    build();
    const Norvander::Dns::IpAddress address("2001:db8::7");
    struct Row
    {
        std::shared_ptr<Status::MtaInfo> facts;
        const char *json;
    } rows[] = {
        {std::make_shared<Status::MtaInfo>(address, Norvander::Dns::Hostname("mta.test"), false),
         R"({"event":"mta","from":"2001:db8::7","mta":"2001:db8::7","name":"mta.test","pool_id":0,"state":"ok"})"},
        {std::make_shared<Status::MtaInfo>(address, Norvander::Dns::Error(1)), R"("state":"servfail"})"},
        {std::make_shared<Status::MtaInfo>(address, Norvander::Dns::Error(3)), R"("state":"servfail"})"},
        {std::make_shared<Status::MtaInfo>(address, Norvander::Dns::Error(4)), R"("state":"nxdomain"})"},
        {std::make_shared<Status::MtaInfo>(address, Norvander::Dns::Error(5)), R"("state":"nodata"})"},
        {std::make_shared<Status::MtaInfo>(address, Norvander::Dns::Error(6)), R"("state":"system"})"},
        {std::make_shared<Status::MtaInfo>(address, Norvander::Dns::Error(7)),
         R"({"event":"mta","from":"2001:db8::7","mta":"2001:db8::7","name":"[2001:db8::7]","pool_id":0,)"
         R"("state":"unknown"})"},
    };
    for (const auto &row : rows)
    {
        // Stands on its own, outside the root's set, so that each row can have its own facts for
        // the same address.
        Status::Mta mta(root.get(), address, row.facts, nullptr);
        std::string json = Tests::compact(Events::Mta(&mta).json());
        std::string expected = row.json;
        // A row starting with a brace is the whole event; any other is only its end, so the rows
        // for the errors can leave out the part that repeats.
        if (expected.front() == '{')
            EXPECT_EQ(json, expected);
        else
            EXPECT_EQ(json.substr(json.size() - expected.size()), expected) << json;
    }
    EXPECT_EQ(Tests::compact(Events::Pool(root->pools().get()).json()),
              R"({"event":"pool","from":0,"pool":0,"name":"default"})");
}

} // namespace
