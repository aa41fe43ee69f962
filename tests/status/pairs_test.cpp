// The sending MTAs' and the pools' pairs with destination domain groups and the pools' pairs with remote IPs, over
// a small settings database with capacity rows: the effective capacity and the queue limits, the priorities and the
// offline state of an MTA's pair, what keeps a pair, merges of groups and the events the pairs raise; and the domain
// group over them: where a validated or given-back message goes, its queue limit and capacity, its pauses with those
// of its remote IPs, its names, what keeps it, and its split.
#include "capacity/setting.h"
#include "capacity/settings.h"
#include "config/localips.h"
#include "email/smarthost.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "email/message.h"
#include "fixtures/dnsservers.h"
#include "identifier/expirabledomain.h"
#include "rabbitmq/hub.h"
#include "rabbitmq/temporary.h"
#include "status/base/tags.h"
#include "status/clock.h"
#include "status/doubles/journal.h"
#include "status/doubles/monitor.h"
#include "status/doubles/pipe.h"
#include "status/domain.h"
#include "status/domaingroup.h"
#include "status/domains.h"
#include "status/events.h"
#include "status/failure.h"
#include "status/ip.h"
#include "status/ips.h"
#include "status/limits.h"
#include "status/mta.h"
#include "status/mtadomaingroup.h"
#include "status/mtaip.h"
#include "status/mtainfo.h"
#include "status/reduced.h"
#include "status/mtas.h"
#include "status/outcomes.h"
#include "status/pool.h"
#include "status/pooldomaingroup.h"
#include "status/poolip.h"
#include "status/pools.h"
#include "status/recorder.h"
#include "status/root.h"
#include "status/settings.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Norvander::Dns::Hostname;
using Norvander::Dns::IpAddress;
using Strings = std::vector<std::string>;
using Tests::Settings;
using Tests::tag;

constexpr int none = 2147483647;

/// A remote IP of a group and its MX preference.
struct Remote
{
    const char *address;
    int preference;
};

/// The root over the settings database with its capacity rows, sending MTAs in the default pool (id 0), and domain
/// groups made here with their remote IPs. The loop's clock stands at the settings' time until a test moves it.
class PairsTest : public testing::Test
{
protected:
    /// One settings database for all the tests here: making its tables takes most of a second.
    static void SetUpTestSuite() { settings = std::make_unique<Settings>(); }
    static void TearDownTestSuite() { settings.reset(); }

    void SetUp() override
    {
        Doubles::journal().clear();
        for (const char *table : {"capacity", "capacity_rules", "paused", "errors", "pools", "pool_ips"})
            settings->exec(std::string("delete from ") + table);
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, *settings->config);
    }

    void TearDown() override
    {
        monitors.clear();
        // the connections go as their workers would end them: forgotten by their pairs first
        for (Status::Mta *mta : sending)
            for (auto &[ip, mtaip] : mta->ips().map())
                mtaip.pipes().close([](const Status::Pipe *) { return true; });
        Doubles::destroyPipes();
        if (root != nullptr)
        {
            // the pairs go before their groups, the groups before the root's remote IPs
            std::as_const(root->mtas())([](const Status::Mta &mta) { const_cast<Status::Mta &>(mta).domaingroups().map().clear(); });
            for (Status::Pool *pool : pools())
            {
                pool->domaingroups().map().clear();
                pool->ips().map().clear();
            }
            groups.clear();
            double deadline = ev_time() + 5;
            while (root->dns()->active() > 0 && ev_time() < deadline)
                ev_run(loop.loop(), EVRUN_ONCE);
        }
        root.reset();
        hub.reset();
    }

    std::vector<Status::Pool *> pools()
    {
        std::vector<Status::Pool *> result;
        std::as_const(root->pools())([&result](const Status::Pool &pool) { result.push_back(const_cast<Status::Pool *>(&pool)); });
        return result;
    }

public:
    /// A stored capacity that sets only the given columns (every other limit is -1, not set at its level).
    void capacity(int id, int precedence, const std::vector<std::pair<std::string, std::string>> &columns)
    {
        settings->capacity(id, precedence, columns);
    }

    /// Attaches capacity `id` to a pool (-1: none), a local IP ("" none) and a domain ("" none).
    void rule(int id, int pool, const std::string &localip, const std::string &domain, int capacity)
    {
        settings->exec("insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values (" +
                       std::to_string(id) + ", " + std::to_string(pool) + ", '" + localip + "', '" + domain + "', " +
                       std::to_string(capacity) + ")");
    }

protected:
    /// The capacity rows as they are now, as a reload installs them.
    std::shared_ptr<const Capacity::Settings> reload() const
    {
        return std::make_shared<const Capacity::Settings>(settings->db.get());
    }

    /// The root with sending MTAs of these local addresses, once their reverse lookups have ended.
    void build(const std::vector<const char *> &mtas = {"192.0.2.7"})
    {
        Fixtures::DnsServers::ensure();
        root = std::make_unique<Status::Root>(&loop, hub.get(), nullptr, *settings->config, settings->snapshot(), nullptr,
                                              nullptr);
        Tests::unmachined(*root, loop);
        LocalIps ips = Tests::none();
        for (const char *address : mtas)
            ips.insert(IpAddress(address));
        root->mtas().refresh(ips);
        double deadline = ev_time() + 5;
        while (root->mtas().pending() > 0 && ev_time() < deadline)
            ev_run(loop.loop(), EVRUN_ONCE);
        for (const char *address : mtas)
        {
            ASSERT_NE(mta(address), nullptr) << address;
            sending.push_back(mta(address));
        }
    }

    Status::Mta *mta(const char *address = "192.0.2.7") { return root->mtas().get(IpAddress(address)); }
    Status::Pool *pool() { return root->pools().get(); }

    /// A group of these aliases (the first is its name) and remote IPs, its capacity from the installed rules.
    Status::DomainGroup *group(const std::vector<const char *> &aliases, const std::vector<Remote> &remotes = {})
    {
        Identifier::ExpirableDomain identity;
        for (const Remote &remote : remotes)
            identity.ips.update(Hostname("mx.pairs.test"), IpAddress(remote.address), remote.preference, 0, 3600,
                                loop.now());
        auto &made = groups.emplace_back(
            std::make_unique<Status::DomainGroup>(root.get(), Hostname(aliases.front()), identity, nullptr));
        for (const char *alias : aliases)
            made->add(Hostname(alias), false);
        made->refresh(*root->snapshot()->capacities());
        return made.get();
    }

    /// Gives the group a member domain, which makes its pairs visible to monitors.
    void populate(Status::DomainGroup *group)
    {
        // the domain resolves against the test name server
        Fixtures::DnsServers::ensure();
        group->add(&root->domains().get(Hostname(group->name().utf8()), false));
    }

    /// A console monitor of the object.
    Doubles::Monitor &watch(Status::Watchable *watchable)
    {
        auto &monitor = monitors.emplace_back();
        monitor.subscribe(watchable, false);
        root->monitors(1);
        return monitor;
    }

    /// A connection of the pair with the remote IP in that state, made now.
    Status::Pipe *connection(Status::MtaIp *mtaip, Status::Pipe::Status state)
    {
        auto *pipe = new Status::Pipe(root.get(), mtaip->mta()->info(), mtaip, loop.now(), Hostname("mx.pairs.test"),
                                      Email::Smarthost(Norvander::JSON::Value(), settings->config->email()), nullptr,
                                      Status::Tags());
        Doubles::facts(pipe).state = state;
        Doubles::facts(pipe).time = loop.now();
        mtaip->pipes().add(pipe);
        return pipe;
    }

    /// A refused connection of the pair with the remote IP, which takes it offline; the connection is gone then.
    void fail(Status::MtaIp *mtaip)
    {
        Status::Pipe *pipe = connection(mtaip, Status::Pipe::Status::idle);
        mtaip->onError(pipe, Status::Tags(), Tests::failure(loop.now(), mtaip->from(), mtaip->to()));
        mtaip->pipes().close(pipe);
    }

    Status::MtaIp *mtaip(Status::Mta *mta, const char *remote) { return mta->ip(root->ips().get(IpAddress(remote))); }

    Tests::Clock loop{double(Settings::now)};
    static inline std::unique_ptr<Settings> settings;
    RabbitMQTest::Application application;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    std::unique_ptr<Status::Root> root;
    std::list<Doubles::Monitor> monitors;
    std::vector<std::unique_ptr<Status::DomainGroup>> groups;
    /// Also those that a test made unavailable.
    std::vector<Status::Mta *> sending;
};

/// One row of the effective capacity of an MTA's pair: the rows of the settings, the group's aliases and the limits
/// that the pair ends with.
struct Assigned
{
    const char *name;
    std::function<void(PairsTest &)> rows;
    std::vector<const char *> aliases;
    int maxconnections;
    int maxqueue;
    unsigned long queue;
    std::vector<uint32_t> sources;
};

class AssignTest : public PairsTest, public testing::WithParamInterface<Assigned>
{
};

