// The routing decision of one queued message over a small delivery tree: sending MTAs 192.0.2.7 and .8 in the
// default pool and .9 in pool "one", the domain group of a.test with remote IPs 198.51.100.1 (MX preference 10) and
// .2 (20), connections of the pipe double, and parking on the private broker. Each row sets the tree up, decides once
// through an MTA pair's queue and shows where the message went, which counters rose and which connection it got.
#include "config/localips.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "dns/resolver/ip.h"
#include "email/message.h"
#include "identifier/expirabledomain.h"
#include "rabbitmq/check.h"
#include "rabbitmq/flushoperation.h"
#include "rabbitmq/hub.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/publishers.h"
#include "rabbitmq/temporary.h"
#include "rabbitmq/tempqueue.h"
#include "rabbitmq/topology/broker.h"
#include "result/failure.h"
#include "status/base/tags.h"
#include "status/clock.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domaingroups.h"
#include "status/domains/domains.h"
#include "status/domains/ip.h"
#include "status/domains/ips.h"
#include "status/doubles/journal.h"
#include "status/doubles/pipe.h"
#include "status/failure.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaip.h"
#include "status/mtas/mtas.h"
#include "status/outcomes.h"
#include "status/pools/pool.h"
#include "status/pools/pooldomaingroup.h"
#include "status/pools/pools.h"
#include "status/publishing.h"
#include "status/queues/errors.h"
#include "status/queues/queue.h"
#include "status/recorder.h"
#include "status/root/root.h"
#include "status/security/security.h"
#include "status/settings.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Norvander::Dns::Hostname;
using Norvander::Dns::IpAddress;
using State = Status::Pipe::Status;
using Tests::Settings;
using Tests::tag;

class ProcessorTest : public testing::Test
{
protected:
    /// One settings database for every row: making its tables takes most of a second.
    static void SetUpTestSuite()
    {
        settings = std::make_unique<Settings>(
            std::vector<std::string>{"--rabbitmq-address=" + RabbitMQTest::node().url(false)});
        for (const char *address : {"192.0.2.7", "192.0.2.8", "192.0.2.9"})
            settings->name(address, "mta.test");
        const auto &config = *settings->config;
        RabbitMQ::Check check(config.rabbit().addresses(), true);
        ASSERT_TRUE(check.run(RabbitMQ::Initialize(config.rabbit(), config.delayed(), config.temporary())));
    }
    static void TearDownTestSuite() { settings.reset(); }

    void SetUp() override
    {
        RabbitMQ::TempQueue::interval = 10.0;
        RabbitMQ::FlushOperation::interval = 0.2;
        for (const char *table : {"paused", "errors", "pools", "pool_ips", "dns"})
            settings->exec(std::string("delete from ") + table);
        settings->exec("insert into pools (id, name, description) values (1, 'one', '')");
        settings->exec("insert into pool_ips (pool_id, localip) values (1, '192.0.2.9')");
        // the recipient domain starts in a group of its own, and is moved into the group of the test
        settings->exec("insert into dns (id, hostname, ip) values (1, 'a.test', '198.51.100.250')");
        const auto &config = *settings->config;
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, config);
        publishers = Tests::publishing(*hub, config);
    }

    void TearDown() override
    {
        if (root != nullptr)
        {
            // the connections go as their workers would end them: forgotten by their pairs first
            for (Status::Mta *mta : mtas)
                for (auto &[ip, mtaip] : mta->ips().map())
                    mtaip.pipes().close([](const Status::Pipe *) { return true; });
            Doubles::destroyPipes();
        }
        root.reset();
        RabbitMQTest::settle(loop.loop());
        publishers.reset();
        hub.reset();
    }

