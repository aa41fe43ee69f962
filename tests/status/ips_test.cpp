// The remote IPs against the destination-domain name servers: the reverse name before and after its lookup (also
// read on another thread while the answer lands), the bounded cleanup, and the counters of an address nobody
// sends to.
#include "dns/resolver/ip.h"
#include "fixtures/domaindnsservers.h"
#include "rabbitmq/hub.h"
#include "status/clock.h"
#include "status/counters/counteddns.h"
#include "status/domains/ip.h"
#include "status/domains/ips.h"
#include "status/doubles/journal.h"
#include "status/recorder.h"
#include "status/root/root.h"
#include "status/settings.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Tests::Settings;

Norvander::Dns::IpAddress address(const char *text)
{
    return Norvander::Dns::IpAddress(text);
}

class IpsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Fixtures::DomainDnsServers::ensure();
        Doubles::journal().clear();
        settings = std::make_unique<Settings>(
            std::vector<std::string>{std::string("--dns-nameserver=") + Fixtures::DomainDnsServers::unbound,
                                     "--dns-timeout=0.3", "--dns-attempts=1", "--dns-interval=0.3"});
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, *settings->config);
        root = std::make_unique<Status::Root>(&loop, hub.get(), nullptr, *settings->config, settings->snapshot(),
                                              nullptr, nullptr);
        Tests::unmachined(*root, loop);
    }

    void TearDown() override
    {
        root.reset();
        hub.reset();
    }

    /// Runs the loop until no lookup is in flight, at most five seconds.
    void settle()
    {
        double deadline = ev_time() + 5;
        while (root->dns()->active() > 0 && ev_time() < deadline)
            ev_run(loop.loop(), EVRUN_ONCE);
        ASSERT_EQ(root->dns()->active(), 0u);
    }

    static std::string reverse(const Status::Ip *ip) { return ip->reverse()->ascii(); }

    Tests::Clock loop{double(Settings::now)};
    std::unique_ptr<Settings> settings;
    RabbitMQTest::Application application;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    std::unique_ptr<Status::Root> root;
};

TEST_F(IpsTest, TheReverseNameAndAPendingLookupInTheCleanup)
{
    Status::Ips &ips = root->ips();
    Status::Ip *named = ips.get(address("192.0.2.1"));
    Status::Ip *unnamed = ips.get(address("192.0.2.2"));
    EXPECT_EQ(ips.get(address("192.0.2.1")), named);
    EXPECT_EQ(root->dns()->active(), 2u);
    EXPECT_EQ(reverse(named), "[192.0.2.1]");
    // nothing refers to them, but their lookups keep them
    EXPECT_EQ(ips.cleanup(10), 0u);
    EXPECT_EQ(ips.size(), 2u);
    settle();
    EXPECT_EQ(reverse(named), "mx1.dom.test");
    EXPECT_EQ(reverse(unnamed), "[192.0.2.2]") << "a failed lookup keeps the bracketed address";
    EXPECT_EQ(ips.cleanup(10), 2u);
    EXPECT_EQ(ips.size(), 0u);
}

TEST_F(IpsTest, TheCleanupIsBoundedAndWraps)
{
    Status::Ips &ips = root->ips();
    std::vector<Status::Ip *> made;
    for (const char *text : {"192.0.2.5", "192.0.2.6", "192.0.2.7", "192.0.2.8"})
        made.push_back(ips.get(address(text)));
    settle();
    // .6 stays: a pool x IP object uses it (the list is only counted here)
    Status::PoolIp *user = reinterpret_cast<Status::PoolIp *>(&made);
    made[1]->poolips().push_back(user);

    EXPECT_EQ(ips.cleanup(0), 0u);
    EXPECT_EQ(ips.size(), 4u);
    EXPECT_EQ(ips.cleanup(1), 1u) << ".5 goes";
    EXPECT_EQ(ips.cleanup(2), 1u) << ".6 stays, .7 goes";
    // the position is at .8; the maximum above the size examines .8 and, wrapped, .6 once
    EXPECT_EQ(ips.cleanup(50), 1u);
    EXPECT_EQ(ips.size(), 1u);
    made[1]->poolips().clear();
    EXPECT_EQ(ips.cleanup(1), 1u);
    EXPECT_EQ(ips.size(), 0u);
}

TEST_F(IpsTest, AWorkerReadsTheNameWhileTheAnswerLands)
{
    Status::Ip *ip = root->ips().get(address("192.0.2.1"));
    std::atomic<bool> stop{false};
    std::atomic<unsigned long> reads{0};
    std::set<std::string> seen;
    std::thread worker(
        [&]
        {
            while (!stop.load())
            {
                // what a connection does as it is set up: take the name and keep its own copy
                std::shared_ptr<const Norvander::Dns::Hostname> name = ip->reverse();
                seen.insert(name->ascii());
                reads.fetch_add(1);
            }
        });
    while (reads.load() == 0)
        std::this_thread::yield();
    settle();
    unsigned long before = reads.load();
    while (reads.load() < before + 2)
        std::this_thread::yield();
    stop.store(true);
    worker.join();
    EXPECT_EQ(seen.count("mx1.dom.test"), 1u);
    for (const std::string &name : seen)
        EXPECT_TRUE(name == "[192.0.2.1]" || name == "mx1.dom.test") << name;
}

TEST_F(IpsTest, CountersOfAnAddressWithoutSenders)
{
    Status::Ip *ip = root->ips().get(address("192.0.2.1"));
    Tests::Recorder recorder;
    ip->onOutdated(&recorder, Settings::now - 1, false);
    ip->onOutdated(&recorder, Tests::tag("a"), Settings::now - 1, false);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{
                                   R"({"event":"counters","to":"192.0.2.1","ip":"192.0.2.1"})",
                                   R"({"event":"counters","to":"192.0.2.1","ip":"192.0.2.1","tag":"a"})",
                               }));
    settle();
}

} // namespace