TEST_P(AssignTest, LaysTheRulesOverEachOther)
{
    const Assigned &row = GetParam();
    row.rows(*this);
    build();
    auto *pair = mta()->domaingroup(group(row.aliases), true);
    EXPECT_EQ(pair->capacity().domain.maxconnections.value(), row.maxconnections);
    EXPECT_EQ(pair->capacity().maxqueue.value(), row.maxqueue);
    EXPECT_EQ(pair->queue().maximum(), row.queue);
    EXPECT_EQ(pair->capacity().sources, row.sources);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, AssignTest,
    testing::Values(
        // the setting equals the default copy the pair starts with: the queue keeps no limit
        Assigned{"NoRuleApplies", [](PairsTest &) {}, {"a.test"}, 10, 50, 0, {}},
        Assigned{"PoolRuleStricterThanTheGroup",
                 [](PairsTest &t) {
                     t.capacity(1, 0, {{"domain_maxconnections", "2"}});
                     t.capacity(2, 0, {{"domain_maxconnections", "5"}});
                     t.rule(1, 0, "", "", 1);
                     t.rule(2, -1, "", "a.test", 2);
                 },
                 {"a.test"}, 2, 50, 50, {1, 2}},
        Assigned{"PoolRuleWithoutLimitGivesWay",
                 [](PairsTest &t) {
                     t.capacity(1, 0, {{"domain_maxconnections", "0"}});
                     t.capacity(2, 0, {{"domain_maxconnections", "5"}});
                     t.rule(1, 0, "", "", 1);
                     t.rule(2, -1, "", "a.test", 2);
                 },
                 {"a.test"}, 5, 50, 50, {1, 2}},
        Assigned{"LocalIpRuleMergesToo",
                 [](PairsTest &t) {
                     t.capacity(1, 0, {{"domain_maxconnections", "3"}});
                     t.rule(1, -1, "192.0.2.7", "", 1);
                 },
                 {"a.test"}, 3, 50, 50, {1}},
        // (pool, alias) rules: the lower precedence wins whichever alias comes first
        Assigned{"LowerPrecedenceOfTheFirstAlias",
                 [](PairsTest &t) {
                     t.capacity(1, 3, {{"domain_maxconnections", "3"}});
                     t.capacity(2, 5, {{"domain_maxconnections", "5"}});
                     t.rule(1, 0, "", "a.test", 1);
                     t.rule(2, 0, "", "b.test", 2);
                 },
                 {"a.test", "b.test"}, 3, 50, 50, {1}},
        Assigned{"LowerPrecedenceOfTheSecondAlias",
                 [](PairsTest &t) {
                     t.capacity(1, 5, {{"domain_maxconnections", "5"}});
                     t.capacity(2, 3, {{"domain_maxconnections", "3"}});
                     t.rule(1, 0, "", "a.test", 1);
                     t.rule(2, 0, "", "b.test", 2);
                 },
                 {"a.test", "b.test"}, 3, 50, 50, {2}},
        Assigned{"EqualPrecedenceLowerId",
                 [](PairsTest &t) {
                     t.capacity(2, 4, {{"domain_maxconnections", "2"}});
                     t.capacity(1, 4, {{"domain_maxconnections", "1"}});
                     t.rule(1, 0, "", "b.test", 1);
                     t.rule(2, 0, "", "a.test", 2);
                 },
                 {"a.test", "b.test"}, 1, 50, 50, {1}},
        Assigned{"QueueLimitByTheRate",
                 [](PairsTest &t) {
                     t.capacity(1, 0, {{"maxqueue", "50"}, {"domain_maxmessages", "20"}});
                     t.rule(1, -1, "", "a.test", 1);
                 },
                 {"a.test"}, 10, 50, 20, {1}},
        Assigned{"QueueLimitWithoutRate",
                 [](PairsTest &t) {
                     t.capacity(1, 0, {{"maxqueue", "50"}, {"domain_maxmessages", "0"}});
                     t.rule(1, -1, "", "a.test", 1);
                 },
                 {"a.test"}, 10, 50, 50, {1}}),
    [](const testing::TestParamInfo<Assigned> &info) { return std::string(info.param.name); });

TEST_F(PairsTest, AnUnchangedReloadChangesNothingAndAChangedOneReschedules)
{
    capacity(1, 0, {{"domain_maxconnections", "4"}});
    rule(1, -1, "", "a.test", 1);
    build();
    auto *group = this->group({"a.test"}, {{"192.0.2.20", 10}});
    populate(group);
    auto *pair = mta()->domaingroup(group, true);
    auto &monitor = watch(pair);
    Status::Pipe *connecting = connection(mtaip(mta(), "192.0.2.20"), Status::Pipe::Status::connecting);

    EXPECT_FALSE(pair->assign(*reload()));
    group->refresh(*reload());
    EXPECT_EQ(monitor.take(), Strings{});
    EXPECT_EQ(Doubles::facts(connecting).calls, Strings{});

    settings->exec("update capacity set timeout_data = 90 where id = 1");
    group->refresh(*reload());
    EXPECT_EQ(monitor.take(), Strings{"capacity"});
    // the connections still connecting start over under the new limits
    EXPECT_EQ(Doubles::facts(connecting).calls, Strings{"close"});
    EXPECT_EQ(pair->capacity().connection.timeout_data.value(), 90);
}

TEST_F(PairsTest, APairWithoutRemoteIpsIsOffline)
{
    build();
    auto *pair = mta()->domaingroup(group({"a.test"}), true);
    EXPECT_TRUE(pair->ips().empty());
    EXPECT_TRUE(pair->offline(true));
    EXPECT_TRUE(pair->offline(false));
    EXPECT_EQ(pair->lastConnect(), 0.0);
    EXPECT_EQ(pair->lastAttempt(), 0.0);
    EXPECT_EQ(pair->priority(), none);
    EXPECT_TRUE(pair->mayConnect());
    EXPECT_FALSE(pair->active(IpAddress("192.0.2.20")));
}

TEST_F(PairsTest, TheGroupsConnectionLimitsHoldOverAllItsRemoteIps)
{
    using State = Status::Pipe::Status;
    capacity(1, 0, {{"domain_maxconnections", "2"}, {"domain_maxconnecting", "1"}});
    rule(1, -1, "", "a.test", 1);
    build();
    auto *pair = mta()->domaingroup(group({"a.test"}, {{"192.0.2.21", 10}, {"192.0.2.22", 20}}), true);
    auto *first = mtaip(mta(), "192.0.2.21"), *second = mtaip(mta(), "192.0.2.22");
    EXPECT_TRUE(pair->mayConnect());

    // one still connecting uses up domain_maxconnecting
    Status::Pipe *opening = connection(first, State::connecting);
    EXPECT_FALSE(pair->mayConnect());
    Doubles::facts(opening).state = State::idle;
    EXPECT_TRUE(pair->mayConnect());
    // two over two remote IPs use up domain_maxconnections
    connection(second, State::delivering);
    EXPECT_FALSE(pair->mayConnect());
    EXPECT_EQ(pair->connections(), 2u);
    EXPECT_EQ(pair->idle(), 1u);
    first->pipes().close(opening);
    EXPECT_TRUE(pair->mayConnect());

    // a connection that waits for its time holds every other back, whatever the limits
    settings->exec("update capacity set domain_maxconnections = 0, domain_maxconnecting = 0 where id = 1");
    pair->domaingroup()->refresh(*reload());
    Status::Pipe *waiting = connection(first, State::created);
    Doubles::facts(waiting).time = loop.now() + 5;
    EXPECT_FALSE(pair->mayConnect());
    Doubles::facts(waiting).time = loop.now();
    EXPECT_TRUE(pair->mayConnect());
}

TEST_F(PairsTest, PrioritiesFollowTheRemoteIpsThatGoOfflineAndComeBack)
{
    build();
    auto *group = this->group({"a.test"}, {{"192.0.2.21", 10}, {"192.0.2.22", 10}, {"192.0.2.23", 20}});
    populate(group);
    auto *pair = mta()->domaingroup(group, true);
    auto &monitor = watch(pair);
    auto *first = mtaip(mta(), "192.0.2.21"), *second = mtaip(mta(), "192.0.2.22"), *third = mtaip(mta(), "192.0.2.23");
    ASSERT_EQ(pair->ips().size(), 3u);
    EXPECT_EQ(pair->priority(), 10);
    EXPECT_EQ(pair->priority(third), 20);
    EXPECT_FALSE(pair->offline(false));

    // only the best level with an online remote IP may be used
    EXPECT_TRUE(pair->active(IpAddress("192.0.2.22")));
    EXPECT_FALSE(pair->active(IpAddress("192.0.2.23")));
    EXPECT_FALSE(pair->active(IpAddress("2001:db8::21")));

    fail(first);
    EXPECT_EQ(pair->priority(), 10);
    EXPECT_FALSE(pair->active(IpAddress("192.0.2.21")));
    fail(second);
    EXPECT_EQ(pair->priority(), 20);
    EXPECT_TRUE(pair->active(IpAddress("192.0.2.23")));
    EXPECT_EQ(monitor.take(), Strings{});

    loop.at(double(Settings::now) + 10);
    fail(third);
    EXPECT_EQ(pair->priority(), none);
    EXPECT_TRUE(pair->offline(false));
    EXPECT_FALSE(pair->active(IpAddress("192.0.2.23")));
    // every report that finds them all offline tells again
    pair->blocked(third);
    EXPECT_EQ(monitor.take(), (Strings{"offlinegroup", "offlinegroup"}));

    // "until": the earliest next attempt, the first two failed 10 seconds before the third
    Tests::Recorder recorder;
    recorder.notify(Events::OfflineGroup(pair));
    EXPECT_EQ(recorder.events, Strings{R"({"event":"offlinegroup","from":"192.0.2.7","mta":"192.0.2.7","to":"a.test",)"
                                       R"("domain":"a.test","until":"2024-01-02 03:09:05"})"});

    third->revive();
    EXPECT_EQ(pair->priority(), 20);
    first->revive();
    EXPECT_EQ(pair->priority(), 10);
    EXPECT_FALSE(pair->offline(false));
    // only the first comeback after the block tells
    EXPECT_EQ(monitor.take(), Strings{"onlinegroup"});
}