public:
    /// The root over the rows as they are now, its sending MTAs, and a.test in its group with the two remote IPs.
    void build()
    {
        root = std::make_unique<Status::Root>(&loop, hub.get(), nullptr, *settings->config, settings->snapshot(),
                                              nullptr, nullptr);
        Tests::unmachined(*root, loop);
        LocalIps ips = Tests::none();
        for (const char *address : {"192.0.2.7", "192.0.2.8", "192.0.2.9"})
            ips.insert(IpAddress(address));
        root->mtas().refresh(ips);
        for (const char *address : {"192.0.2.7", "192.0.2.8", "192.0.2.9"})
        {
            ASSERT_NE(mta(address), nullptr) << address;
            mtas.push_back(mta(address));
        }
        Identifier::Ips remotes;
        remotes.update(Hostname("mx.a.test"), IpAddress("198.51.100.1"), 10, 0, 3600, loop.now());
        remotes.update(Hostname("mx.a.test"), IpAddress("198.51.100.2"), 20, 0, 3600, loop.now());
        domain = &root->domains().get(Hostname("a.test"), false);
        ASSERT_EQ(domain->job(), nullptr) << "the override spares the lookup";
        join(root->domaingroups().get(Hostname("a.test"), Identifier::MX(), remotes));
    }

    void join(Status::DomainGroup *to)
    {
        group = to;
        domain->install(group);
    }

    Status::Mta *mta(const char *address) { return root->mtas().get(IpAddress(address)); }
    Status::MtaIp *mtaip(const char *local, const char *remote)
    {
        return mta(local)->ip(root->ips().get(IpAddress(remote)));
    }
    Status::MtaDomainGroup *pair(const char *local) { return mta(local)->domaingroup(group, true); }

    /// A connection of the pair in that state, at that time (the moment it went idle, for an idle one).
    Status::Pipe *connection(const char *local, const char *remote, State state, double time, uint64_t handed = 0)
    {
        Status::MtaIp *made = mtaip(local, remote);
        auto *pipe = new Status::Pipe(root.get(), made->mta()->info(), made, time, Hostname("mx.a.test"),
                                      Email::Smarthost(Norvander::JSON::Value(), settings->config->email()),
                                      pair(local), Status::Tags());
        auto &facts = Doubles::facts(pipe);
        facts.state = state;
        facts.time = time;
        facts.handed = handed;
        made->pipes().add(pipe);
        return pipe;
    }

    /// Another message waiting in the connection's own queue.
    void waiting(Status::Pipe *pipe)
    {
        Doubles::facts(pipe).queue.push_back(deliverable(R"({"recipient":"b@a.test"})"));
    }

    /// The pair goes offline on a failure of its last connection; `fatal` and `fallback` as a response rule set them.
    void offline(const char *local, const char *remote, bool fatal, bool fallback)
    {
        Status::MtaIp *made = mtaip(local, remote);
        Status::Pipe *pipe = connection(local, remote, State::idle, loop.now());
        auto failure = std::make_shared<Result::Failure>(Result::State::Connect, Result::Internal::ConnectRefused,
                                                         Tests::Facts(loop.now() - 10, made->from(), made->to()));
        failure->set("individual", Norvander::JSON::Value(false));
        failure->set("strange", Norvander::JSON::Value(false));
        failure->set("fatal", Norvander::JSON::Value(fatal));
        failure->set("fallback", Norvander::JSON::Value(fallback));
        made->onError(pipe, Status::Tags(), failure);
        made->pipes().close(pipe);
        ASSERT_TRUE(made->offline(pair(local)->capacity().connection));
    }

    Email::Deliverable deliverable(const char *record)
    {
        auto message =
            std::make_shared<Email::Message>(&outcomes, settings->config->rabbit(), settings->config->email(),
                                             loop.now(), Norvander::JSON::parse(record), ++serial, 0);
        return Email::Deliverable(message, domain);
    }

    /// The counters the decision raised, and the hits of the root's forced errors.
    std::string counters() const
    {
        std::string raised;
        auto add = [&raised](uint64_t value, const char *name)
        {
            if (value != 0) raised += std::string(raised.empty() ? "" : " ") + name;
        };
        add(group->noips().all().value(), "noips");
        add(group->notsecure().all().value(), "notsecure");
        uint64_t errors = 0, greylisted = 0, untried = 0, hits = 0;
        for (Status::Mta *mta : mtas)
        {
            for (auto &[key, pair] : mta->domaingroups().map())
            {
                errors += pair.forcedErrors().all().value();
                greylisted += pair.forcedGreylisted().all().value();
            }
            for (auto &[key, mtaip] : mta->ips().map())
                untried += mtaip.untriedErrors().all().value();
        }
        for (const Status::Error &error : root->errors().errors())
            hits += error.hits;
        add(errors, "forcedErrors");
        add(greylisted, "forcedGreylisted");
        add(untried, "untriedErrors");
        add(hits, "hits");
        return raised;
    }

    /// What became of the message besides parking: its published record, a new connection from and to, a
    /// connection of the test (by number) that got it or queued it, or "stays".
    std::string outcome(const Email::Deliverable &deliverable, const std::vector<Status::Pipe *> &made) const
    {
        if (!outcomes.published.empty())
        {
            Norvander::JSON::Value results = deliverable.message()->record.value()["results"];
            std::string text = outcomes.published.back();
            if (results.type() == fjson_type_array && results.size() > 0)
                text += std::string(" [") + results.get(static_cast<int>(results.size() - 1))["state"].c_str() + "]";
            return text;
        }
        for (size_t index = 0; index < made.size(); ++index)
        {
            const auto &facts = Doubles::facts(made[index]);
            std::string number = std::to_string(index + 1);
            if (!facts.calls.empty() && facts.calls.back() == "send") return "reuse " + number;
            for (const auto &queued : facts.queue)
                if (queued.message() == deliverable.message()) return "queue " + number;
        }
        for (Status::Pipe *pipe : Doubles::pipes())
        {
            if (std::find(made.begin(), made.end(), pipe) != made.end()) continue;
            auto *to = pipe->mtaip();
            return std::string("connect ") + DNS::Printable(to->from()).data() + ">" + DNS::Printable(to->to()).data();
        }
        return "stays";
    }

    Tests::Clock loop{double(Settings::now)};
    static inline std::unique_ptr<Settings> settings;
    RabbitMQTest::Application application;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    std::unique_ptr<RabbitMQ::Publishers> publishers;
    std::unique_ptr<Status::Root> root;
    std::vector<Status::Mta *> mtas;
    Status::Domain *domain = nullptr;
    Status::DomainGroup *group = nullptr;
    Tests::Outcomes outcomes;
    unsigned long serial = 0;
};

