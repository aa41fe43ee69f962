// The root installing settings snapshots read from a small SQLite settings database: which records reach which
// containers, the delivery-wide pauses and forced errors with their events, the activations and the enforcers that
// make the pairs a pause or error names; with a private broker, what a reload lets go comes back from it.
#include "config/localips.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "email/message.h"
#include "identifier/ips.h"
#include "identifier/mx.h"
#include "local/dns.h"
#include "rabbitmq/check.h"
#include "rabbitmq/flushoperation.h"
#include "rabbitmq/hub.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/publishers.h"
#include "rabbitmq/tempqueue.h"
#include "rabbitmq/topology/broker.h"
#include "responses/matches.h"
#include "status/base/deliverable.h"
#include "status/clock.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domaingroups.h"
#include "status/domains/domains.h"
#include "status/domains/patterns.h"
#include "status/doubles/monitor.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtas.h"
#include "status/outcomes.h"
#include "status/pools/pool.h"
#include "status/pools/pools.h"
#include "status/publishing.h"
#include "status/queues/paused.h"
#include "status/queues/queue.h"
#include "status/recorder.h"
#include "status/root/root.h"
#include "status/settings.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

using Norvander::Dns::Hostname;
using Norvander::Dns::IpAddress;
using Strings = std::vector<std::string>;
using Tests::Settings;
using Tests::tag;

class InstallTest : public testing::Test
{
protected:
    void SetUp() override
    {
        settings = std::make_unique<Settings>(arguments());
        for (const char *address : {"192.0.2.7", "192.0.2.8"})
            settings->name(address, "mta.test");
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, *settings->config);
    }

    void TearDown() override
    {
        settle();
        root.reset();
        RabbitMQTest::settle(loop.loop());
        publishers.reset();
        hub.reset();
    }

    virtual Strings arguments() const { return {}; }

    void settle()
    {
        double deadline = ev_time() + 5;
        while (root != nullptr && root->dns()->active() > 0 && ev_time() < deadline)
            ev_run(loop.loop(), EVRUN_ONCE);
    }

    void build()
    {
        root = std::make_unique<Status::Root>(&loop, hub.get(), nullptr, *settings->config, settings->snapshot(),
                                              nullptr, nullptr);
        Tests::unmachined(*root, loop);
    }

    /// The sending MTAs of these addresses, and no other.
    void local(const std::vector<const char *> &addresses)
    {
        LocalIps ips = Tests::none();
        for (const char *address : addresses)
            ips.insert(IpAddress(address));
        root->install(ips);
    }

    /// The rows as they are now.
    void install() { root->install(settings->snapshot()); }

    std::shared_ptr<Email::Message> message(const std::string &record)
    {
        return std::make_shared<Email::Message>(&outcomes, settings->config->rabbit(), settings->config->email(),
                                                double(Settings::now), Norvander::JSON::parse(record.c_str()), 1, 0);
    }

    Status::Domain &domain(const char *name) { return root->domains().get(Hostname(name), false); }

    Status::DomainGroup *group(const char *name)
    {
        return root->domaingroups().get(Hostname(name), Identifier::MX(), Identifier::Ips());
    }

    /// The tags of the root's parking holders.
    Strings holders() const
    {
        Strings result;
        root->parked([&](const Status::Tag &tag, unsigned long) { result.emplace_back(tag.bytes()); });
        return result;
    }

    Tests::Clock loop{double(Settings::now)};
    std::unique_ptr<Settings> settings;
    RabbitMQTest::Application application;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    std::unique_ptr<RabbitMQ::Publishers> publishers;
    Tests::Outcomes outcomes;
    std::unique_ptr<Status::Root> root;
};

/// What one reload changes, and which of the probes then read differently.
struct Change
{
    const char *record;
    std::function<void(Settings &)> edit;
    std::set<std::string> reaches;
};