TEST_F(PairsTest, AnMtaPairIsKeptWhileAPipeLivesAndAfterItsGroupGainedADomain)
{
    build();
    auto *group = this->group({"a.test"}, {{"192.0.2.20", 10}});
    auto *pair = mta()->domaingroup(group, true);
    // no domain yet
    EXPECT_FALSE(pair->used());
    pair->live(1);
    EXPECT_TRUE(pair->used());
    pair->live(-1);

    populate(group);
    loop.at(group->changed() + 30);
    EXPECT_TRUE(pair->used());
    loop.at(group->changed() + 61);
    EXPECT_FALSE(pair->used());
    // an offline remote IP keeps it for its retry
    fail(mtaip(mta(), "192.0.2.20"));
    EXPECT_TRUE(pair->used());
}

TEST_F(PairsTest, AMergeHandsTheTagParkingOver)
{
    build();
    auto *from = mta()->domaingroup(group({"a.test"}), true);
    auto *into = mta()->domaingroup(group({"b.test"}), true);
    RabbitMQ::Temporary *x = from->parking(tag("x")), *y = from->parking(tag("y"));

    // an empty target takes every holder
    from->transfer(into);
    EXPECT_EQ(into->parking(tag("x")), x);
    EXPECT_EQ(into->parking(tag("y")), y);
    EXPECT_NE(from->parking(tag("x")), x);

    // a tag the target parks already stays the target's, the others move
    auto *third = mta()->domaingroup(group({"c.test"}), true);
    RabbitMQ::Temporary *z = third->parking(tag("z"));
    third->parking(tag("x"));
    third->transfer(into);
    EXPECT_EQ(into->parking(tag("x")), x);
    EXPECT_EQ(into->parking(tag("z")), z);
}

TEST_F(PairsTest, AGroupMergeGivesEveryPairItsCounterpart)
{
    build({"192.0.2.7", "192.0.2.8"});
    auto *from = group({"a.test"});
    auto *into = group({"b.test"});
    mta("192.0.2.7")->domaingroup(from, true);
    mta("192.0.2.8")->domaingroup(from, true);
    pool()->domaingroup(from);
    ASSERT_EQ(into->mtas().size(), 0u);
    from->transfer(into);
    EXPECT_NE(mta("192.0.2.7")->domaingroup(into, false), nullptr);
    EXPECT_NE(mta("192.0.2.8")->domaingroup(into, false), nullptr);
    EXPECT_EQ(into->mtas().size(), 2u);
    EXPECT_EQ(into->pools().size(), 1u);
    EXPECT_EQ(from->mtas().priority(), none);
}

/// One row of the pool pair's queue limit: maxqueue and domain_maxmessages of the pool's rule, available MTAs.
struct Limited
{
    const char *name;
    const char *maxqueue;
    const char *maxmessages;
    std::vector<const char *> mtas;
    unsigned long limit;
};

class PoolLimitTest : public PairsTest, public testing::WithParamInterface<Limited>
{
};

TEST_P(PoolLimitTest, IsOneMinuteOfTheAvailableMtasAtMost)
{
    const Limited &row = GetParam();
    // on the group, whose own limits the pool pair cannot exceed
    capacity(1, 0, {{"maxqueue", row.maxqueue}, {"domain_maxmessages", row.maxmessages}});
    rule(1, -1, "", "a.test", 1);
    build(row.mtas);
    EXPECT_EQ(pool()->domaingroup(group({"a.test"}))->queue().maximum(), row.limit);
}

INSTANTIATE_TEST_SUITE_P(Pairs, PoolLimitTest,
                         testing::Values(Limited{"ThreeMtasUnderMaxqueue", "50", "20", {"192.0.2.7", "192.0.2.8", "192.0.2.9"}, 50},
                                         Limited{"ThreeMtasOverMaxqueue", "100", "20", {"192.0.2.7", "192.0.2.8", "192.0.2.9"}, 60},
                                         Limited{"NoRate", "100", "0", {"192.0.2.7", "192.0.2.8", "192.0.2.9"}, 100},
                                         Limited{"NoMta", "100", "20", {}, 100}),
                         [](const testing::TestParamInfo<Limited> &info) { return std::string(info.param.name); });

TEST_F(PairsTest, AnAvailableMtaMoreOrLessChangesEveryPairOfThePool)
{
    capacity(1, 0, {{"maxqueue", "100"}, {"domain_maxmessages", "20"}});
    rule(1, -1, "", "a.test", 1);
    rule(2, -1, "", "b.test", 1);
    build({"192.0.2.7", "192.0.2.8"});
    auto *a = pool()->domaingroup(group({"a.test"}));
    auto *b = pool()->domaingroup(group({"b.test"}));
    EXPECT_EQ(a->queue().maximum(), 40u);
    pool()->remove(mta("192.0.2.8"));
    EXPECT_EQ(a->queue().maximum(), 20u);
    EXPECT_EQ(b->queue().maximum(), 20u);
    pool()->add(mta("192.0.2.8"));
    EXPECT_EQ(a->queue().maximum(), 40u);
    EXPECT_EQ(b->queue().maximum(), 40u);
}

/// One row of the pool pair's capacity: the rows, the group's aliases, and the limits that the pair ends with.
struct Merged
{
    const char *name;
    std::function<void(PairsTest &)> rows;
    std::vector<const char *> aliases;
    int maxqueue;
    int maxconnections;
    std::vector<uint32_t> sources;
};

class PoolMergeTest : public PairsTest, public testing::WithParamInterface<Merged>
{
};

TEST_P(PoolMergeTest, TakesTheStricterOfPoolAndGroup)
{
    const Merged &row = GetParam();
    row.rows(*this);
    build();
    const auto &capacity = pool()->domaingroup(group(row.aliases))->capacity();
    EXPECT_EQ(capacity.maxqueue.value(), row.maxqueue);
    EXPECT_EQ(capacity.domain.maxconnections.value(), row.maxconnections);
    EXPECT_EQ(capacity.sources, row.sources);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, PoolMergeTest,
    testing::Values(
        // what the pool's rule leaves unset is the group's, not the default's
        Merged{"UnsetGivesWayToTheGroup",
               [](PairsTest &t) {
                   t.capacity(1, 0, {{"domain_maxmessages", "20"}});
                   t.capacity(2, 0, {{"maxqueue", "40"}, {"domain_maxconnections", "5"}});
                   t.rule(1, 0, "", "", 1);
                   t.rule(2, -1, "", "a.test", 2);
               },
               {"a.test"}, 40, 5, {1, 2}},
        Merged{"NoLimitGivesWay",
               [](PairsTest &t) {
                   t.capacity(1, 0, {{"maxqueue", "0"}});
                   t.capacity(2, 0, {{"maxqueue", "40"}});
                   t.rule(1, 0, "", "", 1);
                   t.rule(2, -1, "", "a.test", 2);
               },
               {"a.test"}, 40, 10, {1, 2}},
        Merged{"TheSmallerHolds",
               [](PairsTest &t) {
                   t.capacity(1, 0, {{"maxqueue", "30"}});
                   t.capacity(2, 0, {{"maxqueue", "40"}});
                   t.rule(1, 0, "", "", 1);
                   t.rule(2, -1, "", "a.test", 2);
               },
               {"a.test"}, 30, 10, {1, 2}},
        Merged{"WithoutPoolRuleTheGroupHolds",
               [](PairsTest &t) {
                   t.capacity(2, 0, {{"maxqueue", "70"}});
                   t.rule(2, -1, "", "a.test", 2);
               },
               {"a.test"}, 70, 10, {2}},
        // the later alias wins, whatever the precedence
        Merged{"TheLaterAliasWins",
               [](PairsTest &t) {
                   t.capacity(1, 0, {{"domain_maxconnections", "3"}});
                   t.capacity(2, 9, {{"domain_maxconnections", "7"}});
                   t.rule(1, 0, "", "a.test", 1);
                   t.rule(2, 0, "", "b.test", 2);
               },
               {"a.test", "b.test"}, 50, 7, {1, 2}}),
    [](const testing::TestParamInfo<Merged> &info) { return std::string(info.param.name); });

TEST_F(PairsTest, APoolPairTellsItsOwnMonitorsOfAChangedCapacityOnly)
{
    capacity(1, 0, {{"timeout_data", "90"}});
    rule(1, 0, "", "", 1);
    build();
    auto *group = this->group({"a.test"});
    auto *pair = pool()->domaingroup(group);
    EXPECT_EQ(pair->capacity().connection.timeout_data.value(), 90);
    auto &monitor = watch(pair);
    auto &others = watch(pool());

    group->refresh(*reload());
    EXPECT_EQ(monitor.take(), Strings{});
    settings->exec("update capacity set timeout_data = 120 where id = 1");
    group->refresh(*reload());
    EXPECT_EQ(monitor.take(), Strings{"capacity"});
    EXPECT_EQ(others.take(), Strings{});
    EXPECT_EQ(pair->capacity().connection.timeout_data.value(), 120);
}

TEST_F(PairsTest, APoolPairIsKeptForAMinuteAfterItsGroupGainedADomain)
{
    build();
    auto *group = this->group({"a.test"});
    auto *pair = pool()->domaingroup(group);
    EXPECT_FALSE(pair->used());
    populate(group);
    loop.at(group->changed() + 30);
    EXPECT_TRUE(pair->used());
    loop.at(group->changed() + 61);
    EXPECT_FALSE(pair->used());
    auto &monitor = watch(pair);
    EXPECT_TRUE(pair->used());
    monitor.leave();
    EXPECT_FALSE(pair->used());
}