/// One decision: the settings rows, the message, the state of the tree once built; then where it was parked (null:
/// nowhere), what else became of it, the counters raised and whether its queue lets it go.
struct Route
{
    const char *name;
    std::function<void(Settings &)> rows;
    const char *record;
    std::function<void(ProcessorTest &, Email::Message &)> state;
    std::function<RabbitMQ::Temporary *(ProcessorTest &)> parked;
    const char *outcome;
    const char *counters;
};

void PrintTo(const Route &row, std::ostream *stream)
{
    *stream << row.name;
}

class RouteTest : public ProcessorTest, public testing::WithParamInterface<Route>
{
};

TEST_P(RouteTest, Decides)
{
    const Route &row = GetParam();
    if (row.rows) row.rows(*settings);
    build();
    Email::Deliverable deliverable = this->deliverable(row.record);
    if (row.state) row.state(*this, *deliverable.message());
    std::vector<Status::Pipe *> made = Doubles::pipes();

    // through the queue of MTA .7's pair, which reads the greylisting preferences of the message
    bool successful = pair("192.0.2.7")->queue().process(deliverable);

    RabbitMQ::Temporary *parking = row.parked ? row.parked(*this) : nullptr;
    if (parking != nullptr)
    {
        EXPECT_EQ(parking->size(), 1u) << "parked there";
        EXPECT_TRUE(outcomes.published.empty());
    }
    else
        EXPECT_EQ(outcome(deliverable, made), row.outcome);
    EXPECT_EQ(counters(), row.counters);
    EXPECT_EQ(successful, std::string(row.outcome) != "stays");
}

Status::Tags tags(const char *json)
{
    return Status::Tags(Norvander::JSON::parse(json));
}

void idle(ProcessorTest &t, Email::Message &)
{
    t.connection("192.0.2.7", "198.51.100.1", State::idle, t.loop.now() - 1);
}

/// Every pair of the message's current attempt has been tried.
void tried(ProcessorTest &, Email::Message &message)
{
    for (const char *local : {"192.0.2.7", "192.0.2.8"})
        for (const char *remote : {"198.51.100.1", "198.51.100.2"})
            message.results.tried(IpAddress(local), IpAddress(remote));
}

/// Every pair encrypted before under the destination's name, but with no cipher and certificate to show for it.
void unproven(ProcessorTest &t, Email::Message &)
{
    for (const char *local : {"192.0.2.7", "192.0.2.8"})
        for (const char *remote : {"198.51.100.1", "198.51.100.2"})
            t.mtaip(local, remote)->security().hosts[Hostname("a.test")].expires = t.loop.now() + 60;
}

/// A forced error for all delivery, with this code.
std::function<void(ProcessorTest &, Email::Message &)> forced(const Norvander::JSON::Value &code)
{
    return [code](ProcessorTest &t, Email::Message &message)
    {
        t.root->errors().errors().front().code = code;
        idle(t, message);
    };
}

const char *const stays = "stays";

