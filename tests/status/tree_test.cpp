// A small real delivery tree: sending MTAs 127.0.91.1 and .2 in the default pool and .3 and .4 in pool "west"; the
// domain groups of one.test (127.0.90.1 and .2), two.test (127.0.90.3 and .4) and slow.test (127.0.90.4) from the
// settings' DNS overrides; smtp-sink on 127.0.90.1-4 as their mail servers (the one on .4 answers DATA after a
// second); SMTP workers with real connections; parking on the private broker. Messages go in through the root's
// door, and what the sinks received shows which source and which server the routing decision chose.
#include "config/localips.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "email/handler.h"
#include "email/message.h"
#include "fixtures/smtpsinks.h"
#include "fixtures/systemfiles.h"
#include "foundation/event/loop.h"
#include "log/files.h"
#include "rabbitmq/check.h"
#include "rabbitmq/connection.h"
#include "rabbitmq/flushoperation.h"
#include "rabbitmq/hub.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/publishers.h"
#include "rabbitmq/run.h"
#include "rabbitmq/temporary.h"
#include "rabbitmq/tempqueue.h"
#include "rabbitmq/topology/broker.h"
#include "smtp/factory.h"
#include "smtp/pool.h"
#include "status/base/tags.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domains.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtaip.h"
#include "status/mtas/mtas.h"
#include "status/pipes/pipes.h"
#include "status/pools/pool.h"
#include "status/pools/pools.h"
#include "status/queues/fracturedqueue.h"
#include "status/queues/queue.h"
#include "status/quiet.h"
#include "status/root/root.h"
#include "status/settings.h"
#include "threads/connections.h"
#include "threads/context.h"
#include "threads/pool.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace
{

using Norvander::Dns::Hostname;
using Norvander::Dns::IpAddress;
using Tests::Settings;

const char *const sources[] = {"127.0.91.1", "127.0.91.2", "127.0.91.3", "127.0.91.4"};
const char *const servers[] = {"127.0.90.1", "127.0.90.2", "127.0.90.3", "127.0.90.4"};

// The workers' resolvers read the system's setup: theirs names a server where nothing listens.
class SystemFiles : public ::testing::Environment
{
public:
    void SetUp() override { Fixtures::SystemFiles::install("nameserver 127.0.91.251\n", "127.0.0.1 localhost\n"); }
};
const auto *const systemFiles = ::testing::AddGlobalTestEnvironment(new SystemFiles);

std::vector<Fixtures::SmtpSinks *> startSinks()
{
    std::vector<Fixtures::SmtpSinks *> sinks;
    for (const char *server : servers)
    {
        std::vector<std::string> options;
        if (std::string(server) == "127.0.90.4") options = {"-w", "1"};
        sinks.push_back(static_cast<Fixtures::SmtpSinks *>(
            ::testing::AddGlobalTestEnvironment(new Fixtures::SmtpSinks(server, {{25, options}}))));
    }
    return sinks;
}
const std::vector<Fixtures::SmtpSinks *> sinks = startSinks();

/// The worker pool as the hub reaches it, which is made before the pool: the pool needs the root, the root the hub.
class Workers : public Threads::Pool
{
public:
    Threads::Context *get() override { return pool->get(); }
    Smtp::Pool *pool = nullptr;
};

/// The application's intake: what the hub's consumers take from the outbox goes in through the root's door.
class Intake : public RabbitMQ::ExtendedHandler
{
public:
    void onReceived(RabbitMQ::Connection *, const std::shared_ptr<Email::Message> &message) override
    {
        if (root == nullptr || !root->add(message)) message->republish();
    }
    void onError(RabbitMQ::Connection *, const char *message) override { errors.emplace_back(message); }
    void onClosed(RabbitMQ::Connection *) override { ++closed; }

    Status::Root *root = nullptr;
    std::vector<std::string> errors;
    int closed = 0;
};

/// The outbox consumer of the test's messages: their jobs go to the workers, their outcomes are kept by recipient.
/// Outcomes arrive on the workers' threads.
class Outbox : public Email::Handler
{
public:
    explicit Outbox(Workers *workers) : _workers(workers) {}
    void ack(unsigned long) override {}
    void reject(unsigned long) override {}
    bool outbox() const override { return true; }
    void onJob(Threads::Worker *job) override { _workers->get()->transfer(job); }
    void toOutbox(const std::shared_ptr<Email::Message> &message, bool, long) override { keep("outbox", message); }
    void toDeliveryStatusNotifications(const char *, const Norvander::JSON::Value &) override {}
    void toFailures(const std::shared_ptr<Email::Message> &message) override { keep("failure", message); }
    void toSuccess(const std::shared_ptr<Email::Message> &message) override { keep("success", message); }

    /// Recipient to "success", "failure: <description>" or "outbox: <description>".
    std::map<std::string, std::string> outcomes() const
    {
        std::lock_guard lock(_mutex);
        return _outcomes;
    }

private:
    void keep(const char *where, const std::shared_ptr<Email::Message> &message)
    {
        std::string text = where;
        Norvander::JSON::Value results = message->record.value()["results"];
        if (std::string(where) != "success" && results.type() == fjson_type_array && results.size() > 0)
        {
            const char *description = results.get(static_cast<int>(results.size() - 1))["description"].c_str();
            text += std::string(": ") + (description != nullptr ? description : "");
        }
        std::lock_guard lock(_mutex);
        _outcomes[message->record.value()["recipient"].c_str()] = text;
    }

    Workers *_workers;
    mutable std::mutex _mutex;
    std::map<std::string, std::string> _outcomes;
};

class TreeTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        settings = std::make_unique<Settings>(std::vector<std::string>{
            "--rabbitmq-address=" + RabbitMQTest::node().url(false), "--dns-nameserver=127.0.91.251",
            "--dns-timeout=0.05", "--smtp-port=", "--smtp-threads=2"});
        for (const char *source : sources)
            settings->name(source, "mta.tree.test");
        const auto &config = *settings->config;
        RabbitMQ::Check check(config.rabbit().addresses(), true);
        ASSERT_TRUE(check.run(RabbitMQ::Initialize(config.rabbit(), config.delayed(), config.temporary())));
        Smtp::ClientFactory::install();
    }
    static void TearDownTestSuite() { settings.reset(); }

    void SetUp() override
    {
        RabbitMQ::TempQueue::interval = 10.0;
        RabbitMQ::FlushOperation::interval = 0.2;
        for (const char *table : {"paused", "pools", "pool_ips", "dns", "capacity", "capacity_rules"})
            settings->exec(std::string("delete from ") + table);
        settings->exec("insert into pools (id, name, description) values (1, 'west', '')");
        settings->exec("insert into pool_ips (pool_id, localip) values (1, '127.0.91.3'), (1, '127.0.91.4')");
        settings->exec("insert into dns (id, hostname, ip) values (1, 'one.test', '127.0.90.1'), "
                       "(2, 'one.test', '127.0.90.2'), (3, 'two.test', '127.0.90.3'), (4, 'two.test', '127.0.90.4'), "
                       "(5, 'slow.test', '127.0.90.4')");
        // No queue maximum, so that nothing parks for want of outflow; one connection per sending MTA towards a
        // group, which takes one message at a time: a message rate (at most one a millisecond) keeps a connection
        // from taking a run of every message queued when it opens, which would leave the other one idle.
        settings->capacity(1, 0,
                           {{"maxqueue", "0"},
                            {"domain_maxconnections", "1"},
                            {"connection_minmessages", "1"},
                            {"domain_maxmessages", "60000"}});
        settings->exec("insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values "
                       "(1, -1, '', 'one.test', 1), (2, -1, '', 'two.test', 1), (3, -1, '', 'slow.test', 1)");
        for (const auto *sink : sinks)
            for (const auto &entry : std::filesystem::directory_iterator(sink->dumpDirectory(25)))
                std::filesystem::remove(entry.path());
    }

    void TearDown() override
    {
        if (root != nullptr)
        {
            // the connections end as at shutdown: each worker closes its session, then the pipe goes
            for (const char *source : sources)
                if (Status::Mta *mta = root->mtas().get(IpAddress(source)))
                    for (auto &[ip, mtaip] : mta->ips().map())
                        mtaip.pipes().closeall();
            EXPECT_TRUE(until([this] { return connections->outgoing() == 0; })) << "every connection ended";
        }
        if (pool != nullptr) pool->stop();
        pool.reset();
        intake.root = nullptr;
        root.reset();
        if (hub != nullptr)
        {
            // the consumers end once every message they handed out has gone
            hub->stop();
            EXPECT_TRUE(until([this] { return intake.closed == 1; })) << "the hub ended";
            EXPECT_EQ(intake.errors, std::vector<std::string>());
        }
        hub.reset();
        connections.reset();
    }

    static Norvander::Event::MainLoop *loop() { return Norvander::Event::MainLoop::instance(); }

    /// The root over the rows as they are now, its four sending MTAs and the worker pool.
    void build()
    {
        const auto &config = *settings->config;
        ASSERT_EQ(RabbitMQTest::node().ctl("purge_queue outbox"), 0);
        hub = std::make_unique<RabbitMQ::Connection>(loop(), &intake, files, &workers, nullptr, config);
        connections = std::make_unique<Smtp::Connections>(loop(), config.smtp(), &quiet);
        root = std::make_unique<Status::Root>(loop(), hub.get(), connections.get(), config, settings->snapshot(),
                                              nullptr, nullptr);
        Tests::unmachined(*root, *loop());
        LocalIps ips = Tests::none();
        for (const char *source : sources)
            ips.insert(IpAddress(source));
        root->mtas().refresh(ips);
        ASSERT_TRUE(until([this] { return root->dns()->active() == 0; }));
        for (const char *source : sources)
            ASSERT_NE(root->mtas().get(IpAddress(source)), nullptr) << source;
        pool = std::make_unique<Smtp::Pool>(loop(), connections.get(), nullptr, nullptr, hub.get(), config,
                                            settings->snapshot(), *root);
        workers.pool = pool.get();
        intake.root = root.get();
        hub->resume();
    }

    /// A message from the outbox, with its body in the record.
    void send(const std::string &recipient, const std::string &members = "")
    {
        std::string record = R"({"envelope":"s@sender.test","recipient":")" + recipient +
                             R"(","extracted":{},"mime":"From: s@sender.test\r\nTo: )" + recipient +
                             R"(\r\nSubject: tree\r\n\r\nbody\r\n")" + members + "}";
        auto message =
            std::make_shared<Email::Message>(&outbox, settings->config->rabbit(), settings->config->email(),
                                             loop()->now(), Norvander::JSON::parse(record.c_str()), ++serial, 0);
        ASSERT_TRUE(root->add(message));
    }

    /// Recipient to "source>server" of every transaction the sinks completed.
    static std::map<std::string, std::string> received()
    {
        std::map<std::string, std::string> result;
        for (size_t index = 0; index < sinks.size(); ++index)
            for (const auto &entry : std::filesystem::directory_iterator(sinks[index]->dumpDirectory(25)))
            {
                std::ifstream file(entry.path());
                std::string line, client, recipient;
                while (std::getline(file, line) && (client.empty() || recipient.empty()))
                {
                    if (line.rfind("X-Client-Addr: ", 0) == 0) client = line.substr(15);
                    if (line.rfind("X-Rcpt-Args: <", 0) == 0) recipient = line.substr(14, line.find('>') - 14);
                }
                result[recipient] = client + ">" + servers[index];
            }
        return result;
    }

    /// Bounded: false after 20 seconds.
    bool until(const std::function<bool()> &done) { return RabbitMQTest::runUntil(loop()->loop(), done, 20); }

    bool outcomes(size_t count)
    {
        return until([this, count] { return outbox.outcomes().size() >= count; });
    }

    Status::DomainGroup *group(const char *domain) { return root->domains().get(Hostname(domain), false).group(); }
    Status::Pool *west() { return root->pool("west"); }

    static inline std::unique_ptr<Settings> settings;
    Intake intake;
    Workers workers;
    Outbox outbox{&workers};
    Tests::QuietConnections quiet;
    Log::Files files;
    std::unique_ptr<RabbitMQ::Connection> hub;
    std::unique_ptr<Smtp::Connections> connections;
    std::unique_ptr<Status::Root> root;
    std::unique_ptr<Smtp::Pool> pool;
    unsigned long serial = 0;
};