TEST_F(PairsTest, OverflowIsToldOnlyWithDomainsAndAConsoleMonitor)
{
    build();
    auto *group = this->group({"a.test"});
    auto *pair = pool()->domaingroup(group);
    auto *mtapair = mta()->domaingroup(group, true);
    auto overflow = [](Status::Queue &queue) { queue.handler()->onOverflow(&queue); };

    auto &monitor = monitors.emplace_back();
    monitor.subscribe(pool(), false);
    // a subscription that the root does not count: no console monitor is open
    overflow(pair->queue());
    EXPECT_EQ(monitor.take(), Strings{});
    root->monitors(1);
    // a group without domains is seen by nobody
    overflow(pair->queue());
    EXPECT_EQ(monitor.take(), Strings{});

    populate(group);
    overflow(pair->queue());
    overflow(mtapair->queue());
    pair->queue().handler()->onFlushed(&pair->queue());
    EXPECT_EQ(monitor.take(), (Strings{"overflown", "overflown", "flushed"}));
    Tests::Recorder recorder;
    recorder.notify(Events::Overflown(pair));
    recorder.notify(Events::Flushed(mtapair));
    EXPECT_EQ(recorder.events,
              (Strings{R"({"event":"overflown","from":0,"pool":0,"to":"a.test","domain":"a.test"})",
                       R"({"event":"flushed","from":"192.0.2.7","mta":"192.0.2.7","to":"a.test","domain":"a.test"})"}));
}

TEST_F(PairsTest, APoolIpVisitsThePairsOfEveryMtaOfThePool)
{
    build({"192.0.2.7", "192.0.2.8", "192.0.2.9"});
    Status::Ip *remote = root->ips().get(IpAddress("192.0.2.30"));
    mta("192.0.2.8")->ip(remote);
    auto *poolip = pool()->ip(remote);
    ASSERT_EQ(remote->poolips().size(), 1u);

    Strings seen;
    auto visit = [&seen](const Status::MtaIp &mtaip) { seen.push_back(std::string(DNS::Printable(mtaip.from()))); };
    EXPECT_EQ(poolip->mtaips(visit), 1u);
    // an MTA that is no longer available still has its connections there
    mta("192.0.2.8")->available(false);
    EXPECT_EQ(std::as_const(*poolip).mtaips(visit), 1u);
    EXPECT_EQ(seen, (Strings{"192.0.2.8", "192.0.2.8"}));

    // nothing keeps it but a monitor
    EXPECT_FALSE(poolip->used());
    auto &monitor = monitors.emplace_back();
    monitor.subscribe(poolip, tag("x"), false);
    EXPECT_TRUE(poolip->used());
    monitor.leave();
    EXPECT_FALSE(poolip->used());

    pool()->ips().map().clear();
    EXPECT_TRUE(remote->poolips().empty());
}

TEST_F(PairsTest, APoolIpIsKeptByAPauseOfAllItsMessagesOnly)
{
    // the default pool's rows: towards one remote IP for a tag alone, towards another for all messages
    settings->pause(1, 7, "x", "0", "192.0.2.30");
    settings->pause(2, 7, "", "0", "192.0.2.31");
    build();
    auto *tagged = pool()->ip(root->ips().get(IpAddress("192.0.2.30")));
    auto *all = pool()->ip(root->ips().get(IpAddress("192.0.2.31")));
    EXPECT_TRUE(tagged->pauses().paused(tag("x")));
    EXPECT_FALSE(tagged->pauses().paused());
    EXPECT_FALSE(tagged->used());
    EXPECT_TRUE(all->pauses().paused());
    EXPECT_TRUE(all->used());
}

/// A validated message of this record, as it comes back from the root's routing checks.
class Messages
{
public:
    explicit Messages(const Settings &settings) : _settings(settings) {}

    Email::Deliverable operator()(const std::string &members, double now)
    {
        std::string record = R"({"recipient":"x@a.test","extracted":true,"tags":["t"])" +
                             (members.empty() ? "" : "," + members) + "}";
        // the handler outlives the messages that the pairs and groups still hold when the test ends
        static Tests::Outcomes outcomes;
        auto message = std::make_shared<Email::Message>(&outcomes, _settings.config->rabbit(),
                                                        _settings.config->email(), now,
                                                        Norvander::JSON::parse(record.c_str()), ++_serial, 0);
        return Email::Deliverable(message, nullptr);
    }

private:
    const Settings &_settings;
    uint64_t _serial = 0;
};

struct Route
{
    const char *shows;
    const char *members;
    /// "group", "mta" (192.0.2.7's pair), "pool" (the default pool's pair).
    const char *queue;
};

TEST_F(PairsTest, AGroupRoutesAMessageByItsAddressesAndPool)
{
    build({"192.0.2.7", "192.0.2.8"});
    Messages messages(*settings);
    Status::DomainGroup *resolved = group({"a.test"}, {{"192.0.2.30", 10}});
    std::string pool = "\"pool\":\"" + this->pool()->name() + "\"";
    const Route cases[] = {
        {"one allowed address: its MTA's pair, even with a pool", R"("ips":["192.0.2.7"],)", "mta"},
        {"two allowed addresses: the group's own queue, even with a pool", R"("ips":["192.0.2.7","192.0.2.8"],)", "group"},
        {"no address and a pool: the pool's pair", "", "pool"},
    };
    for (const auto &row : cases)
    {
        std::string members = row.members + pool;
        auto *mtapair = mta()->domaingroup(resolved, true);
        auto *poolpair = this->pool()->domaingroup(resolved);
        size_t before[] = {resolved->queue().inmemory(), mtapair->queue().size(), poolpair->queue().size()};
        resolved->proceed(messages(members, loop.now()), false);
        size_t after[] = {resolved->queue().inmemory(), mtapair->queue().size(), poolpair->queue().size()};
        std::string queue = row.queue;
        EXPECT_EQ(after[0] - before[0], queue == "group" ? 1u : 0u) << row.shows;
        EXPECT_EQ(after[1] - before[1], queue == "mta" ? 1u : 0u) << row.shows;
        EXPECT_EQ(after[2] - before[2], queue == "pool" ? 1u : 0u) << row.shows;
    }

    // a group of a failed resolution has nowhere else to send it
    auto &failed = groups.emplace_back(
        std::make_unique<Status::DomainGroup>(root.get(), Hostname("failed.test"), Norvander::Dns::Error::ServerFailure));
    failed->proceed(messages(R"("ips":["192.0.2.7"])", loop.now()), false);
    failed->proceed(messages(pool, loop.now()), false);
    EXPECT_EQ(failed->queue().inmemory(), 2u);
    EXPECT_EQ(mta()->domaingroup(failed.get(), false), nullptr);

    // with the flag the root's checks come first: a pool that nobody has leaves the message unassignable
    auto unassignable = messages(R"("pool":"gone")", loop.now());
    resolved->proceed(unassignable, true);
    Norvander::JSON::Value results = unassignable.message()->record.value()["results"];
    ASSERT_EQ(results.size(), 1u);
    EXPECT_STREQ(results.get(0)["description"].c_str(), "No matching pool available");

    // given back, a message goes to the front of the queue it would have joined
    auto *mtapair = mta()->domaingroup(resolved, true);
    auto back = messages(R"("ips":["192.0.2.7"])", loop.now());
    resolved->requeue(back, false);
    EXPECT_EQ(mtapair->queue().messages().front().message(), back.message());
    auto other = messages(R"("ips":["192.0.2.7","192.0.2.8"])", loop.now());
    resolved->requeue(other, false);
    EXPECT_EQ(resolved->queue().subqueue(other.message()->ips)->messages().front().message(), other.message())
        << "the sub-queue of its set";
    // a pool that is gone: the group's queue, where the routing decision handles it
    auto gone = messages(R"("pool":"gone")", loop.now());
    resolved->requeue(gone, false);
    EXPECT_EQ(resolved->queue().mainQueue().messages().front().message(), gone.message());
    // a connection that goes with the message in it: the group's queue at once, in the sub-queue of its set
    auto closing = messages(R"("ips":["192.0.2.7"])", loop.now());
    resolved->requeue(closing, true);
    EXPECT_EQ(resolved->queue().subqueue(closing.message()->ips)->messages().front().message(), closing.message());
}

TEST_F(PairsTest, WhileTheRootHoldsAllDeliveryAGivenBackMessageIsDropped)
{
    settings->pause(1, 7, "");
    build();
    Messages messages(*settings);
    Status::DomainGroup *resolved = group({"a.test"}, {{"192.0.2.30", 10}});
    auto message = messages(R"("ips":["192.0.2.7"])", loop.now());
    resolved->requeue(message, false);
    resolved->requeue(message, true);
    EXPECT_EQ(resolved->queue().inmemory(), 0u);
    EXPECT_EQ(mta()->domaingroup(resolved, true)->queue().size(), 0u);
    EXPECT_EQ(message.message().use_count(), 1);
    settings->clear();
}

TEST_F(PairsTest, TheGroupQueueLimitFollowsItsMtaPairs)
{
    capacity(1, 5, {{"maxqueue", "1000"}, {"domain_maxmessages", "30"}});
    capacity(2, 5, {{"maxqueue", "1000"}, {"domain_maxmessages", "0"}});
    rule(1, -1, "", "a.test", 1);
    rule(2, -1, "", "b.test", 2);
    build({"192.0.2.7", "192.0.2.8", "192.0.2.9"});
    for (const char *name : {"a.test", "b.test"})
    {
        Status::DomainGroup *made = group({name}, {{"192.0.2.30", 10}});
        EXPECT_EQ(made->queue().mainQueue().maximum(), 1000u) << name << ": no pair";
        for (Status::Mta *sender : sending)
            sender->domaingroup(made, true);
        EXPECT_EQ(made->queue().mainQueue().maximum(), std::string(name) == "a.test" ? 90u : 1000u) << name;
        for (Status::Mta *sender : sending)
            sender->domaingroups().map().clear();
        EXPECT_EQ(made->queue().mainQueue().maximum(), 1000u) << name << ": the last pair went";
    }
}