TEST_F(InstallTest, EachChangedRecordReachesExactlyItsContainers)
{
    // Each probe reads state that one container takes from one record. Before the reload every probed object is
    // set from other rows (the marks), so a refresh that runs shows, and one that does not run shows too.
    const std::vector<Change> changes = {
        {"nothing", [](Settings &) {}, {}},
        {"pools",
         [](Settings &s) { s.exec("insert into pools (id, name, description) values (1, 'one', '')"); },
         {"pools"}},
        {"pauses", [](Settings &s) { s.pause(5, 7, "z"); }, {"pool paused"}},
        {"capacity",
         [](Settings &s)
         {
             s.capacity(1, 0, {{"maxqueue", "9"}});
             s.exec("insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values "
                    "(1, -1, '', 'else.test', 1)");
         },
         {"limit"}},
        {"dns",
         [](Settings &s) { s.exec("insert into dns (id, hostname, ip) values (1, 'else.test', '192.0.2.98')"); },
         {"override"}},
        {"names", [](Settings &s) { s.name("192.0.2.9", "other.test"); }, {"name"}},
        {"errors", [](Settings &s) { s.error(6, 7, "", "everything"); }, {"pool errors"}},
        {"rewrites",
         [](Settings &s) { s.exec("insert into rewrite_triggers (id, precedence, domain) values (1, 1, 'rw.test')"); },
         {"waiting"}},
    };
    for (const auto &change : changes)
    {
        SCOPED_TRACE(change.record);
        SetUp();
        build();
        local({"192.0.2.7"});

        Settings marks;
        marks.name("192.0.2.7", "marker.test");
        marks.pause(1, 7, "", "0");
        marks.exec("insert into errors (id, server, pool_id, localip, domain, tag, code, extended, description, "
                   "occurrences, enabled) values (2, 7, 0, '', '', '', 550, '5.7.1', 'pool', 0, 1)");
        marks.capacity(3, 0, {{"maxqueue", "7"}});
        marks.exec("insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values "
                   "(3, -1, '', 'cap.test', 3)");
        marks.exec("insert into dns (id, hostname, ip) values (4, 'over.test', '192.0.2.99')");
        auto marked = marks.snapshot();
        root->mtas().refresh(*marked->names());
        root->pools().get()->refresh(*marked->pauses());
        root->pools().get()->refresh(*marked->errors());
        domain("cap.test").refresh(*marked->capacities());
        domain("over.test").refresh(*marked->dns());
        domain("wait.test").add(message(R"({"recipient":"a@wait.test"})"), Status::Intake::Route);

        auto probes = [&]
        {
            return std::map<std::string, std::string>{
                {"pools", std::to_string(root->pools().size())},
                {"pool paused", std::to_string(root->pools().get()->paused())},
                {"pool errors", std::to_string(root->pools().get()->errors().untagged().size())},
                {"limit", std::to_string(domain("cap.test").limit())},
                {"override", std::to_string(domain("over.test").overridden())},
                {"name", root->mtas().get(IpAddress("192.0.2.7"))->info()->hostname().utf8()},
                {"waiting", std::to_string(domain("wait.test").waiting().size())},
            };
        };
        auto before = probes();
        ASSERT_EQ(before, (std::map<std::string, std::string>{{"pools", "1"},
                                                              {"pool paused", "1"},
                                                              {"pool errors", "1"},
                                                              {"limit", "7"},
                                                              {"override", "1"},
                                                              {"name", "marker.test"},
                                                              {"waiting", "1"}}));
        change.edit(*settings);
        install();
        auto after = probes();
        std::set<std::string> reached;
        for (const auto &[probe, value] : after)
            if (before[probe] != value) reached.insert(probe);
        EXPECT_EQ(reached, change.reaches);
        TearDown();
    }
}

TEST_F(InstallTest, EveryInstallActivatesTheRecordsAndRefreshesTheResponseRules)
{
    settings->exec("insert into capacity (id, name) values (1, 'c')");
    settings->exec("insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values "
                   "(1, -1, '', 'cap.test', 1)");
    settings->pause(2, 7, "", "", "paused.test");
    settings->error(3, 7, "", "for a domain", "error.test");
    settings->exec("insert into rewrite_triggers (id, precedence, domain) values (4, 1, 'rewrite.test')");
    settings->exec(
        "insert into response_patterns (id, domain, pattern, type) values (5, 'response.test', 'x', 'exact')");
    build();
    // construction activated them in this order: capacities, pauses, errors, rewrites, responses
    const Strings named = {"cap.test", "paused.test", "error.test", "rewrite.test", "response.test"};
    for (const auto &name : named)
        EXPECT_TRUE(domain(name.c_str()).named()) << name;

    // a domain the settings no longer name loses its mark; the named ones keep theirs
    domain("loose.test").markNamed();
    Status::DomainGroup *held = group("held.test");
    Settings marks;
    marks.exec("insert into response_patterns (id, domain, pattern, type) values (1, '', 'y', 'exact')");
    held->refresh(*marks.snapshot()->responses());
    auto listed = [&] { return held->patterns().match(IpAddress("192.0.2.7"), "y", -1)->patterns().size(); };
    ASSERT_EQ(listed(), 1u);
    install();
    EXPECT_FALSE(domain("loose.test").named());
    for (const auto &name : named)
        EXPECT_TRUE(domain(name.c_str()).named()) << name;
    EXPECT_EQ(listed(), 0u) << "the groups have the response rules again";
}