/// One of the allowed routes.
testing::AssertionResult oneOf(const std::string &route, const std::set<std::string> &allowed)
{
    if (allowed.count(route) > 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << route << " is no allowed route";
}

TEST_F(TreeTest, MessagesTakeTheirPoolsSourcesAndServers)
{
    build();
    send("a@one.test");
    send("b@two.test", R"(,"pool":"west")");
    send("c@one.test", R"(,"ips":["127.0.91.9","127.0.91.1"])");
    // greylisted before: the same pair again
    send("d@two.test", R"(,"pool":"west","nextattempt":{"from":"127.0.91.4","to":"127.0.90.3"})");
    send("e@two.test");
    send("f@one.test", R"(,"pool":"east")");
    send("g@one.test", R"(,"ips":["127.0.91.9"])");
    ASSERT_TRUE(outcomes(7)) << outbox.outcomes().size();
    ASSERT_TRUE(until([] { return received().size() == 5; })) << received().size();

    auto outcomes = outbox.outcomes();
    for (const char *delivered : {"a@one.test", "b@two.test", "c@one.test", "d@two.test", "e@two.test"})
        EXPECT_EQ(outcomes[delivered], "success") << delivered;
    EXPECT_EQ(outcomes["f@one.test"], "failure: No matching pool available");
    EXPECT_EQ(outcomes["g@one.test"], "failure: No matching source IP address available");

    auto routes = received();
    const std::set<std::string> defaultToOne = {"127.0.91.1>127.0.90.1", "127.0.91.1>127.0.90.2",
                                                "127.0.91.2>127.0.90.1", "127.0.91.2>127.0.90.2"};
    EXPECT_TRUE(oneOf(routes["a@one.test"], defaultToOne));
    EXPECT_TRUE(oneOf(routes["b@two.test"], {"127.0.91.3>127.0.90.3", "127.0.91.3>127.0.90.4", "127.0.91.4>127.0.90.3",
                                             "127.0.91.4>127.0.90.4"}));
    EXPECT_TRUE(oneOf(routes["c@one.test"], {"127.0.91.1>127.0.90.1", "127.0.91.1>127.0.90.2"}));
    EXPECT_EQ(routes["d@two.test"], "127.0.91.4>127.0.90.3");
    EXPECT_TRUE(oneOf(routes["e@two.test"], {"127.0.91.1>127.0.90.3", "127.0.91.1>127.0.90.4", "127.0.91.2>127.0.90.3",
                                             "127.0.91.2>127.0.90.4"}));
}

TEST_F(TreeTest, APausedPoolParksOnTheBrokerUntilItResumes)
{
    settings->pause(1, 7, "", "1");
    settings->pause(2, 7, "", "127.0.91.2");
    build();
    send("a@two.test", R"(,"pool":"west")");
    send("b@one.test");
    ASSERT_TRUE(outcomes(1));
    ASSERT_TRUE(until([this] { return west()->parking(Status::Tags())->size() == 1; }));
    EXPECT_EQ(outbox.outcomes(), (std::map<std::string, std::string>{{"b@one.test", "success"}}));
    // the paused MTA of the default pool gives way to the other one
    EXPECT_TRUE(oneOf(received()["b@one.test"], {"127.0.91.1>127.0.90.1", "127.0.91.1>127.0.90.2"}));
    EXPECT_EQ(received().count("a@two.test"), 0u);

    // the pause ends: the broker hands the message back to the root, and it goes out through the pool
    settings->exec("delete from paused where id = 1");
    root->pools().refresh(*settings->pauses());
    EXPECT_EQ(west()->parking(Status::Tags()), nullptr);
    ASSERT_TRUE(until([] { return received().count("a@two.test") == 1; }));
    EXPECT_TRUE(oneOf(received()["a@two.test"], {"127.0.91.3>127.0.90.3", "127.0.91.3>127.0.90.4",
                                                 "127.0.91.4>127.0.90.3", "127.0.91.4>127.0.90.4"}));
}

TEST_F(TreeTest, MessagesOfTheSameSourcesShareASubQueueThatAFreedConnectionReads)
{
    build();
    // three messages for two connections, one per MTA: the third waits for the first connection that is free
    send("a@slow.test", R"(,"ips":["127.0.91.1","127.0.91.3"])");
    send("b@slow.test", R"(,"ips":["127.0.91.3","127.0.91.1"])");
    send("c@slow.test", R"(,"ips":["127.0.91.1","127.0.91.3"])");
    Status::FracturedQueue &queue = group("slow.test")->queue();
    ASSERT_EQ(queue.subqueues().size(), 1u) << "one set, in either order";
    const Status::Queue &shared = *queue.subqueues().begin()->second;
    EXPECT_EQ(queue.indexed(IpAddress("127.0.91.1")),
              std::vector<Status::Queue *>{queue.subqueues().begin()->second.get()});
    EXPECT_EQ(queue.indexed(IpAddress("127.0.91.3")), queue.indexed(IpAddress("127.0.91.1")));
    EXPECT_TRUE(queue.indexed(IpAddress("127.0.91.2")).empty());
    ASSERT_TRUE(until([&shared] { return shared.messages().size() == 1; })) << "the third waits";

    ASSERT_TRUE(outcomes(3));
    ASSERT_TRUE(until([] { return received().size() == 3; }));
    std::multiset<std::string> routes;
    for (const auto &[recipient, route] : received())
        routes.insert(route);
    EXPECT_EQ(routes.count("127.0.91.1>127.0.90.4") + routes.count("127.0.91.3>127.0.90.4"), 3u);
    EXPECT_GE(routes.count("127.0.91.1>127.0.90.4"), 1u);
    EXPECT_GE(routes.count("127.0.91.3>127.0.90.4"), 1u);
    EXPECT_TRUE(shared.messages().empty());
    size_t open = 0;
    for (const char *source : {"127.0.91.1", "127.0.91.3"})
        for (auto &[ip, mtaip] : root->mtas().get(IpAddress(source))->ips().map())
            open += mtaip.pipes().connections();
    EXPECT_EQ(open, 2u) << "the third message went over a connection that was free again";
}

} // namespace