TEST_F(PairsTest, TheGroupCapacityTakesTheFirstRuleOfItsNamesAndTellsOnlyOfChanges)
{
    capacity(9, 5, {{"maxqueue", "200"}});
    capacity(4, 5, {{"maxqueue", "300"}, {"domain_maxmessages", "-1"}});
    rule(1, -1, "", "nine.test", 9);
    rule(2, -1, "", "four.test", 4);
    build();
    Status::DomainGroup *made = group({"nine.test", "four.test"});
    EXPECT_EQ(made->setting().maxqueue.value(), 300);
    EXPECT_EQ(made->setting().sources, std::vector<uint32_t>{4});
    // a limit the rule leaves negative keeps the default
    EXPECT_EQ(made->setting().domain.maxmessages.value(), Capacity::Setting().domain.maxmessages.value());

    auto &monitor = watch(made);
    monitor.take();
    made->refresh(*root->snapshot()->capacities());
    EXPECT_EQ(monitor.take(), Strings{});
    settings->exec("update capacity set maxqueue = 400 where id = 4");
    made->refresh(*reload());
    EXPECT_EQ(monitor.take(), Strings{"capacity"});
    EXPECT_EQ(made->setting().maxqueue.value(), 400);
}

TEST_F(PairsTest, AGroupIsPausedWhenEveryRemoteIpOfItsFirstPriorityIs)
{
    settings->pause(1, 7, "", "", "192.0.2.30");
    settings->pause(2, 7, "x", "", "192.0.2.30");
    build();
    Status::DomainGroup *made = group({"a.test"}, {{"192.0.2.30", 10}, {"192.0.2.31", 20}});
    mta()->domaingroup(made, true);
    ASSERT_EQ(made->mtas().priority(), 10);
    EXPECT_TRUE(made->paused(true));
    EXPECT_FALSE(made->paused(false));
    EXPECT_TRUE(made->paused(tag("x"), true));
    EXPECT_FALSE(made->paused(tag("x"), false));
    EXPECT_FALSE(made->paused(tag("y"), true));
    // a paused group parks what it is given back in its own untagged holder
    EXPECT_EQ(made->parking(Status::Tags(Norvander::JSON::parse(R"(["y"])"))), &made->queue().mainQueue().parking());
    settings->clear();
}

TEST_F(PairsTest, AGroupParksThePausedTagsOfItsNames)
{
    settings->pause(1, 7, "x", "", "a.test");
    settings->pause(2, 0, "y", "", "A.TEST");
    build();
    Status::DomainGroup *made = group({"a.test"}, {{"192.0.2.30", 10}});
    EXPECT_FALSE(made->paused(true));
    auto *x = made->parking(Status::Tags(Norvander::JSON::parse(R"(["z","x","y"])")));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x, made->parking(tag("x"))) << "one holder per tag";
    EXPECT_EQ(made->parking(Status::Tags(Norvander::JSON::parse(R"(["y","x"])"))), made->parking(tag("y")));
    EXPECT_EQ(made->parking(Status::Tags(Norvander::JSON::parse(R"(["z"])"))), nullptr);
    Strings listed;
    EXPECT_EQ(made->parked([&](const Status::Tag &t, unsigned long n)
                           { listed.push_back(std::string(t.bytes()) + "=" + std::to_string(n)); }),
              0u);
    EXPECT_EQ(listed, (Strings{"x=0", "y=0"}));
    EXPECT_TRUE(made->used()) << "a tag pause keeps the group";

    // a pause lifted takes its holder along; the pause that stays keeps its own
    settings->exec("delete from paused where id = 2");
    made->refresh(*settings->snapshot()->pauses());
    listed.clear();
    made->parked([&](const Status::Tag &t, unsigned long) { listed.emplace_back(t.bytes()); });
    EXPECT_EQ(listed, Strings{"x"});
    settings->clear();
}

TEST_F(PairsTest, ADomainPauseWhoseIdAloneChangesKeepsItsStateSilently)
{
    settings->pause(1, 7, "", "", "a.test");
    build();
    Status::DomainGroup *made = group({"a.test"}, {{"192.0.2.30", 10}});
    populate(made);
    ASSERT_EQ(made->pauses().untagged().size(), 1u);
    EXPECT_TRUE(made->queue().paused());
    auto &monitor = watch(made);
    monitor.take();
    settings->exec("update paused set id = 5 where id = 1");
    made->refresh(*settings->snapshot()->pauses());
    EXPECT_EQ(made->pauses().untagged().front().id, 1u);
    EXPECT_EQ(monitor.take(), Strings{});
    // a second pause of a paused group is stored and says nothing
    settings->pause(6, 0, "", "", "a.test");
    made->refresh(*settings->snapshot()->pauses());
    EXPECT_EQ(made->pauses().untagged().size(), 2u);
    EXPECT_EQ(monitor.take(), Strings{});

    settings->clear();
    made->refresh(*settings->snapshot()->pauses());
    EXPECT_EQ(monitor.take(), Strings{"resumed"});
    EXPECT_FALSE(made->queue().paused());
}

TEST_F(PairsTest, TheNamesOfAGroupReapplyWhatNamesThem)
{
    capacity(1, 5, {{"maxqueue", "300"}});
    rule(1, -1, "", "named.test", 1);
    build();
    Status::DomainGroup *made = group({"a.test"}, {{"192.0.2.30", 10}});
    auto &monitor = watch(made);
    monitor.take();
    made->add(Hostname("plain.test"), false);
    EXPECT_EQ(monitor.take(), Strings{"alias"}) << "a name no setting mentions refreshes nothing";
    made->add(Hostname("named.test"), true);
    EXPECT_EQ(monitor.take(), (Strings{"capacity", "alias"}));
    EXPECT_EQ(made->setting().maxqueue.value(), 300);
    made->add(Hostname("NAMED.test"), false);
    EXPECT_EQ(monitor.take(), Strings{}) << "a name it has";
    made->remove(Hostname("named.test"));
    EXPECT_EQ(monitor.take(), Strings{"unalias"});
    EXPECT_EQ(made->names().size(), 2u);
}

TEST_F(PairsTest, ADestroyedDomainLeavesItsNameInAResolvedGroupOnly)
{
    build();
    Status::DomainGroup *resolved = group({"r.test"}, {{"192.0.2.30", 10}});
    auto &failed = groups.emplace_back(
        std::make_unique<Status::DomainGroup>(root.get(), Hostname("f.test"), Norvander::Dns::Error::ServerFailure));
    for (Status::DomainGroup *made : {resolved, failed.get()})
    {
        auto &domain = root->domains().get(Hostname("gone.test"), false);
        made->add(&domain);
        EXPECT_TRUE(made->used());
        made->remove(&domain, true);
        EXPECT_EQ(made->names().count(Hostname("gone.test")), made == resolved ? 1u : 0u);
    }
    // two names hold a group for 300 s after its last domain joined, one name not at all
    EXPECT_TRUE(resolved->used());
    EXPECT_FALSE(failed->used());
    loop.at(loop.now() + 300);
    EXPECT_FALSE(resolved->used());
}

TEST_F(PairsTest, AGroupKeepsItsRemoteIpsAndTakesOnlyTheirRenewal)
{
    build();
    Status::DomainGroup *made = group({"a.test"}, {{"192.0.2.30", 10}, {"192.0.2.31", 20}});
    EXPECT_TRUE(made->supports(4));
    EXPECT_FALSE(made->supports(6));
    EXPECT_EQ(made->expire(root->ips().get(IpAddress("192.0.2.30"))), loop.now() + 3600);
    EXPECT_EQ(made->expire(root->ips().get(IpAddress("192.0.2.32"))), 0);
    EXPECT_EQ(root->ips().get(IpAddress("192.0.2.31"))->domaingroups().size(), 1u);

    auto identity = [this](const std::vector<const char *> &addresses, unsigned ttl) {
        Identifier::ExpirableDomain result;
        for (const char *address : addresses)
            result.ips.update(Hostname("mx.pairs.test"), IpAddress(address), 10, 0, ttl, loop.now());
        return result;
    };
    loop.at(loop.now() + 1800);
    EXPECT_TRUE(made->update(identity({"192.0.2.30"}, 3600))) << "an address it has";
    EXPECT_FALSE(made->update(identity({"192.0.2.30", "192.0.2.32"}, 3600))) << "a new address splits it";
    EXPECT_EQ(made->ips().size(), 2u);
    loop.at(loop.now() + 3000);
    EXPECT_FALSE(made->update(identity({"192.0.2.30"}, 3600))) << "the other address expired";

    groups.clear();
    EXPECT_TRUE(root->ips().get(IpAddress("192.0.2.31"))->domaingroups().empty());
}

/// Every domain of the other group belongs there.
class Everything : public Status::DomainGroup::Owner
{
public:
    bool belongs(Status::DomainGroup *, const Status::Domain *) const override { return true; }
};