TEST_F(InstallTest, ASamePauseReplacedSendsNothingAndChangesAreAnnounced)
{
    settings->pause(1, 7, "a");
    settings->error(2, 7, "", "first");
    build();
    Doubles::Monitor monitor;
    monitor.subscribe(root.get(), false);
    root->monitors(+1);
    monitor.take();

    // another row of the same scope and tag is no change: nobody hears of it and the root keeps its record
    settings->exec("update paused set id = 3 where id = 1");
    install();
    EXPECT_TRUE(monitor.take().empty());
    ASSERT_EQ(root->paused().tagged().size(), 1u);
    EXPECT_EQ(root->paused().tagged().begin()->second.id, 1);

    settings->pause(4, 7, "");
    settings->pause(5, 0, "b");
    install();
    EXPECT_EQ(monitor.take(), (Strings{"paused", "paused"}));
    EXPECT_TRUE(root->paused().paused());
    settings->exec("delete from paused");
    install();
    // the root's untagged pause and its two tags, then the default pool's end of the pause of everything
    EXPECT_EQ(monitor.take(), (Strings{"resumed", "resumed", "resumed", "resumed"}));
    EXPECT_FALSE(root->paused().paused());

    // a forced error whose text changed is another error; the hits since the last save stay with the rows
    root->errors().errors().front().hits = 3;
    settings->error(6, 7, "b", "second");
    install();
    EXPECT_EQ(monitor.take(), Strings{"blocked"});
    settings->exec("update errors set description = 'changed' where id = 2");
    install();
    EXPECT_EQ(monitor.take(), (Strings{"unblocked", "blocked"}));
    ASSERT_EQ(root->errors().untagged().size(), 1u);
    EXPECT_EQ(root->errors().untagged().front()->description.str(), "changed");
    EXPECT_EQ(root->errors().untagged().front()->hits, 3u);
    EXPECT_EQ(root->errors().tagged().size(), 1u);
    root->monitors(-1);
}

TEST_F(InstallTest, APauseOrErrorNamingASourceAndADomainMakesItsPair)
{
    settings->exec("insert into dns (id, hostname, ip) values (1, 'now.test', '192.0.2.99')");
    settings->pause(1, 7, "", "192.0.2.7", "now.test");
    settings->pause(2, 7, "", "192.0.2.7", "later.test");
    settings->pause(4, 7, "", "192.0.2.8", "gone.test");
    settings->pause(5, 7, "", "192.0.2.9", "nomta.test");
    build();
    // built before its addresses were local, with no MTA to make a pair for; the next install finds them. The
    // loop does not run from here on, so the domains made now wait for their resolution.
    local({"192.0.2.7", "192.0.2.8"});
    settings->pause(3, 7, "", "0", "later.test");
    settings->exec("insert into errors (id, server, pool_id, localip, domain, tag, code, extended, description, "
                   "occurrences, enabled) values (6, 7, 0, '', 'error.test', '', 550, '5.7.1', 'x', 0, 1)");
    install();
    Status::Mta *mta = root->mtas().get(IpAddress("192.0.2.7"));
    Status::Pool *pool = root->pools().get();
    Status::DomainGroup *now = domain("now.test").group();
    ASSERT_NE(now, nullptr) << "its addresses come from the settings";
    EXPECT_NE(mta->domaingroup(now), nullptr) << "made at once: the domain has its group";
    EXPECT_TRUE(domain("later.test").named());
    EXPECT_FALSE(domain("nomta.test").named()) << "no MTA: nothing is made";

    // the others once their domains have their groups; an MTA that went in between has nothing made
    local({"192.0.2.7"});
    root->mtas().cleanup(10, 10, 10);
    ASSERT_EQ(root->mtas().size(), 1u);
    Status::DomainGroup *later = group("later.test"), *gone = group("gone.test"), *error = group("error.test");
    EXPECT_EQ(mta->domaingroup(later), nullptr);
    EXPECT_EQ(pool->domaingroups().map().count(later), 0u);
    domain("later.test").install(later);
    domain("gone.test").install(gone);
    domain("error.test").install(error);
    EXPECT_NE(mta->domaingroup(later), nullptr);
    EXPECT_EQ(pool->domaingroups().map().count(later), 1u);
    EXPECT_EQ(pool->domaingroups().map().count(error), 1u);
    EXPECT_EQ(mta->domaingroup(gone), nullptr);
    EXPECT_EQ(root->mtas().size(), 1u);

    // an enforcer still waiting goes with its domain
    settings->pause(7, 7, "", "0", "never.test");
    install();
}