INSTANTIATE_TEST_SUITE_P(
    Processor, RouteTest,
    testing::Values(
        // pauses: where the message waits
        Route{"ARootPauseParksEvenWithAnIdleConnection", [](Settings &s) { s.pause(1, 7, "r"); },
              R"({"recipient":"a@a.test","tags":["x","r"]})", idle,
              [](ProcessorTest &t) { return t.root->parking(tag("r")); }, "", ""},
        Route{"AGroupPauseParks", [](Settings &s) { s.pause(1, 7, "", "", "a.test"); }, R"({"recipient":"a@a.test"})",
              idle, [](ProcessorTest &t) { return t.group->parking(tags("[]")); }, "", ""},
        Route{"APausedFirstMtaGivesWayToTheSecond", [](Settings &s) { s.pause(1, 7, "", "192.0.2.7"); },
              R"({"recipient":"a@a.test"})", nullptr, nullptr, "connect 192.0.2.8>198.51.100.1", ""},
        Route{"AllMtasOfThePoolPausedParksAtTheLastOne",
              [](Settings &s)
              {
                  s.pause(1, 7, "", "192.0.2.7");
                  s.pause(2, 7, "", "192.0.2.8");
              },
              R"({"recipient":"a@a.test"})", nullptr,
              [](ProcessorTest &t) { return t.mta("192.0.2.8")->parking(tags("[]")); }, "", ""},
        Route{"APausedPairParksWhenItIsTheOnlyOne", [](Settings &s) { s.pause(1, 7, "", "192.0.2.9", "a.test"); },
              R"({"recipient":"a@a.test","pool":"one"})", nullptr,
              [](ProcessorTest &t) { return t.pair("192.0.2.9")->parking(tags("[]")); }, "", ""},

        // where the candidates come from
        Route{"APoolOfNoNameFails", nullptr, R"({"recipient":"a@a.test","pool":"none"})", nullptr, nullptr,
              "failure: No matching pool available (5.0.0) [bind]", ""},
        Route{"ANullPoolIsTheDefaultPool", nullptr, R"({"recipient":"a@a.test","pool":null})", nullptr, nullptr,
              "connect 192.0.2.8>198.51.100.1", ""},
        Route{"ANamedPool", nullptr, R"({"recipient":"a@a.test","pool":"one"})", nullptr, nullptr,
              "connect 192.0.2.9>198.51.100.1", ""},
        Route{"SourceIpsOfNoMtaFail", nullptr, R"({"recipient":"a@a.test","ips":["192.0.2.99"]})", nullptr, nullptr,
              "failure: No matching source IP address available (5.0.0) [bind]", "noips"},
        Route{"TheMessagesOwnSourceIp", nullptr, R"({"recipient":"a@a.test","ips":["192.0.2.99","192.0.2.8"]})",
              nullptr, nullptr, "connect 192.0.2.8>198.51.100.1", ""},
        Route{"AGreylistedMessageKeepsItsAddresses", nullptr,
              R"({"recipient":"a@a.test","nextattempt":{"from":"192.0.2.8","to":"198.51.100.2"}})", nullptr, nullptr,
              "connect 192.0.2.8>198.51.100.2", ""},

        // the destination's lookup
        Route{"ADomainThatDoesNotExist", nullptr, R"({"recipient":"a@a.test"})",
              [](ProcessorTest &t, Email::Message &)
              { t.join(t.root->domaingroups().get(Hostname("a.test"), Norvander::Dns::Error::NxDomain)); },
              nullptr, "failure: Lookup failure: domain does not exist (5.4.4) [dns]", "noips"},
        Route{"ALookupTimeoutIsRetried", nullptr, R"({"recipient":"a@a.test"})",
              [](ProcessorTest &t, Email::Message &)
              { t.join(t.root->domaingroups().get(Hostname("a.test"), Norvander::Dns::Error::Timeout)); },
              nullptr, "outbox: Lookup failure: timeout (4.4.3) [dns]", "noips"},

        // priorities and the offline state
        Route{"TheBestPriorityWithoutRoomHoldsTheMessage", nullptr, R"({"recipient":"a@a.test","ips":["192.0.2.7"]})",
              [](ProcessorTest &t, Email::Message &)
              {
                  // a connection waiting for its time, whose own queue takes its whole share
                  auto *pipe = t.connection("192.0.2.7", "198.51.100.1", State::created, t.loop.now() + 5);
                  t.waiting(pipe);
              },
              nullptr, stays, ""},
        Route{"AnOfflineFallbackGoesToTheNextPriority", nullptr, R"({"recipient":"a@a.test","ips":["192.0.2.7"]})",
              [](ProcessorTest &t, Email::Message &) { t.offline("192.0.2.7", "198.51.100.1", false, true); }, nullptr,
              "connect 192.0.2.7>198.51.100.2", ""},
        Route{"AnOfflineTemporaryFailureHoldsTheMessage", nullptr, R"({"recipient":"a@a.test","ips":["192.0.2.7"]})",
              [](ProcessorTest &t, Email::Message &) { t.offline("192.0.2.7", "198.51.100.1", false, false); }, nullptr,
              stays, ""},
        Route{"AnOfflineFatalFailureIsTheResult", nullptr, R"({"recipient":"a@a.test"})",
              [](ProcessorTest &t, Email::Message &) { t.offline("192.0.2.7", "198.51.100.1", true, false); }, nullptr,
              "failure: Unable to connect: connection refused (4.4.1) [connect]", "untriedErrors"},
        Route{"AnOfflineFatalFailureOfATriedPairIsPassedOver", nullptr,
              R"({"recipient":"a@a.test","ips":["192.0.2.7"]})",
              [](ProcessorTest &t, Email::Message &message)
              {
                  t.offline("192.0.2.7", "198.51.100.1", true, false);
                  message.results.tried(IpAddress("192.0.2.7"), IpAddress("198.51.100.1"));
              },
              nullptr, "connect 192.0.2.7>198.51.100.2", ""},

        // TLS demands
        Route{"VerifiedTowardsAServerWithoutTls", nullptr, R"({"recipient":"a@a.test","security":"verified"})",
              [](ProcessorTest &t, Email::Message &)
              {
                  for (const char *local : {"192.0.2.7", "192.0.2.8"})
                      for (const char *remote : {"198.51.100.1", "198.51.100.2"})
                      {
                          auto &security = t.mtaip(local, remote)->security();
                          security.starttls = 2;
                          security.expires = t.loop.now() + 60;
                      }
              },
              nullptr, "failure: STARTTLS not supported (5.7.4) [process]", "notsecure"},
        Route{"VerifiedTowardsTlsFactsThatDoNotHoldUp", nullptr, R"({"recipient":"a@a.test","security":"verified"})",
              unproven, nullptr, "failure: STARTTLS supported but with insufficient security (5.7.4) [process]",
              "notsecure"},
        // TLS whatever the certificate, as the capacity setting "always"
        Route{"RequiredTakesTlsFactsThatDoNotHoldUp", nullptr, R"({"recipient":"a@a.test","security":"required"})",
              unproven, nullptr, "connect 192.0.2.8>198.51.100.1", ""},
        // of two equal new connections the later candidate wins
        Route{"AVerifiedPolicyHoldsForAnOpportunisticMessageToo", nullptr, R"({"recipient":"a@a.test"})",
              [](ProcessorTest &t, Email::Message &)
              {
                  for (const char *local : {"192.0.2.7", "192.0.2.8"})
                  {
                      auto &setting = const_cast<Capacity::Setting &>(t.pair(local)->capacity());
                      setting.connection.security = Capacity::Security(Capacity::Security::verified);
                      for (const char *remote : {"198.51.100.1", "198.51.100.2"})
                          t.mtaip(local, remote)->security().hosts[Hostname("a.test")].expires = t.loop.now() + 60;
                  }
              },
              nullptr, "failure: STARTTLS supported but with insufficient security (5.7.4) [process]", "notsecure"},
        Route{"VerifiedTowardsAServerNotSeenYet", nullptr, R"({"recipient":"a@a.test","security":"verified"})", nullptr,
              nullptr, "connect 192.0.2.8>198.51.100.1", ""},

        // the connection it gets
        Route{"TheConnectionIdleLongestIsReused", nullptr, R"({"recipient":"a@a.test"})",
              [](ProcessorTest &t, Email::Message &)
              {
                  t.connection("192.0.2.7", "198.51.100.1", State::idle, t.loop.now() - 1);
                  t.connection("192.0.2.7", "198.51.100.1", State::idle, t.loop.now() - 1.5);
                  t.connection("192.0.2.7", "198.51.100.1", State::idle, t.loop.now() - 0.5);
              },
              nullptr, "reuse 2", ""},
        Route{"PreferringIdleConnectionsReusesTheFreshest", nullptr, R"({"recipient":"a@a.test"})",
              [](ProcessorTest &t, Email::Message &)
              {
                  auto &setting = const_cast<Capacity::Setting &>(t.pair("192.0.2.7")->capacity());
                  setting.connection.flags.set({Capacity::Flags::PREFER_IDLE_CONNECTIONS}, 1);
                  t.connection("192.0.2.7", "198.51.100.1", State::idle, t.loop.now() - 1);
                  t.connection("192.0.2.7", "198.51.100.1", State::idle, t.loop.now() - 0.5);
                  t.connection("192.0.2.7", "198.51.100.1", State::idle, t.loop.now() - 1.5);
              },
              nullptr, "reuse 2", ""},
        // MTA .7 may attempt again in 30 seconds only: its idle connections would time out first
        Route{"AnIdleConnectionThatMustWaitLosesToAnAttemptNowElsewhere", nullptr, R"({"recipient":"a@a.test"})",
              [](ProcessorTest &t, Email::Message &)
              {
                  auto &setting = const_cast<Capacity::Setting &>(t.pair("192.0.2.7")->capacity());
                  // one attempt a minute, the last one 30 seconds ago
                  setting.domain.maxmessages = 1;
                  t.connection("192.0.2.7", "198.51.100.1", State::delivering, t.loop.now() - 30, 1);
                  t.connection("192.0.2.7", "198.51.100.1", State::idle, t.loop.now() - 1);
                  t.connection("192.0.2.7", "198.51.100.2", State::idle, t.loop.now() - 1);
              },
              nullptr, "connect 192.0.2.8>198.51.100.1", ""},
        Route{"QueuedBehindAConnectionStillBeingSetUp", nullptr, R"({"recipient":"a@a.test","ips":["192.0.2.7"]})",
              [](ProcessorTest &t, Email::Message &)
              { t.connection("192.0.2.7", "198.51.100.1", State::connecting, t.loop.now()); },
              nullptr, "queue 1", ""},
        // 1 - 3 waiting + 1 free: no place, not one that wrapped around
        Route{"AnOverfullQueueLeavesNoFreePlaceBehindTheOthers", nullptr,
              R"({"recipient":"a@a.test","ips":["192.0.2.7"]})",
              [](ProcessorTest &t, Email::Message &)
              {
                  auto *full = t.connection("192.0.2.7", "198.51.100.1", State::connecting, t.loop.now());
                  t.waiting(full);
                  t.waiting(full);
                  t.waiting(full);
                  t.connection("192.0.2.7", "198.51.100.1", State::connecting, t.loop.now());
              },
              nullptr, stays, ""},

        // every route tried during this attempt
        Route{"AllTriedWithoutALimitIsRepublished", nullptr, R"({"recipient":"a@a.test","maxattempts":0})", tried,
              nullptr, "outbox", ""},
        Route{"AllTriedWithALimitOfAnObjectIsRepublished", nullptr, R"({"recipient":"a@a.test","maxattempts":{}})",
              tried, nullptr, "outbox", ""},
        Route{"AllTriedOnTheLastAttemptIsExhausted", nullptr, R"({"recipient":"a@a.test","maxattempts":"1 try"})",
              tried, nullptr, "failure: Message attempts exhausted before delivery (5.4.7) [process]", ""},

        // forced errors
        Route{"AForcedErrorWithA4xxCodeIsRetried", [](Settings &s) { s.error(1, 7, "", "held"); },
              R"({"recipient":"a@a.test"})", forced(Norvander::JSON::Value(451)), nullptr,
              "outbox: held (5.7.1) 451 [process]", "forcedGreylisted hits"},
        Route{"AForcedErrorWithA5xxCodeFails", [](Settings &s) { s.error(1, 7, "", "refused"); },
              R"({"recipient":"a@a.test"})", forced(Norvander::JSON::Value("550 no")), nullptr,
              "failure: refused (5.7.1) 550 no [process]", "forcedErrors hits"},
        Route{"AForcedErrorWithABooleanCodeFails", [](Settings &s) { s.error(1, 7, "", "refused"); },
              R"({"recipient":"a@a.test"})", forced(Norvander::JSON::Value(true)), nullptr,
              "failure: refused (5.7.1) true [process]", "forcedErrors hits"},
        Route{"AForcedErrorOfATagLeavesOtherMessagesAlone", [](Settings &s) { s.error(1, 7, "x", "refused"); },
              R"({"recipient":"a@a.test","tags":["y"]})", idle, nullptr, "reuse 1", ""}),
    [](const testing::TestParamInfo<Route> &info) { return std::string(info.param.name); });

} // namespace