TEST_F(PairsTest, WhenEveryDomainSplitsOffItsQueueAndMonitorsFollow)
{
    build();
    Messages messages(*settings);
    Everything owner;
    Status::DomainGroup *old = group({"split.test"}, {{"192.0.2.30", 10}});
    Identifier::ExpirableDomain identity;
    identity.ips.update(Hostname("mx.pairs.test"), IpAddress("192.0.2.31"), 10, 0, 3600, loop.now());
    auto &moved = groups.emplace_back(
        std::make_unique<Status::DomainGroup>(root.get(), Hostname("split.test"), identity, &owner));
    // the domain's own lookup ends first, so that its failure moves it nowhere
    Fixtures::DnsServers::ensure();
    auto domain = std::make_unique<Status::Domain>(root.get(), Hostname("split.test"), false);
    double deadline = ev_time() + 5;
    while (root->dns()->active() > 0 && ev_time() < deadline)
        ev_run(loop.loop(), EVRUN_ONCE);
    domain->install(old);
    old->proceed(messages(R"("ips":["192.0.2.7","192.0.2.8"])", loop.now()), false);
    auto &monitor = watch(old);
    old->split(moved.get());
    EXPECT_TRUE(old->members().empty());
    EXPECT_EQ(moved->members(), std::vector<Status::Domain *>{domain.get()});
    EXPECT_EQ(old->queue().inmemory(), 0u);
    EXPECT_EQ(moved->queue().inmemory(), 1u);
    EXPECT_EQ(moved->names().count(Hostname("split.test")), 1u);
    monitor.take();
    moved->Watchable::notify(Events::Flushed(moved.get()));
    EXPECT_EQ(monitor.take(), Strings{"flushed"});
    domain.reset();
}

// ---- Remote IPs and the monitors of domain groups ----

/// A console monitor that keeps each event's whole JSON text.
class Texts : public Doubles::Monitor
{
public:
    void notify(const Events::Message &message) const override { texts.push_back(Tests::compact(message.json())); }
    /// The texts received so far; taking them empties the record.
    Strings take()
    {
        Strings taken;
        taken.swap(texts);
        return taken;
    }

    mutable Strings texts;
};

TEST_F(PairsTest, TheChangeEventsOfAnAddressesPauses)
{
    build();
    Status::Ip *ip = root->ips().get(IpAddress("192.0.2.40"));
    Texts monitor;
    monitor.subscribe(ip, false);
    root->monitors(1);
    monitor.take();
    const std::string to = R"("to":"192.0.2.40","ip":"192.0.2.40")";
    struct Step
    {
        const char *what;
        std::vector<std::string> statements;
        Strings events;
    } steps[] = {
        {"an own pause", {"insert into paused (id, server, localip, target, tag, expire) values (1, 7, '', '192.0.2.40', '', 0)"},
         {R"({"event":"paused",)" + to + R"(,"id":1,"cluster":false})"}},
        {"a pause whose id alone changes", {"update paused set id = 5 where id = 1"}, {}},
        {"the own pause lifted", {"delete from paused"}, {R"({"event":"resumed",)" + to + R"(,"id":1,"cluster":false})"}},
        {"a pause of all delivery without tagged pauses", {"insert into paused (id, server, localip, target, tag, expire) values (2, 7, '', '', '', 0)"}, {}},
        {"the pause of all goes, a tagged pause comes",
         {"delete from paused", "insert into paused (id, server, localip, target, tag, expire) values (3, 7, '', '192.0.2.40', 'a', 0)"},
         {R"({"event":"resumed",)" + to + R"(,"id":0,"cluster":false})",
          R"({"event":"paused",)" + to + R"(,"tag":"a","id":3,"cluster":false})"}},
        {"a pause of all with a tagged pause",
         {"insert into paused (id, server, localip, target, tag, expire) values (2, 7, '', '', '', 0)"},
         {R"({"event":"paused",)" + to + R"(,"id":0,"cluster":false})"}},
        {"the tagged pause moves to the cluster rules, the pause of all goes",
         {"delete from paused", "insert into paused (id, server, localip, target, tag, expire) values (3, 0, '', '192.0.2.40', 'a', 0)"},
         {R"({"event":"resumed",)" + to + R"(,"id":0,"cluster":false})",
          R"({"event":"paused",)" + to + R"(,"tag":"a","id":3,"cluster":true})",
          R"({"event":"resumed",)" + to + R"(,"tag":"a","id":3,"cluster":false})"}},
        {"a pause on a domain or from a pool is not the address's",
         {"insert into paused (id, server, localip, target, tag, expire) values (8, 7, '', 'a.test', '', 0)",
          "insert into paused (id, server, localip, target, tag, expire) values (9, 7, '1', '192.0.2.40', '', 0)"},
         {}},
    };
    for (const Step &step : steps)
    {
        for (const std::string &statement : step.statements)
            settings->exec(statement);
        ip->refresh(*settings->snapshot()->pauses());
        EXPECT_EQ(monitor.take(), step.events) << step.what;
    }
    EXPECT_EQ(ip->paused().untagged().size(), 0u);
    EXPECT_EQ(ip->paused().tagged().size(), 1u);
    // a new monitor learns the pause, the tagged one alone by a monitor of another tag only when it is its tag
    Tests::Recorder recorder;
    ip->catchup(&recorder, tag("b"));
    EXPECT_EQ(recorder.events, Strings{});
    ip->catchup(&recorder);
    EXPECT_EQ(recorder.events, Strings{R"({"event":"paused",)" + to + R"(,"tag":"a","id":3,"cluster":true})"});
    EXPECT_TRUE(ip->used()) << "its pauses keep it";
    monitor.leave();
    root->monitors(-1);
}

/// The tags of the node's parking holders, in order.
template <typename Node> Strings parkedTags(const Node *node)
{
    Strings listed;
    node->parked([&](const Status::Tag &t, unsigned long) { listed.emplace_back(t.bytes()); });
    return listed;
}

Status::Tags tags(const char *json)
{
    return Status::Tags(Norvander::JSON::parse(json));
}

TEST_F(PairsTest, WhatAPoolHoldsBackAndWhereItParks)
{
    // pool one's only address has no MTA here; the default pool pauses two tags, the root a third
    settings->exec("insert into pools (id, name, description) values (1, 'one', '')");
    settings->exec("insert into pool_ips (pool_id, localip) values (1, '192.0.2.9')");
    settings->pause(1, 7, "b", "0");
    settings->pause(2, 0, "a", "0");
    settings->pause(3, 7, "r");
    settings->pause(4, 7, "x", "0", "A.TEST");
    build();
    Status::Pool *one = root->pools().get("one");
    Texts monitor;
    monitor.subscribe(one, false);
    root->monitors(1);
    monitor.take();
    one->refresh(*settings->snapshot()->pauses());
    EXPECT_TRUE(one->paused()) << "no MTA of its addresses is available";
    EXPECT_TRUE(monitor.take().empty()) << "no pause row, no event";
    ASSERT_NE(one->parking(tags("[]")), nullptr);
    EXPECT_EQ(one->parking(tags(R"(["b"])")), one->parking(tags("[]"))) << "its own queue for every message";
    monitor.leave();
    root->monitors(-1);

    Status::Pool *pool = this->pool();
    EXPECT_TRUE(pool->assigned().size() == 1 && !pool->paused()) << "the default pool pauses its tags only";
    EXPECT_EQ(pool->parking(tags(R"(["x","b","a"])")), pool->parking(tag("b"))) << "the first tag of the message";
    EXPECT_EQ(pool->parking(tags(R"(["a","b"])")), pool->parking(tag("a")));
    EXPECT_EQ(pool->parking(tags(R"(["x","r"])")), nullptr) << "neither the group's tag nor the root's";
    EXPECT_EQ(parkedTags(pool), (Strings{"a", "b"}));
    EXPECT_FALSE(pool->paused(tag("r")));

    // a tag paused at the root alone holds the pool's pairs with remote IPs, when asked with their parents
    Status::PoolIp *poolip = pool->ip(IpAddress("192.0.2.30"));
    EXPECT_TRUE(poolip->paused(tag("r"), true));
    EXPECT_FALSE(poolip->paused(tag("r"), false));
    EXPECT_TRUE(poolip->paused(tag("a"), true));
    EXPECT_FALSE(poolip->paused(true));

    // the pair with a group parks the tag paused towards one of its names only
    Status::PoolDomainGroup *pair = pool->domaingroup(group({"a.test"}));
    EXPECT_EQ(pair->parking(tags(R"(["b","x"])")), pair->parking(tag("x")));
    EXPECT_EQ(pair->parking(tags(R"(["b"])")), nullptr);

    // lifted pauses take their holders along, at the next reload
    settings->exec("delete from paused where id in (2, 4)");
    pool->refresh(*settings->snapshot()->pauses());
    EXPECT_EQ(parkedTags(pool), Strings{"b"});
    EXPECT_TRUE(parkedTags(pair).empty());

    // the default pool has no addresses of its own: without an available MTA it is not held back
    root->mtas().refresh(Tests::none());
    EXPECT_EQ(pool->mtas(), 0u);
    EXPECT_FALSE(pool->paused());
    EXPECT_EQ(pool->parking(Status::Tags()), nullptr);
}

TEST_F(PairsTest, OnlyItsOwnPausesHoldAPoolPairsQueue)
{
    build();
    Status::Pool *pool = this->pool();
    Status::PoolDomainGroup *pair = pool->domaingroup(group({"a.test", "b.test"}));
    Status::PoolIp *poolip = pool->ip(IpAddress("192.0.2.30"));
    struct Step
    {
        const char *what;
        const char *statement;
        bool pool, queue, poolip;
    } steps[] = {
        {"the whole pool", "insert into paused (id, server, localip, target, tag, expire) values (1, 7, '0', '', '', 0)",
         true, false, true},
        {"and a name of the pair's group, in another letter case",
         "insert into paused (id, server, localip, target, tag, expire) values (2, 7, '0', 'B.Test', '', 0)", true,
         true, true},
        {"the pair's alone", "delete from paused where id = 1", false, true, false},
        {"a local IP of the pool is its MTA's, not the pool's",
         "update paused set localip = '192.0.2.7', target = '' where id = 2", false, false, false},
        {"another pool", "update paused set localip = '1', target = '192.0.2.30' where id = 2", false, false, false},
        {"the pool towards the remote IP", "update paused set localip = '0' where id = 2", false, false, true},
    };
    for (const Step &step : steps)
    {
        settings->exec(step.statement);
        pool->refresh(*settings->snapshot()->pauses());
        EXPECT_EQ(pool->paused(), step.pool) << step.what;
        EXPECT_EQ(pair->queue().paused(), step.queue) << step.what;
        EXPECT_EQ(pair->parking(Status::Tags()) != nullptr, step.queue) << step.what;
        EXPECT_EQ(poolip->paused(true), step.poolip) << step.what;
        EXPECT_EQ(pool->parking(Status::Tags()) != nullptr, step.pool) << step.what;
    }
}