TEST_F(InstallTest, WhatAReloadMakesHasTheReloadsSettings)
{
    // An external MTA that comes with the reload is made after the pauses and errors were passed on: it reads them
    // from the root's snapshot, which must be the new one by then.
    settings->name("192.0.2.50", "external.test");
    build();
    settings->external(1, "192.0.2.50/32", "haproxy", "127.0.44.1", 8444);
    settings->pause(2, 7, "x", "192.0.2.50");
    settings->exec("insert into errors (id, server, pool_id, localip, domain, tag, code, extended, description, "
                   "occurrences, enabled) values (3, 7, -1, '192.0.2.50', '', '', 550, '5.7.1', 'x', 0, 1)");
    install();
    Status::Mta *external = root->mtas().get(IpAddress("192.0.2.50"));
    ASSERT_NE(external, nullptr);
    EXPECT_TRUE(external->pauses().paused(tag("x")));
    EXPECT_EQ(external->errors().untagged().size(), 1u);
    EXPECT_EQ(root->snapshot()->externalmtas()->hash().count(), 1u);
}

/// Where the messages' outcomes went, and which were let go unfinished: their broker delivery is rejected, so
/// that the broker delivers them again.
class Rejections : public Tests::Outcomes
{
public:
    void reject(unsigned long tag) override { rejected.push_back(static_cast<int>(tag)); }
    std::vector<int> rejected;
};

/// With the private broker, on which the parking holders make their queues.
class BrokerInstallTest : public InstallTest
{
protected:
    Strings arguments() const override
    {
        return {"--rabbitmq-address=" + RabbitMQTest::node().url(false), Settings::unexpired};
    }

    void SetUp() override
    {
        RabbitMQ::TempQueue::interval = 10.0;
        RabbitMQ::FlushOperation::interval = 0.2;
        InstallTest::SetUp();
        Tests::freshBroker(*settings->config);
        publishers = Tests::publishing(*hub, *settings->config);
    }

    bool until(const std::function<bool()> &done) { return RabbitMQTest::runUntil(loop.loop(), done, 20); }

    void TearDown() override
    {
        InstallTest::TearDown();
        RabbitMQTest::removeParkingQueues();
    }

    /// The broker queues whose name begins with `base` that hold messages or feed a consumer: a flushed classic
    /// queue is gone, a quorum one is left to its own lifetime, empty.
    static Strings queues(const std::string &base)
    {
        Strings result;
        for (const auto &line : RabbitMQTest::ctl("list_queues -q --no-table-headers name messages consumers"))
        {
            if (line.rfind(base, 0) != 0) continue;
            const auto second = line.rfind('\t'), first = line.rfind('\t', second - 1);
            if (line.substr(first + 1) != "0\t0") result.push_back(line.substr(0, first));
        }
        return result;
    }

    /// A message with its delivery tag `n`.
    std::shared_ptr<Email::Message> taken(int n, const std::string &fields)
    {
        return std::make_shared<Email::Message>(
            &rejections, settings->config->rabbit(), settings->config->email(), double(Settings::now),
            Norvander::JSON::parse(("{\"n\":" + std::to_string(n) + "," + fields + "}").c_str()), n, 0);
    }

    Rejections rejections;
};

