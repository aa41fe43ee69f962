// The sending MTAs' and the pools' pairs with destination domain groups and the pools' pairs with remote IPs, over
// a small settings database with capacity rows: the effective capacity and the queue limits, the priorities and the
// offline state of an MTA's pair, what keeps a pair, merges of groups and the events the pairs raise; and the domain
// group over them: where a validated or given-back message goes, its queue limit and capacity, its pauses with those
// of its remote IPs, its names, what keeps it, and its split.
#include "capacity/setting.h"
#include "capacity/settings.h"
#include "config/localips.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "email/message.h"
#include "email/smarthost.h"
#include "fixtures/dnsservers.h"
#include "identifier/expirabledomain.h"
#include "rabbitmq/hub.h"
#include "rabbitmq/temporary.h"
#include "status/base/tags.h"
#include "status/clock.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domaingroups.h"
#include "status/domains/domains.h"
#include "status/domains/ip.h"
#include "status/domains/ips.h"
#include "status/doubles/journal.h"
#include "status/doubles/monitor.h"
#include "status/doubles/pipe.h"
#include "status/failure.h"
#include "status/limits.h"
#include "status/monitors/events.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaevents.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtaip.h"
#include "status/mtas/mtas.h"
#include "status/mtas/mtawatchers.h"
#include "status/mtas/reduced.h"
#include "status/outcomes.h"
#include "status/pools/pool.h"
#include "status/pools/pooldomaingroup.h"
#include "status/pools/poolip.h"
#include "status/pools/pools.h"
#include "status/pools/poolwatchers.h"
#include "status/recorder.h"
#include "status/root/root.h"
#include "status/settings.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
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
            std::as_const(root->mtas())([](const Status::Mta &mta)
                                        { const_cast<Status::Mta &>(mta).domaingroups().map().clear(); });
            for (Status::Pool *pool : pools())
            {
                pool->domaingroups().map().clear();
                pool->ips().map().clear();
            }
            // the root's domains that joined these groups back to the groups their resolutions name, before the
            // groups go
            root->domains()(
                [this](Status::Domain &domain)
                {
                    for (auto &made : groups)
                        if (domain.group() == made.get())
                            domain.install(root->domaingroups().get(domain.name(), domain.mx(), domain.ips()));
                });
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
        std::as_const(root->pools())([&result](const Status::Pool &pool)
                                     { result.push_back(const_cast<Status::Pool *>(&pool)); });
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
        root = std::make_unique<Status::Root>(&loop, hub.get(), nullptr, *settings->config, settings->snapshot(),
                                              nullptr, nullptr);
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
        // the domain resolves against the test name server, and may have since the root was built if the settings
        // name it; once it joined the group it resolves to, it moves to this one as a domain does whose identity
        // changed, so it is in one group only and the one it left holds nothing and keeps silent
        Fixtures::DnsServers::ensure();
        Status::Domain &domain = root->domains().get(Hostname(group->name().utf8()), false);
        double deadline = ev_time() + 5;
        while (domain.job() != nullptr && ev_time() < deadline)
            ev_run(loop.loop(), EVRUN_ONCE);
        ASSERT_EQ(domain.job(), nullptr) << group->name().utf8();
        domain.install(group);
    }

    /// A console monitor of the object.
    Doubles::Monitor &watch(Status::Watchable *watchable)
    {
        auto &monitor = monitors.emplace_back();
        monitor.subscribe(watchable, false);
        root->monitors(1);
        return monitor;
    }

    /// A connection of the pair with the remote IP in that state, made now for messages of these tags.
    Status::Pipe *connection(Status::MtaIp *mtaip, Status::Pipe::Status state, const Status::Tags &tags = {})
    {
        auto *pipe =
            new Status::Pipe(root.get(), mtaip->mta()->info(), mtaip, loop.now(), Hostname("mx.pairs.test"),
                             Email::Smarthost(Norvander::JSON::Value(), settings->config->email()), nullptr, tags);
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

INSTANTIATE_TEST_SUITE_P(Pairs, AssignTest,
                         testing::Values(
                             // the setting equals the default copy the pair starts with: the queue keeps no limit
                             Assigned{"NoRuleApplies", [](PairsTest &) {}, {"a.test"}, 10, 50, 0, {}},
                             Assigned{"PoolRuleStricterThanTheGroup",
                                      [](PairsTest &t)
                                      {
                                          t.capacity(1, 0, {{"domain_maxconnections", "2"}});
                                          t.capacity(2, 0, {{"domain_maxconnections", "5"}});
                                          t.rule(1, 0, "", "", 1);
                                          t.rule(2, -1, "", "a.test", 2);
                                      },
                                      {"a.test"},
                                      2,
                                      50,
                                      50,
                                      {1, 2}},
                             Assigned{"PoolRuleWithoutLimitGivesWay",
                                      [](PairsTest &t)
                                      {
                                          t.capacity(1, 0, {{"domain_maxconnections", "0"}});
                                          t.capacity(2, 0, {{"domain_maxconnections", "5"}});
                                          t.rule(1, 0, "", "", 1);
                                          t.rule(2, -1, "", "a.test", 2);
                                      },
                                      {"a.test"},
                                      5,
                                      50,
                                      50,
                                      {1, 2}},
                             Assigned{"LocalIpRuleMergesToo",
                                      [](PairsTest &t)
                                      {
                                          t.capacity(1, 0, {{"domain_maxconnections", "3"}});
                                          t.rule(1, -1, "192.0.2.7", "", 1);
                                      },
                                      {"a.test"},
                                      3,
                                      50,
                                      50,
                                      {1}},
                             // (pool, alias) rules: the lower precedence wins whichever alias comes first
                             Assigned{"LowerPrecedenceOfTheFirstAlias",
                                      [](PairsTest &t)
                                      {
                                          t.capacity(1, 3, {{"domain_maxconnections", "3"}});
                                          t.capacity(2, 5, {{"domain_maxconnections", "5"}});
                                          t.rule(1, 0, "", "a.test", 1);
                                          t.rule(2, 0, "", "b.test", 2);
                                      },
                                      {"a.test", "b.test"},
                                      3,
                                      50,
                                      50,
                                      {1}},
                             Assigned{"LowerPrecedenceOfTheSecondAlias",
                                      [](PairsTest &t)
                                      {
                                          t.capacity(1, 5, {{"domain_maxconnections", "5"}});
                                          t.capacity(2, 3, {{"domain_maxconnections", "3"}});
                                          t.rule(1, 0, "", "a.test", 1);
                                          t.rule(2, 0, "", "b.test", 2);
                                      },
                                      {"a.test", "b.test"},
                                      3,
                                      50,
                                      50,
                                      {2}},
                             Assigned{"EqualPrecedenceLowerId",
                                      [](PairsTest &t)
                                      {
                                          t.capacity(2, 4, {{"domain_maxconnections", "2"}});
                                          t.capacity(1, 4, {{"domain_maxconnections", "1"}});
                                          t.rule(1, 0, "", "b.test", 1);
                                          t.rule(2, 0, "", "a.test", 2);
                                      },
                                      {"a.test", "b.test"},
                                      1,
                                      50,
                                      50,
                                      {1}},
                             Assigned{"QueueLimitByTheRate",
                                      [](PairsTest &t)
                                      {
                                          t.capacity(1, 0, {{"maxqueue", "50"}, {"domain_maxmessages", "20"}});
                                          t.rule(1, -1, "", "a.test", 1);
                                      },
                                      {"a.test"},
                                      10,
                                      50,
                                      20,
                                      {1}},
                             Assigned{"QueueLimitWithoutRate",
                                      [](PairsTest &t)
                                      {
                                          t.capacity(1, 0, {{"maxqueue", "50"}, {"domain_maxmessages", "0"}});
                                          t.rule(1, -1, "", "a.test", 1);
                                      },
                                      {"a.test"},
                                      10,
                                      50,
                                      50,
                                      {1}}),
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
    EXPECT_EQ(monitor.take(), (Strings{"ip", "capacity", "alias"})) << "the catch-up";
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
    EXPECT_EQ(monitor.take(), (Strings{"ip", "ip", "ip", "capacity", "alias"})) << "the catch-up";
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

INSTANTIATE_TEST_SUITE_P(
    Pairs, PoolLimitTest,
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

    // an MTA that stays in the pool but is no longer available counts no more, at once, and again when it is back
    Status::Mta *leaving = mta("192.0.2.8");
    leaving->available(false);
    EXPECT_EQ(a->queue().maximum(), 20u);
    EXPECT_EQ(b->queue().maximum(), 20u);
    leaving->available(true);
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

INSTANTIATE_TEST_SUITE_P(Pairs, PoolMergeTest,
                         testing::Values(
                             // what the pool's rule leaves unset is the group's, not the default's
                             Merged{"UnsetGivesWayToTheGroup",
                                    [](PairsTest &t)
                                    {
                                        t.capacity(1, 0, {{"domain_maxmessages", "20"}});
                                        t.capacity(2, 0, {{"maxqueue", "40"}, {"domain_maxconnections", "5"}});
                                        t.rule(1, 0, "", "", 1);
                                        t.rule(2, -1, "", "a.test", 2);
                                    },
                                    {"a.test"},
                                    40,
                                    5,
                                    {1, 2}},
                             Merged{"NoLimitGivesWay",
                                    [](PairsTest &t)
                                    {
                                        t.capacity(1, 0, {{"maxqueue", "0"}});
                                        t.capacity(2, 0, {{"maxqueue", "40"}});
                                        t.rule(1, 0, "", "", 1);
                                        t.rule(2, -1, "", "a.test", 2);
                                    },
                                    {"a.test"},
                                    40,
                                    10,
                                    {1, 2}},
                             Merged{"TheSmallerHolds",
                                    [](PairsTest &t)
                                    {
                                        t.capacity(1, 0, {{"maxqueue", "30"}});
                                        t.capacity(2, 0, {{"maxqueue", "40"}});
                                        t.rule(1, 0, "", "", 1);
                                        t.rule(2, -1, "", "a.test", 2);
                                    },
                                    {"a.test"},
                                    30,
                                    10,
                                    {1, 2}},
                             Merged{"WithoutPoolRuleTheGroupHolds",
                                    [](PairsTest &t)
                                    {
                                        t.capacity(2, 0, {{"maxqueue", "70"}});
                                        t.rule(2, -1, "", "a.test", 2);
                                    },
                                    {"a.test"},
                                    70,
                                    10,
                                    {2}},
                             // the later alias wins, whatever the precedence
                             Merged{"TheLaterAliasWins",
                                    [](PairsTest &t)
                                    {
                                        t.capacity(1, 0, {{"domain_maxconnections", "3"}});
                                        t.capacity(2, 9, {{"domain_maxconnections", "7"}});
                                        t.rule(1, 0, "", "a.test", 1);
                                        t.rule(2, 0, "", "b.test", 2);
                                    },
                                    {"a.test", "b.test"},
                                    50,
                                    7,
                                    {1, 2}}),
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
    EXPECT_EQ(monitor.take(), Strings{"capacity"}) << "its catch-up";
    EXPECT_EQ(others.take(), Strings{"capacity"}) << "the pool's own";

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
    EXPECT_EQ(monitor.take(), Strings{"capacity"}) << "its catch-up";
    // a subscription that the root does not count: no console monitor is open
    overflow(pair->queue());
    EXPECT_EQ(monitor.take(), Strings{});
    root->monitors(1);
    // a group without domains is seen by nobody
    overflow(pair->queue());
    EXPECT_EQ(monitor.take(), Strings{});

    populate(group);
    for (const std::string &event : monitor.take())
        EXPECT_EQ(event, "counters") << "only the per-second report while the domain resolved";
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
        std::string record =
            R"({"recipient":"x@a.test","extracted":true,"tags":["t"])" + (members.empty() ? "" : "," + members) + "}";
        // the handler outlives the messages that the pairs and groups still hold when the test ends
        static Tests::Outcomes outcomes;
        auto message =
            std::make_shared<Email::Message>(&outcomes, _settings.config->rabbit(), _settings.config->email(), now,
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
        {"two allowed addresses: the group's own queue, even with a pool", R"("ips":["192.0.2.7","192.0.2.8"],)",
         "group"},
        {"no address and a pool: the pool's pair", "", "pool"},
    };
    for (const auto &row : cases)
    {
        std::string members = row.members + pool;
        auto *mtapair = mta()->domaingroup(resolved, true);
        auto *poolpair = this->pool()->domaingroup(resolved);
        size_t before[] = {resolved->queue().inmemory(), mtapair->queue().size(), poolpair->queue().size()};
        resolved->enqueue(messages(members, loop.now()));
        size_t after[] = {resolved->queue().inmemory(), mtapair->queue().size(), poolpair->queue().size()};
        std::string queue = row.queue;
        EXPECT_EQ(after[0] - before[0], queue == "group" ? 1u : 0u) << row.shows;
        EXPECT_EQ(after[1] - before[1], queue == "mta" ? 1u : 0u) << row.shows;
        EXPECT_EQ(after[2] - before[2], queue == "pool" ? 1u : 0u) << row.shows;
    }

    // a group of a failed resolution has nowhere else to send it
    auto &failed = groups.emplace_back(std::make_unique<Status::DomainGroup>(root.get(), Hostname("failed.test"),
                                                                             Norvander::Dns::Error::ServerFailure));
    failed->enqueue(messages(R"("ips":["192.0.2.7"])", loop.now()));
    failed->enqueue(messages(pool, loop.now()));
    EXPECT_EQ(failed->queue().inmemory(), 2u);
    EXPECT_EQ(mta()->domaingroup(failed.get(), false), nullptr);

    // at the route stage the root's checks come first: a pool that nobody has leaves the message unassignable
    auto unassignable = messages(R"("pool":"gone")", loop.now());
    resolved->validated(unassignable, Status::Intake::Route);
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

    auto identity = [this](const std::vector<const char *> &addresses, unsigned ttl)
    {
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
    old->enqueue(messages(R"("ips":["192.0.2.7","192.0.2.8"])", loop.now()));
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
        {"an own pause",
         {"insert into paused (id, server, localip, target, tag, expire) values (1, 7, '', '192.0.2.40', '', 0)"},
         {R"({"event":"paused",)" + to + R"(,"id":1,"cluster":false})"}},
        {"a pause whose id alone changes", {"update paused set id = 5 where id = 1"}, {}},
        {"the own pause lifted",
         {"delete from paused"},
         {R"({"event":"resumed",)" + to + R"(,"id":1,"cluster":false})"}},
        {"a pause of all delivery without tagged pauses",
         {"insert into paused (id, server, localip, target, tag, expire) values (2, 7, '', '', '', 0)"},
         {}},
        {"the pause of all goes, a tagged pause comes",
         {"delete from paused",
          "insert into paused (id, server, localip, target, tag, expire) values (3, 7, '', '192.0.2.40', 'a', 0)"},
         {R"({"event":"resumed",)" + to + R"(,"id":0,"cluster":false})",
          R"({"event":"paused",)" + to + R"(,"tag":"a","id":3,"cluster":false})"}},
        {"a pause of all with a tagged pause",
         {"insert into paused (id, server, localip, target, tag, expire) values (2, 7, '', '', '', 0)"},
         {R"({"event":"paused",)" + to + R"(,"id":0,"cluster":false})"}},
        {"the tagged pause moves to the cluster rules, the pause of all goes",
         {"delete from paused",
          "insert into paused (id, server, localip, target, tag, expire) values (3, 0, '', '192.0.2.40', 'a', 0)"},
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
        {"the whole pool",
         "insert into paused (id, server, localip, target, tag, expire) values (1, 7, '0', '', '', 0)", true, false,
         true},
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
    const Strings changed{R"({"event":"resumed",)" + from + R"(,"id":9,"cluster":false})",
                          R"({"event":"unblocked",)" + from +
                              R"(,"id":4,"code":550,"extended":"5.7.1","description":"Closed"})",
                          R"({"event":"blocked",)" + from +
                              R"(,"id":4,"code":550,"extended":"5.7.1","description":"Shut","cluster":true})"};
    EXPECT_EQ(forpool.take(), changed);
    EXPECT_EQ(forpair.take(), changed) << "nothing of the pair's own";
    forpool.leave();
    forpair.leave();
    forip.leave();
    root->monitors(-3);
}

TEST_F(PairsTest, WhatAMonitorOfAPoolAndOfItsPairsLearnsFirst)
{
    // the default pool's own rows, its pairs', its two MTAs' (the second one unavailable), an MTA's pair's, the
    // remote IP's, the group's and the root's
    settings->pause(1, 7, "", "0");
    settings->pause(2, 7, "x", "0");
    settings->pause(3, 7, "y", "0");
    settings->exec("insert into errors (id, server, pool_id, localip, domain, tag, code, extended, description, "
                   "occurrences, enabled) values (4, 7, 0, '', '', 'y', 550, '5.7.1', 'pool', 0, 1)");
    settings->pause(5, 7, "x", "0", "a.test");
    settings->pause(6, 7, "y", "0", "192.0.2.30");
    settings->pause(7, 7, "", "192.0.2.7");
    settings->pause(8, 7, "", "192.0.2.8");
    settings->pause(9, 7, "x", "192.0.2.7", "192.0.2.30");
    settings->pause(10, 7, "", "", "192.0.2.30");
    settings->pause(11, 7, "");
    settings->pause(12, 7, "", "", "a.test");
    capacity(1, 0, {{"timeout_data", "90"}});
    rule(1, 0, "", "", 1);
    build({"192.0.2.7", "192.0.2.8"});
    Status::Pool *pool = this->pool();
    Status::DomainGroup *made = group({"a.test"}, {{"192.0.2.30", 10}});
    populate(made);
    Status::PoolDomainGroup *pair = pool->domaingroup(made);
    Status::PoolIp *poolip = pool->ip(IpAddress("192.0.2.30"));
    Status::Mta *available = mta("192.0.2.7"), *unavailable = mta("192.0.2.8");
    mtaip(available, "192.0.2.30");
    mtaip(unavailable, "192.0.2.30");
    unavailable->available(false);
    auto snapshot = settings->snapshot();
    made->refresh(*snapshot->pauses());
    made->refresh(*snapshot->errors());
    poolip->ip()->refresh(*snapshot->pauses());
    pool->refresh(*snapshot->pauses());
    pool->refresh(*snapshot->errors());
    for (Status::Mta *sender : {available, unavailable})
        sender->refresh(*snapshot->pauses());

    const std::string from = R"("from":0,"pool":0)";
    auto paused = [](const std::string &identity, const char *tag, int id, const char *alias = nullptr)
    {
        return R"({"event":"paused",)" + identity + (identity.empty() ? "" : ",") +
               (*tag != '\0' ? R"("tag":")" + std::string(tag) + R"(",)" : "") + R"("id":)" + std::to_string(id) +
               R"(,"cluster":false)" + (alias != nullptr ? R"(,"alias":")" + std::string(alias) + R"(")" : "") + "}";
    };
    const std::string p1 = paused(from, "", 1), px = paused(from, "x", 2), py = paused(from, "y", 3);
    const std::string blocked =
        R"({"event":"blocked",)" + from +
        R"(,"tag":"y","id":4,"code":550,"extended":"5.7.1","description":"pool","cluster":false})";
    const std::string ofpair = paused(from + R"(,"to":"a.test","domain":"a.test")", "x", 5, "a.test");
    const std::string ofpoolip = paused(from + R"(,"to":"192.0.2.30","ip":"192.0.2.30")", "y", 6);
    const std::string seven = paused(R"("from":"192.0.2.7","mta":"192.0.2.7")", "", 7);
    const std::string eight = paused(R"("from":"192.0.2.8","mta":"192.0.2.8")", "", 8);
    const std::string ofmtaip =
        paused(R"("from":"192.0.2.7","mta":"192.0.2.7","to":"192.0.2.30","ip":"192.0.2.30")", "x", 9);
    const std::string remote = paused(R"("to":"192.0.2.30","ip":"192.0.2.30")", "", 10);
    const std::string everywhere = paused("", "", 11);
    const std::string alias = R"({"event":"alias","to":"a.test","domain":"a.test","alias":"a.test","smarthost":false})";
    const std::string ofgroup = paused(R"("to":"a.test","domain":"a.test")", "", 12, "a.test");
    // the capacity is checked apart
    auto take = [](Tests::Recorder &recorder)
    {
        Strings shown;
        for (const std::string &event : recorder.events)
            shown.push_back(event.rfind(R"({"event":"capacity",)", 0) == 0 ? "capacity" : event);
        recorder.events.clear();
        return shown;
    };

    Tests::Recorder recorder;
    pool->catchup(&recorder, false);
    EXPECT_EQ(take(recorder), (Strings{p1, px, py, blocked}));
    pool->catchup(&recorder, tag("x"), true);
    EXPECT_EQ(take(recorder), (Strings{p1, px, ofpair, ofpoolip})) << "its pairs in full";

    // every MTA of the pool, available or not, in the order they joined it (which their lookups decide); the pairs
    // with groups once more for a monitor of one tag
    ASSERT_EQ(pool->assigned().size(), 2u);
    const std::string first = pool->assigned().front() == available ? seven : eight;
    const std::string second = first == seven ? eight : seven;
    pool->onConnected(&recorder);
    EXPECT_EQ(take(recorder), (Strings{p1, px, py, blocked, ofpair, ofpoolip, first, second, everywhere, "capacity"}));
    pool->onConnected(&recorder, tag("y"));
    EXPECT_EQ(take(recorder),
              (Strings{p1, py, blocked, ofpair, ofpoolip, first, second, ofpair, everywhere, "capacity"}));

    // the MTAs' pairs with the remote IP first, also an unavailable MTA's; no capacity
    poolip->onConnected(&recorder);
    EXPECT_EQ(take(recorder), (Strings{ofmtaip, ofpoolip, remote, p1, px, py, blocked, everywhere}));
    poolip->onConnected(&recorder, tag("x"));
    EXPECT_EQ(take(recorder), (Strings{ofmtaip, remote, p1, px, everywhere}));

    // the available MTAs only; its own capacity last
    pair->onConnected(&recorder);
    EXPECT_EQ(take(recorder), (Strings{ofpair, alias, ofgroup, seven, everywhere, "capacity"}));
    pair->onConnected(&recorder, tag("y"));
    EXPECT_EQ(take(recorder), (Strings{alias, ofgroup, seven, everywhere, "capacity"}));
    root->pools().catchup(&recorder, tag("x"), false);
    EXPECT_EQ(take(recorder), (Strings{p1, px}));

    // the capacities: the pool's rule over the defaults, for the pool and its pair
    pool->onConnected(&recorder);
    pair->onConnected(&recorder);
    Strings capacities;
    for (const std::string &event : recorder.events)
        if (event.rfind(R"({"event":"capacity",)", 0) == 0) capacities.push_back(event);
    recorder.events.clear();
    ASSERT_EQ(capacities.size(), 2u);
    for (const std::string &event : capacities)
    {
        auto json = Norvander::JSON::parse(event.c_str());
        EXPECT_EQ(json.get("from").numeric(), 0) << event;
        EXPECT_EQ(json.get("timeout_data").decimal(), 90.0) << event;
        EXPECT_EQ(json.get("sources").size(), 2u) << event;
    }
    EXPECT_FALSE(Norvander::JSON::parse(capacities[0].c_str()).contains("to"));
    EXPECT_EQ(std::string(Norvander::JSON::parse(capacities[1].c_str()).get("to").c_str()), "a.test");

    // without an available MTA: the issue before the pairs
    available->available(false);
    pool->catchup(&recorder, true);
    EXPECT_EQ(take(recorder),
              (Strings{p1, px, py, blocked, R"({"event":"issue",)" + from + R"(,"type":"noip"})", ofpair, ofpoolip}));
    settings->clear();
}

TEST_F(PairsTest, WhoWatchesThePairsOfAPool)
{
    build();
    Status::Pool *pool = this->pool();
    Status::PoolIp *poolip = pool->ip(IpAddress("192.0.2.30"));
    Status::PoolIp *other = pool->ip(IpAddress("192.0.2.31"));
    struct Row
    {
        const char *shows;
        Status::Watchable *watched;
        bool tagged;
        bool watches;
    };
    for (const Row &row :
         {Row{"the pair itself", poolip, false, true}, Row{"its pool", pool, false, true},
          Row{"its remote IP", poolip->ip(), false, true}, Row{"the root", root.get(), false, true},
          Row{"its pool for one tag", pool, true, true}, Row{"another pair of the pool", other, false, false}})
    {
        auto &monitor = monitors.emplace_back();
        if (row.tagged)
            monitor.subscribe(row.watched, tag("x"), false);
        else
            monitor.subscribe(row.watched, false);
        Status::PoolIpWatchers watchers(root.get(), poolip);
        EXPECT_FALSE(watchers.monitored(true)) << row.shows << ": no console monitor is counted";
        root->monitors(1);
        EXPECT_EQ(watchers.monitored(true), row.watches) << row.shows;
        EXPECT_EQ(watchers.monitored(false), row.watches && !row.tagged) << row.shows;
        monitor.leave();
        root->monitors(-1);
    }

    // an event of one tag reaches the untagged monitors and that tag's of the pair, the pool and the remote IP
    std::vector<std::pair<std::string, Doubles::Monitor *>> watching;
    auto follow = [&](const char *name, Status::Watchable *watched, const char *tagged)
    {
        auto &monitor = monitors.emplace_back();
        if (tagged != nullptr)
            monitor.subscribe(watched, tag(tagged), false);
        else
            monitor.subscribe(watched, false);
        monitor.take();
        watching.emplace_back(name, &monitor);
    };
    follow("root", root.get(), nullptr);
    follow("pair", poolip, "x");
    follow("pair y", poolip, "y");
    follow("pool", pool, nullptr);
    follow("pool y", pool, "y");
    follow("ip", poolip->ip(), nullptr);
    follow("ip x", poolip->ip(), "x");
    root->monitors(7);
    Status::PoolIpWatchers(root.get(), poolip).notify(tag("x"), Events::Message("probe"));
    Strings reached;
    for (auto &[name, monitor] : watching)
        if (!monitor->take().empty()) reached.push_back(name);
    EXPECT_EQ(reached, (Strings{"root", "pair", "pool", "ip", "ip x"}));
    for (auto &[name, monitor] : watching)
        monitor->leave();
    root->monitors(-7);

    // the pair with a group is watched by nobody while its group holds no domain
    Status::DomainGroup *made = group({"a.test"});
    Status::PoolDomainGroup *pair = pool->domaingroup(made);
    auto &monitor = watch(pair);
    EXPECT_FALSE(Status::PoolDomainWatchers(root.get(), pair).monitored(true));
    populate(made);
    EXPECT_TRUE(Status::PoolDomainWatchers(root.get(), pair).monitored(true));
    monitor.leave();
    root->monitors(-1);
}

/// An event's text with the entries of these lists in text order: "tags" come from a hash map, a pool pair's "ips"
/// from a map ordered by address, a pool's "mtas" in the order its MTAs joined it, which their reverse lookups decide.
std::string ordered(const std::string &text, std::initializer_list<const char *> members = {"tags"})
{
    auto json = Norvander::JSON::parse(text.c_str());
    for (const char *member : members)
    {
        if (!json.contains(member)) continue;
        auto list = json.get(member);
        Strings items;
        for (size_t i = 0; i < list.size(); ++i)
            items.push_back(Tests::compact(list.get(i)));
        std::sort(items.begin(), items.end());
        Norvander::JSON::Value sorted(fjson_type_array);
        for (const std::string &item : items)
            sorted.append(Norvander::JSON::parse(item.c_str()));
        json.set(member, sorted);
    }
    return Tests::compact(json);
}

TEST_F(PairsTest, TheCountersOfAPoolAndOfItsPairs)
{
    // two MTAs of the default pool; two groups whose names differ in case alone, and one without domains
    build({"192.0.2.7", "192.0.2.8"});
    Status::Pool *pool = this->pool();
    Status::Mta *a = mta("192.0.2.7"), *b = mta("192.0.2.8");
    Status::DomainGroup *lower = group({"a.test"}, {{"192.0.2.30", 10}, {"192.0.2.31", 20}});
    populate(lower);
    Status::DomainGroup *upper = group({"A.TEST"}, {{"192.0.2.32", 10}});
    // a domain of its own: the root's would be the one of the other group
    Status::Domain named(root.get(), Hostname("A.TEST"), false);
    upper->add(&named);
    Status::DomainGroup *empty = group({"empty.test"}, {{"192.0.2.32", 10}});
    Status::MtaDomainGroup *alower = a->domaingroup(lower, true);
    b->domaingroup(lower, true);
    Status::MtaDomainGroup *bupper = b->domaingroup(upper, true), *aempty = a->domaingroup(empty, true);
    Status::PoolDomainGroup *pair = pool->domaingroup(lower);
    Status::PoolIp *poolip = pool->ip(IpAddress("192.0.2.30"));
    auto tags = [](const char *json) { return Status::Tags(Norvander::JSON::parse(json)); };

    // what happened this second, tagged t or u
    mtaip(a, "192.0.2.30")->deliveries().increment(tags(R"(["t"])"), 2);
    mtaip(a, "192.0.2.30")->bytes().increment(tags(R"(["t","u"])"), 100);
    mtaip(a, "192.0.2.30")->strange().increment(tags(R"(["t"])"), 7);
    mtaip(b, "192.0.2.30")->attempts().increment(tags(R"(["u"])"), 1);
    mtaip(a, "192.0.2.32")->errors().increment(tags(R"(["t"])"), 4);
    mtaip(b, "192.0.2.32")->greylisted().increment(tags(R"(["u"])"), 3);
    alower->forcedErrors().increment(tags(R"(["t"])"), 1);
    bupper->forcedGreylisted().increment(tags(R"(["u"])"), 2);
    aempty->forcedErrors().increment(tags(R"(["t"])"), 5);
    a->counter().increment(tags(R"(["t"])"), 1);
    // what is there now: two connections, a message in memory at the pool's pair and at an MTA's (parking needs a
    // broker: the root's tests show it)
    connection(mtaip(a, "192.0.2.30"), Status::Pipe::Status::idle, tags(R"(["t"])"));
    connection(mtaip(b, "192.0.2.31"), Status::Pipe::Status::connecting, tags(R"(["u"])"));
    Messages messages(*settings);
    pair->queue().append(messages("", loop.now()));
    alower->queue().append(messages("", loop.now()));
    long second = static_cast<long>(loop.now());

    // the console's array moves strange and the forced counters behind nobody
    const std::string all = R"([100,0,0,1,0,2,4,3,0,1,0,0,0,7,1,2,0,0,2,1,1,2,0,0])";
    const std::string pooled = R"("from":0,"pool":0)";
    const std::string ofa = R"({"name":"192.0.2.7","data":[100,0,0,0,0,2,4,0,0,1,0,0,0,7,1,0,0,0,1,0,1,1,0,0]})";
    const std::string ofb = R"({"name":"192.0.2.8","data":[0,0,0,1,0,0,0,3,0,0,0,0,0,0,0,2,0,0,1,1,0,0,0,0]})";
    const std::string ont = R"({"name":"t","data":[100,0,0,0,0,2,4,0,0,1,0,0,0,7,1,0,0,0,1,0,1,2,0,0]})";
    const std::string onu = R"({"name":"u","data":[100,0,0,1,0,0,0,3,0,0,0,0,0,0,0,2,0,0,1,1,0,0,0,0]})";
    Tests::Recorder recorder;
    auto take = [&recorder]
    {
        Strings shown;
        for (const std::string &event : recorder.events)
            shown.push_back(ordered(event, {"tags", "ips", "mtas"}));
        recorder.events.clear();
        return shown;
    };

    // the pool: its MTAs in its order with all their pairs, the groups of one name as one (without the group
    // without domains)
    pool->onOutdated(&recorder, second, false);
    Strings order, assigned;
    auto listed = Norvander::JSON::parse(recorder.events.front().c_str()).get("mtas");
    for (size_t i = 0; i < listed.size(); ++i)
        order.emplace_back(listed.get(i).get("name").c_str());
    for (const Status::Mta *each : pool->assigned())
        assigned.emplace_back(DNS::Printable(each->address()));
    EXPECT_EQ(order, assigned);
    pool->onOutdated(&recorder, tag("u"), second, false);
    EXPECT_EQ(
        take(),
        (Strings{R"({"event":"counters",)" + pooled + R"(,"data":)" + all + R"(,"tags":[)" + ont + "," + onu +
                     R"(],"mtas":[)" + ofa + "," + ofb +
                     R"(],"domains":[{"name":"a.test","data":[100,0,0,1,0,2,0,3,0,0,0,0,0,7,1,2,0,0,2,1,1,2,0,0]}]})",
                 R"({"event":"counters",)" + pooled +
                     R"(,"tag":"u","data":[100,0,0,1,0,0,0,3,0,0,0,0,0,0,0,2,0,0,1,1,0,0,0,0],)"
                     R"("mtas":[{"name":"192.0.2.7","data":[100,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]},)"
                     R"({"name":"192.0.2.8","data":[0,0,0,1,0,0,0,3,0,0,0,0,0,0,0,2,0,0,1,1,0,0,0,0]}],)"
                     R"("domains":[{"name":"a.test","data":[100,0,0,1,0,0,0,3,0,0,0,0,0,0,0,2,0,0,1,1,0,0,0,0]}]})"}));

    // the pair with a group: the available MTAs' pairs with it, two of them towards one remote IP, and its own queue
    pair->onOutdated(&recorder, second, false);
    EXPECT_EQ(
        take(),
        (Strings{
            R"({"event":"counters",)" + pooled +
            R"(,"to":"a.test","domain":"a.test",)"
            R"("data":[100,0,0,1,0,2,0,0,0,1,0,0,0,7,1,0,0,0,2,1,1,2,0,0],)"
            R"("tags":[{"name":"t","data":[100,0,0,0,0,2,0,0,0,1,0,0,0,7,1,0,0,0,1,0,1,2,0,0]},)"
            R"({"name":"u","data":[100,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1,0,0,0,0]}],)"
            R"("ips":[{"name":"192.0.2.30","data":[0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]},)"
            R"({"name":"192.0.2.30","data":[100,0,0,0,0,2,0,0,0,0,0,0,0,7,0,0,0,0,1,0,1,0,0,0]},)"
            R"({"name":"192.0.2.31","data":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1,0,0,0,0]},{"name":"192.0.2.31"}],)"
            R"("mtas":[{"name":"192.0.2.7","data":[100,0,0,0,0,2,0,0,0,1,0,0,0,7,1,0,0,0,1,0,1,1,0,0]},)"
            R"({"name":"192.0.2.8","data":[0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1,0,0,0,0]}]})"}));

    // an MTA no longer available leaves the pool's report, not that of the pool's pair with its remote IP
    b->available(false);
    pool->onOutdated(&recorder, tag("u"), second, true);
    poolip->onOutdated(&recorder, second, true);
    EXPECT_EQ(
        take(),
        (Strings{R"({"event":"counters",)" + pooled +
                     R"(,"tag":"u","data":[100,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],)"
                     R"("mtas":[{"name":"192.0.2.7","data":[100,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}],)"
                     R"("domains":[{"name":"a.test","data":[100,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}]})",
                 R"({"event":"counters",)" + pooled +
                     R"(,"to":"192.0.2.30","ip":"192.0.2.30",)"
                     R"("data":[100,0,0,1,0,2,0,0,0,0,0,0,0,7,0,0,0,0,0,0,0,0,0,0],)"
                     R"("tags":[{"name":"t","data":[100,0,0,0,0,2,0,0,0,0,0,0,0,7,0,0,0,0,0,0,0,0,0,0]},)"
                     R"({"name":"u","data":[100,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}],)"
                     R"("mtas":[{"name":"192.0.2.7","data":[100,0,0,0,0,2,0,0,0,0,0,0,0,7,0,0,0,0,0,0,0,0,0,0]},)"
                     R"({"name":"192.0.2.8","data":[0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}]})"}));

    b->available(true);

    // a replayed second has no gauges; a second more than a minute ago has nothing at all
    pool->onOutdated(&recorder, second, true);
    poolip->onOutdated(&recorder, tag("t"), second, true);
    loop.at(second + 60);
    pool->onOutdated(&recorder, second, true);
    EXPECT_EQ(
        take(),
        (Strings{
            R"({"event":"counters",)" + pooled +
                R"(,"data":[100,0,0,1,0,2,4,3,0,1,0,0,0,7,1,2,0,0,0,0,0,0,0,0],)"
                R"("tags":[{"name":"t","data":[100,0,0,0,0,2,4,0,0,1,0,0,0,7,1,0,0,0,0,0,0,0,0,0]},)"
                R"({"name":"u","data":[100,0,0,1,0,0,0,3,0,0,0,0,0,0,0,2,0,0,0,0,0,0,0,0]}],)"
                R"("mtas":[{"name":"192.0.2.7","data":[100,0,0,0,0,2,4,0,0,1,0,0,0,7,1,0,0,0,0,0,0,0,0,0]},)"
                R"({"name":"192.0.2.8","data":[0,0,0,1,0,0,0,3,0,0,0,0,0,0,0,2,0,0,0,0,0,0,0,0]}],)"
                R"("domains":[{"name":"a.test","data":[100,0,0,1,0,2,0,3,0,0,0,0,0,7,1,2,0,0,0,0,0,0,0,0]}]})",
            R"({"event":"counters",)" + pooled +
                R"(,"to":"192.0.2.30","ip":"192.0.2.30","tag":"t",)"
                R"("data":[100,0,0,0,0,2,0,0,0,0,0,0,0,7,0,0,0,0,0,0,0,0,0,0],)"
                R"("mtas":[{"name":"192.0.2.7","data":[100,0,0,0,0,2,0,0,0,0,0,0,0,7,0,0,0,0,0,0,0,0,0,0]},{"name":"192.0.2.8"}]})",
            R"({"event":"counters",)" + pooled +
                R"(,"tags":[{"name":"t"},{"name":"u"}],)"
                R"("mtas":[{"name":"192.0.2.7"},{"name":"192.0.2.8"}],"domains":[{"name":"a.test"}]})"}));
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
    // the names, each with its own smarthost flag
    lonely->add(&root->domains().get(Hostname("relay.test"), true));
    Tests::Recorder aliases;
    lonely->catchup(&aliases, false);
    EXPECT_EQ(aliases.events, Strings{}) << "no aliases asked for, nothing else to tell";
    lonely->catchup(&aliases, true);
    EXPECT_EQ(
        aliases.events,
        (Strings{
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
    EXPECT_EQ(recorder.events,
              (Strings{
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
    node.parked([&](const Status::Tag &t, unsigned long n)
                { listed.push_back(std::string(t.bytes()) + "=" + std::to_string(n)); });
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

TEST_F(PairsTest, WhatAMonitorOfAnMtaAndOfItsPairWithARemoteIpLearnsFirst)
{
    settings->pause(1, 7, "", "192.0.2.7");
    settings->pause(2, 7, "y", "192.0.2.7");
    settings->pause(3, 7, "x", "192.0.2.7");
    settings->pause(4, 7, "x", "192.0.2.7", "192.0.2.30");
    settings->pause(5, 7, "", "", "192.0.2.30");
    settings->pause(6, 7, "z");
    settings->pause(8, 7, "x", "", "a.test");
    settings->pause(9, 7, "y", "192.0.2.7", "a.test");
    settings->error(7, 7, "y", "mta");
    settings->exec("update errors set localip = '192.0.2.7' where id = 7");
    capacity(3, 0, {{"domain_maxconnections", "4"}});
    rule(1, -1, "192.0.2.7", "", 3);
    build();
    Status::Mta *sender = mta();
    Status::DomainGroup *made = group({"a.test"}, {{"192.0.2.30", 10}});
    populate(made);
    Status::MtaDomainGroup *grouped = sender->domaingroup(made, true);
    Status::MtaIp *pair = mtaip(sender, "192.0.2.30");
    auto snapshot = settings->snapshot();
    made->refresh(*snapshot->pauses());
    pair->ip()->refresh(*snapshot->pauses());
    sender->refresh(*snapshot->pauses());
    sender->refresh(*snapshot->errors());

    // the expiry is the clock's; the order and the members are what counts
    auto events = [](Tests::Recorder &recorder)
    {
        Strings shown;
        for (std::string event : recorder.events)
        {
            const std::string key = R"("expire":)";
            if (auto at = event.find(key); at != std::string::npos)
            {
                at += key.size();
                event.replace(at, event.find_first_not_of("0123456789.", at) - at, "T");
            }
            shown.push_back(event);
        }
        recorder.events.clear();
        return shown;
    };
    const std::string mta = R"("from":"192.0.2.7","mta":"192.0.2.7")", ip = R"("to":"192.0.2.30","ip":"192.0.2.30")";
    const std::string named = R"("to":"a.test","domain":"a.test")";
    const std::string own = R"({"event":"paused",)" + mta + "," + ip + R"(,"tag":"x","id":4,"cluster":false})";
    const std::string domain = R"({"event":"domain",)" + mta + "," + ip + R"(,"domain":"a.test","expire":T})";
    const std::string groups =
        R"({"event":"paused",)" + named + R"(,"tag":"x","id":8,"cluster":false,"alias":"a.test"})";
    const std::string served =
        R"({"event":"paused",)" + mta + "," + named + R"(,"tag":"y","id":9,"cluster":false,"alias":"a.test"})";
    const std::string remote = R"({"event":"paused",)" + ip + R"(,"id":5,"cluster":false})";
    const std::string untagged = R"({"event":"paused",)" + mta + R"(,"id":1,"cluster":false})";
    const std::string x = R"({"event":"paused",)" + mta + R"(,"tag":"x","id":3,"cluster":false})";
    const std::string y = R"({"event":"paused",)" + mta + R"(,"tag":"y","id":2,"cluster":false})";
    const std::string blocked =
        R"({"event":"blocked",)" + mta +
        R"(,"tag":"y","id":7,"code":550,"extended":"5.7.1","description":"mta","cluster":false})";
    const std::string everywhere = R"({"event":"paused","tag":"z","id":6,"cluster":false})";

    // the pair's own pauses, each group it serves with the group's state, the remote IP's, the MTA's alone, the root's
    Tests::Recorder recorder;
    pair->onConnected(&recorder);
    EXPECT_EQ(events(recorder), (Strings{own, domain, served, groups, remote, untagged, x, y, blocked, everywhere}));
    // a monitor of one tag: the untagged items and that tag's, of every node on the way
    pair->onConnected(&recorder, tag("y"));
    EXPECT_EQ(events(recorder), (Strings{domain, served, remote, untagged, y, blocked}));
    pair->onConnected(&recorder, tag("x"));
    EXPECT_EQ(events(recorder), (Strings{own, domain, groups, remote, untagged, x}));

    // the MTA on its own, then with its pairs; the tag forms pass the tag on
    sender->catchup(&recorder, false);
    EXPECT_EQ(events(recorder), (Strings{untagged, x, y, blocked}));
    sender->catchup(&recorder, true);
    EXPECT_EQ(events(recorder), (Strings{untagged, x, y, blocked, served, own}));
    sender->catchup(&recorder, tag("x"), true);
    EXPECT_EQ(events(recorder), (Strings{untagged, x, own}));
    // the pair with the group alone, then with its remote IPs in priority order
    grouped->catchup(&recorder, false);
    EXPECT_EQ(events(recorder), Strings{served});
    grouped->catchup(&recorder, tag("x"), true);
    EXPECT_EQ(events(recorder), Strings{own});
    sender->catchup(&recorder, tag("z"), true);
    EXPECT_EQ(events(recorder), (Strings{untagged}));

    // the root's monitor learns every MTA's state with its parts
    root->mtas().catchup(&recorder, tag("y"), true);
    EXPECT_EQ(events(recorder), (Strings{untagged, y, blocked, served}));

    // a capacity event only by its name and sources
    auto capacities = [&](Tests::Recorder &recorder)
    {
        Strings shown = events(recorder);
        for (std::string &event : shown)
        {
            if (event.rfind(R"({"event":"capacity")", 0) != 0) continue;
            auto json = Norvander::JSON::parse(event.c_str());
            event = "capacity";
            auto sources = json.get("sources");
            for (size_t i = 1; i < sources.size(); ++i)
                event += " " + std::to_string(sources.get(i).get("id").numeric());
        }
        return shown;
    };
    // a new monitor of the MTA: its capacity (the address's rule over the defaults), its state with its parts, the
    // root's, the domain groups' and the remote IPs'
    sender->onConnected(&recorder);
    EXPECT_EQ(capacities(recorder), (Strings{"capacity 3", untagged, x, y, blocked, served, own, everywhere, remote}));
    sender->onConnected(&recorder, tag("y"));
    EXPECT_EQ(capacities(recorder), (Strings{"capacity 3", untagged, y, blocked, served, remote}));

    // a new monitor of the pair with the group: each remote IP's pair by priority with its own and its remote IP's
    // state, the capacity, the pair's state with its parts, the group's with its names, the MTA's, the root's
    const std::string weighted = R"({"event":"ip",)" + mta + "," + ip + R"(,"expire":T,"weight":10})";
    const std::string alias = R"({"event":"alias",)" + named + R"(,"alias":"a.test","smarthost":false})";
    grouped->onConnected(&recorder);
    EXPECT_EQ(capacities(recorder), (Strings{weighted, own, remote, "capacity 3", served, own, alias, groups, untagged,
                                             x, y, blocked, everywhere}));
    grouped->onConnected(&recorder, tag("x"));
    EXPECT_EQ(capacities(recorder), (Strings{weighted, own, remote, "capacity 3", own, alias, groups, untagged, x}));
    // without remote IPs: "noip" right before the capacity, and the pair is offline
    Status::DomainGroup *bare = group({"b.test"});
    populate(bare);
    sender->domaingroup(bare, true)->onConnected(&recorder);
    const std::string other = R"("from":"192.0.2.7","mta":"192.0.2.7","to":"b.test","domain":"b.test")";
    EXPECT_EQ(capacities(recorder),
              (Strings{R"({"event":"issue",)" + other + R"(,"type":"noip"})", "capacity 3",
                       R"({"event":"offlinegroup",)" + other + "}",
                       R"({"event":"alias","to":"b.test","domain":"b.test","alias":"b.test","smarthost":false})",
                       untagged, x, y, blocked, everywhere}));

    settings->clear();
}

TEST_F(PairsTest, TheCountersOfAnMtaAndOfItsPairs)
{
    build();
    Status::Mta *sender = mta();
    Messages messages(*settings);
    // two groups of one name, one of them without remote IPs, a second name, and a group without domains; the
    // remote IP .31 serves both names
    Status::DomainGroup *one = group({"one.test"}, {{"192.0.2.31", 20}, {"192.0.2.30", 10}});
    Status::DomainGroup *twin = group({"one.test"});
    Status::DomainGroup *two = group({"two.test"}, {{"192.0.2.31", 10}});
    Status::DomainGroup *bare = group({"bare.test"}, {{"192.0.2.32", 10}});
    std::vector<std::unique_ptr<Status::Domain>> members;
    for (const char *name : {"one.test", "one.test", "two.test"})
        members.push_back(std::make_unique<Status::Domain>(root.get(), Hostname(name, false), false));
    double deadline = ev_time() + 5;
    while (root->dns()->active() > 0 && ev_time() < deadline)
        ev_run(loop.loop(), EVRUN_ONCE);
    members[0]->install(one);
    members[1]->install(twin);
    members[2]->install(two);
    Status::MtaDomainGroup *first = sender->domaingroup(one, true), *second = sender->domaingroup(twin, true);
    sender->domaingroup(two, true);
    Status::MtaDomainGroup *hidden = sender->domaingroup(bare, true);
    Status::MtaIp *thirty = mtaip(sender, "192.0.2.30"), *shared = mtaip(sender, "192.0.2.31");

    // the counts of this second, with and without tags
    long now = static_cast<long>(loop.now());
    thirty->attempts().increment(tagged(R"(["t"])"), 2);
    thirty->deliveries().increment(tagged(R"(["t"])"), 1);
    thirty->bytes().increment(tagged("[]"), 100);
    shared->errors().increment(tagged(R"(["u"])"), 1);
    sender->counter().increment(tagged(R"(["t"])"), 3);
    first->forcedErrors().increment(tagged(R"(["t"])"), 1);
    second->forcedGreylisted().increment(tagged(R"(["u"])"), 1);
    hidden->forcedErrors().increment(tagged(R"(["t"])"), 5);
    mtaip(sender, "192.0.2.32")->attempts().increment(tagged(R"(["t"])"), 7);
    // and the live figures: two connections, one of them still connecting, and a message queued (parking is the
    // broker's test)
    connection(shared, Status::Pipe::Status::connecting);
    connection(shared, Status::Pipe::Status::idle);
    first->queue().append(messages("", loop.now()));

    const std::string mta = R"("from":"192.0.2.7","mta":"192.0.2.7")";
    const std::string pair = mta + R"(,"to":"one.test","domain":"one.test")";
    Tests::Recorder recorder;
    auto shown = [&recorder]
    {
        Strings texts;
        for (const std::string &event : recorder.events)
            texts.push_back(ordered(event));
        recorder.events.clear();
        return texts;
    };

    // the array: bytes, connects, reuses, attempts, unassignable, deliveries, errors, greylisted, expired,
    // norecipients, noips, notsecure, nobody, strange, forced errors, forced greylisted, untried errors, untried
    // greylisted, connections, connecting, idle, queue, assigned, parked
    thirty->onOutdated(&recorder, now, false);
    shared->onOutdated(&recorder, now, false);
    first->onOutdated(&recorder, now, false);
    sender->onOutdated(&recorder, now, false);
    // the MTA's totals count .31 once, each name's entry counts it; the group without domains adds nothing, while
    // its remote IP's pair (7 attempts) is still one of the MTA's
    EXPECT_EQ(shown(),
              (Strings{
                  R"({"event":"counters",)" + mta +
                      R"(,"to":"192.0.2.30","ip":"192.0.2.30",)"
                      R"("data":[100,0,0,2,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],)"
                      R"("tags":[{"name":"t","data":[0,0,0,2,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}]})",
                  R"({"event":"counters",)" + mta +
                      R"(,"to":"192.0.2.31","ip":"192.0.2.31",)"
                      R"("data":[0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,2,1,1,0,0,0],)"
                      R"("tags":[{"name":"u","data":[0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}]})",
                  R"({"event":"counters",)" + pair +
                      R"(,"data":[100,0,0,2,0,1,1,0,0,0,0,0,0,0,1,0,0,0,2,1,1,1,0,0],)"
                      R"("tags":[{"name":"t","data":[0,0,0,2,0,1,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,1,0,0]},)"
                      R"({"name":"u","data":[0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}],)"
                      R"("ips":[{"name":"192.0.2.30","data":[100,0,0,2,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]},)"
                      R"({"name":"192.0.2.31","data":[0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,2,1,1,0,0,0]}]})",
                  R"({"event":"counters",)" + mta +
                      R"(,"data":[100,0,0,9,0,1,1,0,0,3,0,0,0,0,1,1,0,0,2,1,1,1,0,0],)"
                      R"("tags":[{"name":"t","data":[0,0,0,9,0,1,0,0,0,3,0,0,0,0,1,0,0,0,0,0,0,1,0,0]},)"
                      R"({"name":"u","data":[0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0]}],)"
                      R"("domains":[{"name":"one.test","data":[100,0,0,2,0,1,1,0,0,0,0,0,0,0,1,1,0,0,2,1,1,1,0,0]},)"
                      R"({"name":"two.test","data":[0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,2,1,1,0,0,0]}]})",
              }));

    // one tag: its counts alone, no split by tag; the remote IPs' pairs in priority order
    first->onOutdated(&recorder, tag("t"), now, false);
    sender->onOutdated(&recorder, tag("u"), now, false);
    EXPECT_EQ(
        std::exchange(recorder.events, {}),
        (Strings{
            R"({"event":"counters",)" + pair +
                R"(,"tag":"t","data":[0,0,0,2,0,1,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,1,0,0],)"
                R"("ips":[{"name":"192.0.2.30","data":[0,0,0,2,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]},{"name":"192.0.2.31"}]})",
            R"({"event":"counters",)" + mta +
                R"(,"tag":"u","data":[0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0],)"
                R"("domains":[{"name":"one.test","data":[0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0]},)"
                R"({"name":"two.test","data":[0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}]})",
        }));

    // a replayed second has no live figures; a second more than 59 s back reads 0 everywhere
    sender->onOutdated(&recorder, now, true);
    shared->onOutdated(&recorder, now - 60, true);
    second->onOutdated(&recorder, now - 60, true);
    EXPECT_EQ(shown(),
              (Strings{
                  R"({"event":"counters",)" + mta +
                      R"(,"data":[100,0,0,9,0,1,1,0,0,3,0,0,0,0,1,1,0,0,0,0,0,0,0,0],)"
                      R"("tags":[{"name":"t","data":[0,0,0,9,0,1,0,0,0,3,0,0,0,0,1,0,0,0,0,0,0,0,0,0]},)"
                      R"({"name":"u","data":[0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0]}],)"
                      R"("domains":[{"name":"one.test","data":[100,0,0,2,0,1,1,0,0,0,0,0,0,0,1,1,0,0,0,0,0,0,0,0]},)"
                      R"({"name":"two.test","data":[0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}]})",
                  R"({"event":"counters",)" + mta + R"(,"to":"192.0.2.31","ip":"192.0.2.31","tags":[{"name":"u"}]})",
                  R"({"event":"counters",)" + pair + R"(,"tags":[{"name":"u"}]})",
              }));
    members.clear();
}

/// Counts the questions a watcher list asks it.
class Asked : public Status::ExtWatcher
{
public:
    void notify(const Events::Message &) const override {}
    void notify(const Status::Tag &, const Events::Message &) const override {}
    bool monitored(bool) const override
    {
        ++count;
        return false;
    }

    mutable int count = 0;
};

/// A monitor that follows one object, for all messages (`tag` null) or for one tag.
struct Follower
{
    const char *shows;
    Status::Watchable *watchable;
    const char *tag;
    bool reached;
};

TEST_F(PairsTest, WhereTheEventsOfAnMtasPairWithARemoteIpGo)
{
    build();
    Status::Mta *sender = mta();
    Status::DomainGroup *made = group({"a.test"}, {{"192.0.2.30", 10}});
    Status::MtaDomainGroup *grouped = sender->domaingroup(made, true);
    Status::MtaIp *pair = mtaip(sender, "192.0.2.30");
    Status::MtaIpWatchers watchers(root.get(), pair);

    // without a console monitor anywhere the answer comes at once: nothing is asked, nothing is made on the way
    ASSERT_EQ(root->monitors(), 0u);
    ASSERT_TRUE(pool()->ips().map().empty());
    EXPECT_FALSE(watchers.monitored(true));
    EXPECT_TRUE(pool()->ips().map().empty()) << "the pool's pair with the remote IP is not asked";
    Asked asked;
    Status::Watchers list(root.get(), {&asked, nullptr, nullptr, nullptr, nullptr, nullptr});
    EXPECT_FALSE(list.monitored(true));
    EXPECT_EQ(asked.count, 0);
    EXPECT_FALSE(list.monitored(false));
    EXPECT_EQ(asked.count, 1) << "only the question about tags takes the short cut";

    // a group without domains is watched by nobody, even with a monitor of its own
    Status::MtaDomainWatchers group(root.get(), grouped);
    Doubles::Monitor &own = watch(grouped);
    EXPECT_FALSE(group.monitored(true));
    EXPECT_FALSE(group.monitored(false));
    populate(made);
    EXPECT_TRUE(group.monitored(false));
    own.leave();
    EXPECT_FALSE(watchers.monitored(true)) << "a console monitor elsewhere only";

    // a monitor of the pool, the MTA or the remote IP makes the pair monitored as its own does
    for (Status::Watchable *watchable : std::initializer_list<Status::Watchable *>{pool(), sender, pair->ip(), pair})
    {
        Doubles::Monitor &one = watch(watchable);
        EXPECT_TRUE(watchers.monitored(false));
        one.leave();
        EXPECT_FALSE(watchers.monitored(true));
    }

    // an event of one tag reaches the untagged monitors and that tag's of every target, and no other tag's
    const Follower followers[] = {
        {"the root's", root.get(), nullptr, true},
        {"the pair's of that tag", pair, "x", true},
        {"the pool's pair with the remote IP", pair->poolip(), nullptr, true},
        {"the pool's of that tag", pool(), "x", true},
        {"the pool's of another tag", pool(), "y", false},
        {"the MTA's of that tag", sender, "x", true},
        {"the MTA's of another tag", sender, "y", false},
        {"the remote IP's", pair->ip(), nullptr, true},
        {"the MTA's pair with the group, of that tag", grouped, "x", true},
        {"the domain group's of that tag", made, "x", true},
        {"the domain group's of another tag", made, "y", false},
    };
    std::list<Doubles::Monitor> following;
    for (const Follower &row : followers)
    {
        auto &monitor = following.emplace_back();
        if (row.tag != nullptr)
            monitor.subscribe(row.watchable, tag(row.tag), false);
        else
            monitor.subscribe(row.watchable, false);
        monitor.take();
    }
    root->monitors(1);
    EXPECT_TRUE(watchers.monitored(true));
    watchers.notify(tag("x"), Events::Message("paused"));
    auto monitor = following.begin();
    for (const Follower &row : followers)
        EXPECT_EQ((monitor++)->take(), row.reached ? Strings{"paused"} : Strings{}) << row.shows;
    following.clear();
    root->monitors(-1);
}