TEST_F(PairsTest, ThePauseAndForcedErrorEventsOfAPoolAndItsPairs)
{
    build();
    Status::Pool *pool = this->pool();
    Status::DomainGroup *made = group({"a.test"});
    populate(made);
    Status::PoolDomainGroup *pair = pool->domaingroup(made);
    Status::PoolIp *poolip = pool->ip(IpAddress("192.0.2.30"));
    Texts forpool, forpair, forip;
    forpool.subscribe(pool, false);
    forpair.subscribe(pair, false);
    forip.subscribe(poolip, false);
    root->monitors(3);
    forpool.take();
    forpair.take();
    forip.take();

    auto error = [this](int id, int server, const std::string &domain, const std::string &description)
    {
        settings->exec("insert into errors (id, server, pool_id, localip, domain, tag, code, extended, description, "
                       "occurrences, enabled) values (" +
                       std::to_string(id) + ", " + std::to_string(server) + ", 0, '', '" + domain +
                       "', '', 550, '5.7.1', '" + description + "', 0, 1)");
    };
    settings->pause(9, 7, "", "0");
    settings->pause(3, 0, "", "0");
    settings->pause(5, 7, "t", "0", "a.test");
    settings->pause(6, 0, "", "0", "192.0.2.30");
    error(4, 0, "", "Closed");
    error(8, 7, "a.test", "Not there");
    auto reload = [&]
    {
        const auto &snapshot = settings->snapshot();
        made->refresh(*snapshot->pauses());
        made->refresh(*snapshot->errors());
        pool->refresh(*snapshot->pauses());
        pool->refresh(*snapshot->errors());
    };
    reload();
    const std::string from = R"("from":0,"pool":0)";
    const std::string group = from + R"(,"to":"a.test","domain":"a.test")";
    const std::string ip = from + R"(,"to":"192.0.2.30","ip":"192.0.2.30")";
    const Strings ofpair{
        R"({"event":"paused",)" + group + R"(,"tag":"t","id":5,"cluster":false,"alias":"a.test"})",
        R"({"event":"blocked",)" + group +
            R"(,"id":8,"code":550,"extended":"5.7.1","description":"Not there","cluster":false,"alias":"a.test"})"};
    const std::string ofip = R"({"event":"paused",)" + ip + R"(,"id":6,"cluster":true})";
    const Strings ofpool{R"({"event":"paused",)" + from + R"(,"id":9,"cluster":false})",
                         R"({"event":"blocked",)" + from +
                             R"(,"id":4,"code":550,"extended":"5.7.1","description":"Closed","cluster":true})"};
    // the pool's events reach the monitors of its pairs, and the pairs' those of the pool
    EXPECT_EQ(forpair.take(), (Strings{ofpair[0], ofpair[1], ofpool[0], ofpool[1]}))
        << "from the group; the pool's pass finds nothing new";
    EXPECT_EQ(forip.take(), (Strings{ofip, ofpool[0], ofpool[1]}));
    EXPECT_EQ(forpool.take(), (Strings{ofpair[0], ofpair[1], ofip, ofpool[0], ofpool[1]}));

    // an edited rule leaves and comes back; a lifted pause resumes
    settings->exec("update errors set description = 'Shut' where id = 4");
    settings->exec("delete from paused where id in (3, 9)");
    reload();
    const Strings changed{
        R"({"event":"resumed",)" + from + R"(,"id":9,"cluster":false})",
        R"({"event":"unblocked",)" + from + R"(,"id":4,"code":550,"extended":"5.7.1","description":"Closed"})",
        R"({"event":"blocked",)" + from + R"(,"id":4,"code":550,"extended":"5.7.1","description":"Shut","cluster":true})"};
    EXPECT_EQ(forpool.take(), changed);
    EXPECT_EQ(forpair.take(), changed) << "nothing of the pair's own";
    forpool.leave();
    forpair.leave();
    forip.leave();
    root->monitors(-3);
}

TEST_F(PairsTest, AGroupAddedTwiceIsAnnouncedTwiceAndRemovedOnce)
{
    build();
    Status::DomainGroup *made = group({"twice.test"}, {{"192.0.2.41", 10}});
    Status::Ip *ip = root->ips().get(IpAddress("192.0.2.41"));
    Texts monitor;
    monitor.subscribe(ip, false);
    root->monitors(1);
    const std::string to = R"("to":"192.0.2.41","ip":"192.0.2.41")";
    const std::string expire = std::to_string(static_cast<long>(loop.now()) + 3600);
    // the group made the address known once already
    ASSERT_EQ(monitor.take().size(), 1u);
    ip->add(made);
    EXPECT_EQ(monitor.take(), Strings{R"({"event":"domain",)" + to + R"(,"domain":"twice.test"})"})
        << "a group without domains adds no catch-up of its own";
    Tests::Recorder recorder;
    ip->onConnected(&recorder);
    ASSERT_EQ(recorder.events.size(), 2u);
    for (const std::string &event : recorder.events)
        EXPECT_EQ(event.rfind(R"({"event":"domain",)" + to + R"(,"domain":"twice.test","expire":)" + expire, 0), 0u)
            << event;
    ip->remove(made);
    EXPECT_EQ(monitor.take(), Strings{R"({"event":"domain",)" + to + R"(,"domain":"twice.test","expire":0.0})"});
    EXPECT_TRUE(ip->domaingroups().empty());
    monitor.leave();
    root->monitors(-1);
}

TEST_F(PairsTest, WhatAMonitorOfAGroupLearnsFirst)
{
    settings->pause(1, 7, "", "", "192.0.2.42");
    build();
    // without remote IPs: the issue before the capacity, then the names; the pairs' catch-up follows
    Status::DomainGroup *lonely = group({"lonely.test"});
    populate(lonely);
    Doubles::journal().clear();
    EXPECT_EQ(watch(lonely).take(), (Strings{"issue", "capacity", "alias"}));
    EXPECT_EQ(Doubles::journal(), (Strings{"mtadomaingroups.catchup(parts)", "pooldomaingroups.catchup(parts)"}));
    // the names, each with its own smarthost flag
    lonely->add(&root->domains().get(Hostname("relay.test"), true));
    Tests::Recorder aliases;
    lonely->catchup(&aliases, false);
    EXPECT_EQ(aliases.events, Strings{}) << "no aliases asked for, nothing else to tell";
    lonely->catchup(&aliases, true);
    EXPECT_EQ(aliases.events, (Strings{
                                R"({"event":"alias","to":"lonely.test","domain":"lonely.test","alias":"lonely.test","smarthost":false})",
                                R"({"event":"alias","to":"lonely.test","domain":"lonely.test","alias":"relay.test","smarthost":true})",
                            }));

    // with remote IPs, in weight order, each followed by its own pauses
    Status::DomainGroup *made = group({"far.test"}, {{"192.0.2.43", 20}, {"192.0.2.42", 10}});
    populate(made);
    Doubles::journal().clear();
    Tests::Recorder recorder;
    made->onConnected(&recorder, tag("a"));
    Strings names;
    for (const std::string &event : recorder.events)
        names.push_back(Norvander::JSON::parse(event.c_str()).get("event").c_str());
    EXPECT_EQ(names, (Strings{"ip", "paused", "ip", "capacity", "alias"}));
    EXPECT_EQ(Doubles::journal(), (Strings{"mtadomaingroups.catchup(a, parts)", "pooldomaingroups.catchup(a, parts)"}));
    auto first = Norvander::JSON::parse(recorder.events.front().c_str());
    EXPECT_EQ(std::string(first.get("to").c_str()), "192.0.2.42");
    EXPECT_EQ(first.get("weight").numeric(), 10);
    EXPECT_EQ(first.get("ttl").numeric(), 3600);
    EXPECT_EQ(std::string(Norvander::JSON::parse(recorder.events[1].c_str()).get("ip").c_str()), "192.0.2.42");

    // without domains: the addresses, the issue and the capacity, nothing of the group's own state
    Status::DomainGroup *empty = group({"empty.test"});
    EXPECT_EQ(watch(empty).take(), (Strings{"issue", "capacity"}));
    Tests::Recorder silent;
    empty->catchup(&silent, true);
    EXPECT_EQ(silent.events, Strings{});
}

TEST_F(PairsTest, TheCapacityEventOfAGroupListsItsSources)
{
    capacity(4, 1, {{"maxqueue", "300"}});
    rule(1, -1, "", "cap.test", 4);
    build();
    Status::DomainGroup *made = group({"cap.test"});
    Events::Capacity event(made, *root->snapshot()->capacities(), made->setting());
    const auto &json = event.json();
    EXPECT_EQ(std::string(json.get("to").c_str()), "cap.test");
    EXPECT_EQ(json.get("maxqueue").numeric(), 300);
    auto sources = json.get("sources");
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources.get(0).get("maxqueue").numeric(), Capacity::Setting().maxqueue.value());
    EXPECT_FALSE(sources.get(0).contains("id"));
    EXPECT_EQ(sources.get(1).get("id").numeric(), 4);
    EXPECT_EQ(std::string(sources.get(1).get("name").c_str()), "c4");
}