TEST_F(BrokerInstallTest, ChangedRewriteRulesLetEveryMessageGo)
{
    settings->pause(1, 7, "p");
    build();
    taken(3, R"("recipient":"a@example.net","tags":["p"])")->park(root->parking(tag("p")));
    ASSERT_TRUE(until([&] { return queues(" tag:p (").size() == 1; }));
    // the loop does not run again before the reload: the domain still waits for its resolution
    Status::DomainGroup *held = group("held.test");
    held->enqueue(Email::Deliverable(taken(1, R"("recipient":"a@held.test")"), nullptr));
    domain("wait.test").add(taken(2, R"("recipient":"a@wait.test","tags":["t"])"), Status::Intake::Route);
    ASSERT_EQ(held->queue().inmemory(), 1u);

    // the same rules again keep everything where it is
    install();
    EXPECT_EQ(held->queue().inmemory(), 1u);
    EXPECT_EQ(domain("wait.test").waiting().size(), 1u);
    EXPECT_EQ(holders(), Strings{"p"});
    EXPECT_TRUE(rejections.rejected.empty());

    // new rules: what waits in memory is given back to the broker, and the parked message comes back from it
    settings->exec("insert into rewrite_triggers (id, precedence, domain) values (1, 1, 'rw.test')");
    install();
    EXPECT_EQ(held->queue().inmemory(), 0u);
    EXPECT_TRUE(domain("wait.test").waiting().empty());
    EXPECT_EQ(rejections.rejected, (std::vector<int>{1, 2}));
    EXPECT_TRUE(holders().empty());
    ASSERT_TRUE(until([&] { return queues(" tag:p (").empty(); }));
    EXPECT_EQ(Tests::returned(1), std::vector<int>{3});
}

TEST_F(BrokerInstallTest, ATagsPauseRemovedBringsItsParkedMessagesBack)
{
    settings->pause(1, 7, "a");
    settings->pause(2, 7, "b");
    build();
    taken(1, R"("recipient":"a@example.net","tags":["a"])")->park(root->parking(tag("a")));
    taken(2, R"("recipient":"a@example.net","tags":["b"])")->park(root->parking(tag("b")));
    ASSERT_EQ(holders(), (Strings{"a", "b"}));
    ASSERT_TRUE(until([&] { return queues(" tag:").size() == 2; }));

    // what waits in memory with a newly paused tag goes; the rest stays
    domain("wait.test").add(taken(3, R"("recipient":"a@wait.test","tags":["c"])"), Status::Intake::Route);
    domain("wait.test").add(taken(4, R"("recipient":"a@wait.test")"), Status::Intake::Route);
    settings->exec("delete from paused where id = 1");
    settings->pause(3, 7, "c");
    install();
    EXPECT_EQ(holders(), Strings{"b"});
    EXPECT_EQ(domain("wait.test").waiting().size(), 1u);
    EXPECT_EQ(rejections.rejected, std::vector<int>{3});
    ASSERT_TRUE(until([&] { return queues(" tag:a (").empty(); })) << "the holder of a flushed its queue";
    EXPECT_EQ(Tests::returned(1), std::vector<int>{1});
}

TEST_F(InstallTest, AReloadOfOnlyAFloodResponseOrAScheduleRefreshesTheGroups)
{
    settings->capacity(1, 0, {{"maxqueue", "40"}});
    settings->exec("insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values "
                   "(1, -1, '', 'flood.test', 1)");
    build();
    Status::DomainGroup *flood = group("flood.test");
    ASSERT_EQ(flood->setting().maxqueue.value(), 40);
    Settings marks;
    marks.capacity(1, 0, {{"maxqueue", "3"}});
    marks.exec("insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values "
               "(1, -1, '', 'flood.test', 1)");
    const std::vector<std::pair<const char *, std::function<void()>>> edits = {
        {"nothing", [] {}},
        {"flood response",
         [&]
         {
             settings->exec("insert into flood_responses (id, name, type, pattern, pause, duration) values "
                            "(1, 'slow down', 'substr', 'too fast', 60, 600)");
         }},
        {"schedule", [&] { settings->exec("insert into capacity_schedules (id, name) values (1, 'warm-up')"); }},
    };
    for (const auto &[edit, run] : edits)
    {
        SCOPED_TRACE(edit);
        flood->refresh(*marks.snapshot()->capacities());
        ASSERT_EQ(flood->setting().maxqueue.value(), 3);
        run();
        install();
        EXPECT_EQ(flood->setting().maxqueue.value(), std::string(edit) == "nothing" ? 3 : 40);
    }
}

} // namespace