TEST_F(PairsTest, TheCountersOfAnAddressAndOfItsGroup)
{
    build();
    Status::DomainGroup *made = group({"count.test"}, {{"192.0.2.44", 10}});
    populate(made);
    mta()->domaingroup(made, true);
    Status::MtaIp *pair = mtaip(mta(), "192.0.2.44");
    Status::Ip *ip = pair->ip();
    long second = static_cast<long>(loop.now());
    const std::string to = R"("to":"192.0.2.44","ip":"192.0.2.44")";
    Tests::Recorder recorder;

    // nothing counted: no "data", but the pool, the MTA and the address are listed
    ip->onOutdated(&recorder, second, false);
    made->onOutdated(&recorder, second, false);
    EXPECT_EQ(recorder.events, (Strings{
                                   R"({"event":"counters",)" + to + R"(,"pools":[{"name":0}],"mtas":[{"name":"192.0.2.7"}]})",
                                   R"({"event":"counters","to":"count.test","domain":"count.test","pools":[{"name":0}],)"
                                   R"("mtas":[{"name":"192.0.2.7"}],"ips":[{"name":"192.0.2.44"}]})",
                               }));
    recorder.events.clear();

    // an idle connection is a live figure: counted now, zero in a replayed second
    connection(pair, Status::Pipe::Status::idle);
    for (bool history : {false, true})
    {
        ip->onOutdated(&recorder, second, history);
        made->onOutdated(&recorder, second, history);
    }
    ASSERT_EQ(recorder.events.size(), 4u);
    for (int i : {0, 1})
        EXPECT_TRUE(Norvander::JSON::parse(recorder.events[i].c_str()).contains("data")) << recorder.events[i];
    for (int i : {2, 3})
        EXPECT_FALSE(Norvander::JSON::parse(recorder.events[i].c_str()).contains("data")) << recorder.events[i];
}

/// A message's tags.
Status::Tags tagged(const char *json)
{
    return Status::Tags(Norvander::JSON::parse(json));
}

/// "tag=count" of each tag parking entry, in tag order.
template <typename Node> Strings entries(const Node &node)
{
    Strings listed;
    node.parked([&](const Status::Tag &t, unsigned long n) { listed.push_back(std::string(t.bytes()) + "=" + std::to_string(n)); });
    return listed;
}

TEST_F(PairsTest, AnMtaPausedReleasesItsPairsAndItsTagParkingFollowsItsPauses)
{
    settings->pause(1, 7, "x", "192.0.2.7");
    settings->pause(2, 7, "y", "192.0.2.7");
    build();
    Status::Mta *sender = mta();
    auto *pair = sender->domaingroup(group({"a.test"}, {{"192.0.2.30", 10}}), true);
    Status::Pipe *idle = connection(mtaip(sender, "192.0.2.30"), Status::Pipe::Status::idle);
    Messages messages(*settings);
    pair->queue().append(messages("", loop.now()));

    // the first of the message's tags that is paused, in the message's order
    auto *y = sender->parking(tagged(R"(["z","y","x"])"));
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y, sender->parking(tag("y")));
    EXPECT_NE(sender->parking(tagged(R"(["x","y"])")), y);
    EXPECT_EQ(sender->parking(tagged(R"(["z"])")), nullptr);
    EXPECT_EQ(entries(*sender), (Strings{"x=0", "y=0"}));

    // a tag that leaves takes its entry along; nothing else changes while the MTA is not paused
    settings->exec("delete from paused where id = 1");
    sender->refresh(*settings->snapshot()->pauses());
    EXPECT_EQ(entries(*sender), Strings{"y=0"});
    EXPECT_EQ(pair->queue().size(), 1u);
    EXPECT_TRUE(Doubles::facts(idle).calls.empty());

    // paused for every message: its own holder for any tags, the pairs let go of what they hold
    settings->pause(3, 0, "", "192.0.2.7");
    sender->refresh(*settings->snapshot()->pauses());
    auto *own = sender->parking(tagged(R"(["z"])"));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(sender->parking(tagged("[]")), own);
    EXPECT_NE(own, sender->parking(tag("y")));
    EXPECT_EQ(pair->queue().size(), 0u);
    EXPECT_EQ(Doubles::facts(idle).calls, Strings{"close"});
    settings->clear();
}

TEST_F(PairsTest, AnMtaTellsOfItsFirstPauseOnceAndKeepsItsId)
{
    build();
    Status::Mta *sender = mta();
    auto &monitor = watch(sender);
    monitor.take();
    settings->pause(9, 7, "", "192.0.2.7");
    settings->pause(3, 0, "", "192.0.2.7");
    sender->refresh(*settings->snapshot()->pauses());
    EXPECT_EQ(monitor.take(), Strings{"paused"});
    // replaced by a row of the same kind: the set keeps its shape and its old record
    settings->exec("update paused set id = 8 where id = 9");
    sender->refresh(*settings->snapshot()->pauses());
    EXPECT_EQ(monitor.take(), Strings{});
    EXPECT_EQ(sender->pauses().untagged().front().id, 9);
    settings->clear();
    sender->refresh(*settings->snapshot()->pauses());
    EXPECT_EQ(monitor.take(), Strings{"resumed"});
}

TEST_F(PairsTest, AnMtaPairFollowsThePausesOfItsRemoteIpsOnTheSecondPass)
{
    build();
    Status::Mta *sender = mta();
    Status::DomainGroup *made = group({"a.test"}, {{"192.0.2.30", 10}, {"192.0.2.31", 20}});
    auto *pair = sender->domaingroup(made, true);
    ASSERT_EQ(pair->priority(), 10);
    EXPECT_FALSE(pair->paused(true));

    settings->pause(1, 7, "", "192.0.2.7", "192.0.2.30");
    settings->pause(2, 7, "x", "192.0.2.7", "192.0.2.30");
    auto pauses = settings->snapshot()->pauses();
    // through the group first, while the pair with the remote IP still holds its old set
    made->refresh(*pauses);
    EXPECT_FALSE(pair->queue().paused());
    // then through the MTA, after its pairs with remote IPs: the set is the same, the queue follows them now
    sender->refresh(*pauses);
    EXPECT_TRUE(pair->paused(true));
    EXPECT_FALSE(pair->paused(false));
    EXPECT_TRUE(pair->queue().paused());
    EXPECT_TRUE(pair->paused(tag("x"), true));
    EXPECT_FALSE(pair->paused(tag("x"), false));
    EXPECT_EQ(pair->parking(tagged(R"(["x"])")), &pair->queue().parking());

    // the remote IP of the next priority counts only once the first is offline
    settings->clear();
    settings->pause(2, 7, "x", "192.0.2.7", "192.0.2.31");
    sender->refresh(*settings->snapshot()->pauses());
    EXPECT_FALSE(pair->queue().paused());
    EXPECT_FALSE(pair->paused(tag("x"), true));
    EXPECT_EQ(pair->parking(tagged(R"(["x"])")), nullptr);

    // a flood pause holds the pair too
    settings->clear();
    sender->refresh(*settings->snapshot()->pauses());
    pair->install(Status::Reduced(root->loop(), 6, 30, 300, 421, Norvander::JSON::Value("too fast")));
    EXPECT_TRUE(pair->paused(false));
}

TEST_F(PairsTest, AnMtaWhoseNameLookupFailedForNowHoldsEverything)
{
    build({"192.0.2.8"});
    const IpAddress address("192.0.2.7");
    auto failed = std::make_unique<Status::Mta>(
        root.get(), address, std::make_shared<Status::MtaInfo>(address, Norvander::Dns::Error::ServerFailure), nullptr);
    Status::MtaIp *pair = mtaip(failed.get(), "192.0.2.30");
    EXPECT_TRUE(pair->paused(true));
    EXPECT_FALSE(pair->paused(false));
    auto *held = failed->parking(tagged(R"(["a"])"));
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, failed->parking(tag("a")));
    EXPECT_EQ(mta("192.0.2.8")->parking(tagged(R"(["a"])")), nullptr);
    EXPECT_FALSE(mtaip(mta("192.0.2.8"), "192.0.2.30")->paused(true));
    failed->ips().map().clear();
    root->pools().get()->ips().map().clear();
}

TEST_F(PairsTest, AnEditedForcedErrorOfAnMtaPairIsUnblockedThenBlocked)
{
    settings->exec("insert into errors (id, server, pool_id, localip, domain, tag, code, extended, description, "
                   "occurrences, enabled) values (4, 7, -1, '192.0.2.7', 'a.test', '', 550, '5.7.1', 'no', 0, 1)");
    build();
    Status::DomainGroup *made = group({"a.test"}, {{"192.0.2.30", 10}});
    populate(made);
    auto *pair = mta()->domaingroup(made, true);
    ASSERT_EQ(pair->errors().untagged().size(), 1u);
    auto &monitor = watch(pair);
    monitor.take();
    pair->refresh(*settings->snapshot()->errors());
    EXPECT_EQ(monitor.take(), Strings{}) << "unchanged";
    settings->exec("update errors set description = 'not now' where id = 4");
    mta()->refresh(*settings->snapshot()->errors());
    EXPECT_EQ(monitor.take(), (Strings{"unblocked", "blocked"}));
    settings->exec("delete from errors");
    mta()->refresh(*settings->snapshot()->errors());
    EXPECT_EQ(monitor.take(), Strings{"unblocked"});
    EXPECT_TRUE(pair->errors().untagged().empty());
}

} // namespace
