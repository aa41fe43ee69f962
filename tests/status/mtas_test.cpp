// The sending MTAs and the IP pools of the delivery state over a small settings database, with their reverse lookups
// against a scripted name server of their own on 127.0.56.3 (198.51.100.N answers by N: 0-49 a name, 50-99 SERVFAIL,
// 100-149 NXDOMAIN, 200-249 a name after a delay) and the monitors of the root.
#include "config/localips.h"
#include "database/saver.h"
#include "dns/hostname.h"
#include "email/message.h"
#include "fixtures/pythonserver.h"
#include "global/warnings.h"
#include "local/externalmta.h"
#include "local/names.h"
#include "local/pools.h"
#include "rabbitmq/hub.h"
#include "sql/rows.h"
#include "status/base/deliverable.h"
#include "status/base/message.h"
#include "status/clock.h"
#include "status/doubles/journal.h"
#include "status/json.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtas.h"
#include "status/outcomes.h"
#include "status/pools/pool.h"
#include "status/pools/pools.h"
#include "status/root/root.h"
#include "status/settings.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Norvander::Dns::IpAddress;
using Strings = std::vector<std::string>;
using Tests::Settings;

/// The scripted name server of these tests, started on the first call and stopped by pid after the last test.
class ReverseServer : public testing::Environment
{
public:
    static constexpr const char *address = "127.0.56.3";

    static void ensure()
    {
        if (registered->_pid > 0) return;
        registered->_pid = Fixtures::startPython(KESTROM_SOURCE_DIR "/tests/fixtures/dnsscripted.py",
                                                 {std::to_string(getpid()), address},
                                                 "the scripted name server did not start on 127.0.56.3");
    }

    void TearDown() override { Fixtures::stopPython(_pid); }

    static ReverseServer *registered;

private:
    pid_t _pid = -1;
};

// Registered before main; gtest owns it.
ReverseServer *ReverseServer::registered =
    static_cast<ReverseServer *>(testing::AddGlobalTestEnvironment(new ReverseServer));

/// How often the set told that it changed.
class Changes : public Status::Mtas::Handler
{
public:
    void onChanged(const Status::Mtas *) override { ++count; }
    int count = 0;
};

/// A console monitor of the root that keeps the JSON of every event except the catch-up's.
class Follower : public Status::Monitor
{
public:
    explicit Follower(Status::Root *root) : _root(root)
    {
        root->monitors(1);
        root->subscribe(this);
    }
    ~Follower() override
    {
        if (_root != nullptr) _root->unsubscribe(this);
    }
    void notify(const Events::Message &message) const override { events.push_back(Tests::compact(message.json())); }
    long position() const override { return 0; }
    void subscribe(Status::Watchable *, bool) override {}
    void subscribe(Status::Watchable *, const Status::Tag &, bool) override {}
    void gone(Status::Watchable *) override { _root = nullptr; }

    /// The events so far, which are forgotten.
    Strings take()
    {
        Strings taken;
        taken.swap(events);
        return taken;
    }

    mutable Strings events;

private:
    Status::Root *_root;
};

class MtasTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ReverseServer::ensure();
        Doubles::journal().clear();
        settings = std::make_unique<Settings>(
            Strings{std::string("--dns-nameserver=") + ReverseServer::address, "--dns-timeout=2"});
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, *settings->config);
    }

    void TearDown() override
    {
        follower.reset();
        settle();
        root.reset();
        hub.reset();
    }

    /// The root over the rows as they are now, without the machine's own addresses.
    void build()
    {
        root = std::make_unique<Status::Root>(&loop, hub.get(), nullptr, *settings->config, settings->snapshot(),
                                              nullptr, &changes);
        Tests::unmachined(*root, loop);
        changes.count = 0;
        follower = std::make_unique<Follower>(root.get());
        follower->take();
        Doubles::journal().clear();
    }

    /// Runs the loop until the condition holds, at most five seconds.
    void until(const std::function<bool()> &condition)
    {
        double deadline = ev_time() + 5;
        while (!condition() && ev_time() < deadline)
            ev_run(loop.loop(), EVRUN_ONCE);
        ASSERT_TRUE(condition());
    }

    void settle()
    {
        if (root != nullptr) until([&] { return root->dns()->active() == 0; });
    }

    static LocalIps ips(std::initializer_list<const char *> addresses)
    {
        LocalIps result = Tests::none();
        for (const char *address : addresses)
            result.insert(IpAddress(address));
        return result;
    }

    Status::Mta *mta(const char *address) { return root->mtas().get(IpAddress(address)); }

    /// The host name of the facts the workers read.
    std::string indexed(const char *address)
    {
        auto facts = root->info(IpAddress(address));
        return facts == nullptr ? "-" : facts->hostname().utf8();
    }

    /// The addresses of the pool's available MTAs.
    static Strings members(const Status::Pool *pool)
    {
        Strings result;
        pool->mtas([&](const Status::Mta &mta) { result.emplace_back(DNS::Printable(mta.address())); });
        return result;
    }

    void pool(int id, const std::string &name, std::initializer_list<const char *> addresses)
    {
        settings->exec("insert into pools (id, name, description) values (" + std::to_string(id) + ", '" + name +
                       "', '')");
        for (const char *address : addresses)
            settings->exec("insert into pool_ips (pool_id, localip) values (" + std::to_string(id) + ", '" + address +
                           "')");
    }

    /// 192.0.2.7 in pool "one", 192.0.2.8 in the default pool, both named.
    void sevenInOneEightInDefault()
    {
        pool(1, "one", {"192.0.2.7"});
        settings->name("192.0.2.7", "seven.test");
        settings->name("192.0.2.8", "eight.test");
        build();
        root->mtas().refresh(ips({"192.0.2.7", "192.0.2.8"}));
    }

    Tests::Clock loop{double(Settings::now)};
    std::unique_ptr<Settings> settings;
    RabbitMQTest::Application application;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    Changes changes;
    std::unique_ptr<Status::Root> root;
    std::unique_ptr<Follower> follower;
};

TEST_F(MtasTest, ANamedAddressIsThereAtOnceTheOthersWhenTheirLookupAnswers)
{
    settings->name("198.51.100.7", "named.test");
    settings->name("198.51.100.8", "[198.51.100.8]");
    build();

    Status::Mtas empty(root.get(), Tests::none(), *settings->externalmtas(), &changes);
    EXPECT_EQ(empty.pending(), 0u);
    EXPECT_EQ(empty.get(), nullptr);

    Status::Mtas mtas(root.get(), ips({"198.51.100.7", "198.51.100.8", "198.51.100.1", "198.51.100.2"}),
                      *settings->externalmtas(), &changes);
    EXPECT_EQ(mtas.pending(), 2u);
    EXPECT_EQ(mtas.size(), 2u) << "the named addresses";
    ASSERT_NE(mtas.get(IpAddress("198.51.100.7")), nullptr);
    EXPECT_STREQ(mtas.get(IpAddress("198.51.100.7"))->info()->hostname().utf8(), "named.test");
    EXPECT_TRUE(mtas.get(IpAddress("198.51.100.7"))->info()->fixed());
    EXPECT_STREQ(mtas.get(IpAddress("198.51.100.8"))->info()->hostname().utf8(), "[198.51.100.8]")
        << "a name that is an address literal";
    EXPECT_EQ(mtas.get(IpAddress("198.51.100.1")), nullptr) << "no MTA while its lookup runs";
    EXPECT_EQ(changes.count, 0) << "the handler is not told while the set is built";

    until([&] { return mtas.pending() == 0; });
    EXPECT_EQ(changes.count, 1) << "once, when the last lookup answered";
    ASSERT_NE(mtas.get(IpAddress("198.51.100.2")), nullptr);
    EXPECT_STREQ(mtas.get(IpAddress("198.51.100.2"))->info()->hostname().utf8(), "mta-2.test");
    EXPECT_FALSE(mtas.get(IpAddress("198.51.100.2"))->info()->fixed());
    EXPECT_EQ(mtas.info(IpAddress("198.51.100.1"))->hostname().ascii(), std::string("mta-1.test"));
    EXPECT_EQ(mtas.get(), mtas.get(IpAddress("198.51.100.1"))) << "the first in address order";
}

// The first lookup of an MTA comes within the hour, or after a minute when it was made in a temporary failure; an
// answer sets the next one an hour later, a failure a minute later, with its warning and its "issue" event.
TEST_F(MtasTest, LookupTimersWarningsAndEvents)
{
    for (const char *address : {"198.51.100.1", "198.51.100.60", "198.51.100.100"})
        settings->name(address, "fixed.test");
    build();
    GlobalTest::Warnings warnings;
    root->mtas().refresh(ips({"198.51.100.1", "198.51.100.60", "198.51.100.100"}));
    for (const char *address : {"198.51.100.1", "198.51.100.60", "198.51.100.100"})
    {
        ASSERT_NE(mta(address), nullptr);
        EXPECT_GE(mta(address)->relookup(), 0.0);
        EXPECT_LT(mta(address)->relookup(), 3600.0);
    }

    // Made in a temporary failure, as a lookup that failed so would have made it.
    auto failed = std::make_shared<Status::MtaInfo>(IpAddress("192.0.2.50"), Norvander::Dns::Error(2));
    Status::Mta temporary(root.get(), IpAddress("192.0.2.50"), failed, nullptr);
    EXPECT_NEAR(temporary.relookup(), 60.0, 1.0);
    EXPECT_EQ(warnings.lines(),
              (Strings{"Temporary failure to find hostname for MTA with IP 192.0.2.50, retrying later"}));

    // The names go: each MTA looks its address up at once.
    settings->exec("delete from mtanames");
    root->mtas().refresh(*settings->names());
    EXPECT_EQ(root->dns()->active(), 3u);
    settle();
    EXPECT_STREQ(mta("198.51.100.1")->info()->hostname().utf8(), "mta-1.test");
    EXPECT_EQ(indexed("198.51.100.1"), "mta-1.test") << "the workers read the new facts";
    EXPECT_NEAR(mta("198.51.100.1")->relookup(), 3600.0, 1.0);
    EXPECT_STREQ(mta("198.51.100.60")->info()->hostname().utf8(), "fixed.test")
        << "a temporary failure keeps the name known so far";
    EXPECT_NEAR(mta("198.51.100.60")->relookup(), 60.0, 1.0);
    EXPECT_STREQ(mta("198.51.100.100")->info()->hostname().utf8(), "[198.51.100.100]");
    EXPECT_EQ(int(mta("198.51.100.100")->info()->state()), 4);
    EXPECT_NEAR(mta("198.51.100.100")->relookup(), 60.0, 1.0);

    auto lines = warnings.lines();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (Strings{"Failure to find hostname for MTA with IP 198.51.100.100, retrying later",
                              "Failure to find hostname for MTA with IP 198.51.100.60, retrying later",
                              "Temporary failure to find hostname for MTA with IP 192.0.2.50, retrying later"}));
    auto events = follower->take();
    // the root's own report of each second is not about the MTAs
    std::erase_if(events,
                  [](const std::string &event)
                  {
                      return event.rfind(R"({"event":"counters")", 0) == 0 ||
                             event.rfind(R"({"event":"dns")", 0) == 0 || event.rfind(R"({"event":"runtime")", 0) == 0;
                  });
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events,
              (Strings{R"({"event":"issue","from":"198.51.100.100","mta":"198.51.100.100","type":"reverse-lookup"})",
                       R"({"event":"issue","from":"198.51.100.60","mta":"198.51.100.60","type":"reverse-lookup"})",
                       R"({"event":"mta","from":"198.51.100.1","mta":"198.51.100.1","name":"mta-1.test",)"
                       R"("pool_id":0,"state":"ok"})",
                       R"({"event":"mta","from":"198.51.100.100","mta":"198.51.100.100","name":"[198.51.100.100]",)"
                       R"("pool_id":0,"state":"nxdomain"})"}));

    // A name again: fixed facts at once, without a lookup.
    settings->name("198.51.100.100", "again.test");
    root->mtas().refresh(*settings->names());
    EXPECT_STREQ(mta("198.51.100.100")->info()->hostname().utf8(), "again.test");
    EXPECT_TRUE(mta("198.51.100.100")->info()->fixed());
    EXPECT_EQ(follower->take().size(), 1u) << "the \"mta\" event of the new name";
    EXPECT_EQ(root->dns()->active(), 1u) << "198.51.100.60 still shows the name removed before and tries again";
}

TEST_F(MtasTest, InstallingFacts)
{
    build();
    const IpAddress address("192.0.2.7");
    auto named = [&](const char *name)
    { return std::make_shared<Status::MtaInfo>(address, Norvander::Dns::Hostname(name), false); };
    auto failed = [&](int code) { return std::make_shared<Status::MtaInfo>(address, Norvander::Dns::Error(code)); };
    struct Row
    {
        const char *shows;
        std::shared_ptr<Status::MtaInfo> current, next;
        const char *name;
        int state;
        bool event;
    } rows[] = {
        {"a temporary failure keeps the name", named("a.test"), failed(2), "a.test", 0, false},
        {"and the last definitive failure", failed(4), failed(1), "[192.0.2.7]", 4, false},
        {"a definitive failure replaces the name", named("a.test"), failed(5), "[192.0.2.7]", 5, true},
        {"a name after a temporary failure", failed(3), named("b.test"), "b.test", 0, true},
        {"temporary failures replace each other", failed(1), failed(3), "[192.0.2.7]", 3, false},
        {"the name in other letters is no change", named("a.test"), named("A.Test"), "A.Test", 0, false},
        {"a new name", named("a.test"), named("b.test"), "b.test", 0, true},
    };
    for (const auto &row : rows)
    {
        Status::Mta mta(root.get(), address, row.current, nullptr);
        follower->take();
        mta.install(row.next);
        EXPECT_STREQ(mta.info()->hostname().utf8(), row.name) << row.shows;
        EXPECT_EQ(int(mta.info()->state()), row.state) << row.shows;
        auto events = follower->take();
        ASSERT_EQ(events.size(), row.event ? 1u : 0u) << row.shows;
        if (row.event)
        {
            EXPECT_EQ(events.front().rfind(R"({"event":"mta","from":"192.0.2.7")", 0), 0u) << events[0];
        }
    }
}

// An MTA whose address goes stays, unavailable, until the cleaner finds it unused; when the address comes back
// first, the same MTA joins the pool that its address selects then. Pools move their MTAs after a refresh.
TEST_F(MtasTest, AvailabilityAndPoolMoves)
{
    sevenInOneEightInDefault();
    auto &pools = root->pools();
    EXPECT_EQ(changes.count, 1) << "named MTAs join at once";
    EXPECT_EQ(members(pools.get("one")), (Strings{"192.0.2.7"}));
    EXPECT_EQ(members(pools.get()), (Strings{"192.0.2.8"}));
    Status::Mta *eight = mta("192.0.2.8");

    root->mtas().refresh(ips({"192.0.2.7"}));
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(mta("192.0.2.8"), nullptr);
    EXPECT_EQ(indexed("192.0.2.8"), "-");
    EXPECT_EQ(root->mtas().size(), 2u) << "kept while unavailable";
    EXPECT_TRUE(members(pools.get()).empty());

    // The address moves to pool one meanwhile; the MTA learns it when it comes back.
    settings->exec("insert into pool_ips (pool_id, localip) values (1, '192.0.2.8')");
    pools.refresh(Local::Pools(*settings->db));
    EXPECT_EQ(eight->pool(), pools.get()) << "an unavailable MTA stays where it is";
    Doubles::journal().clear();
    root->mtas().refresh(ips({"192.0.2.7", "192.0.2.8"}));
    EXPECT_EQ(mta("192.0.2.8"), eight) << "the same MTA";
    EXPECT_EQ(eight->pool(), pools.get("one"));
    EXPECT_EQ(members(pools.get("one")), (Strings{"192.0.2.7", "192.0.2.8"}));
    EXPECT_EQ(indexed("192.0.2.8"), "eight.test");

    // Both addresses go to pool two: pool one says it has no MTA left once the last one moved.
    follower->take();
    settings->exec("delete from pool_ips");
    pool(2, "two", {"192.0.2.7", "192.0.2.8"});
    pools.refresh(Local::Pools(*settings->db));
    EXPECT_EQ(members(pools.get("two")), (Strings{"192.0.2.7", "192.0.2.8"}));
    EXPECT_EQ(follower->take(), (Strings{R"({"event":"issue","from":1,"pool":1,"type":"noip"})"}));
    pools.refresh(Local::Pools(*settings->db));
    EXPECT_TRUE(follower->take().empty()) << "a pool without addresses asks for no MTA";
}

TEST_F(MtasTest, TheRangesOfExternalMtas)
{
    settings->external(1, "192.0.2.20/30", "haproxy", "127.0.44.1", 8444);
    settings->external(2, "255.255.255.254/31", "haproxy", "127.0.44.1", 8444);
    settings->external(3, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/127", "haproxy", "127.0.44.1", 8444);
    settings->external(4, "10.0.0.0/15", "haproxy", "127.0.44.1", 8444);
    settings->external(5, "10.2.0.0/16", "nat", "", 0, "127.0.0.1");
    settings->name("192.0.2.21", "one.test");
    settings->name("192.0.2.22", "two.test");
    GlobalTest::Warnings warnings;
    build();
    EXPECT_EQ(warnings.lines(),
              (Strings{"External MTA 10.2.0.0/16 could not be loaded: protocol does not support IP ranges",
                       "External MTA 4 skipped: its range holds more than 65536 addresses"}));
    {
        Status::Mtas mtas(root.get(), Tests::none(), *settings->externalmtas(), &changes);
        EXPECT_EQ(mtas.size(), 2u) << "the named addresses";
        EXPECT_EQ(mtas.pending(), 6u) << "192.0.2.20 and .23 and both ends of each family";
        ASSERT_NE(mtas.get(IpAddress("192.0.2.21")), nullptr);
        EXPECT_NE(dynamic_cast<const Status::ExternalMtaInfo *>(mtas.info(IpAddress("192.0.2.21")).get()), nullptr);
    }
    EXPECT_EQ(root->mtas().pending(), 0u);
    EXPECT_EQ(root->mtas().size(), 8u);
    for (const char *address : {"192.0.2.20", "192.0.2.23", "255.255.255.254", "255.255.255.255",
                                "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"})
    {
        ASSERT_NE(mta(address), nullptr) << address;
        EXPECT_NE(mta(address)->external(), nullptr) << address;
        EXPECT_EQ(mta(address)->external()->id(), address[0] == '1' ? 1u : address[3] == '.' ? 2u : 3u);
    }

    auto top = mta("255.255.255.255");
    EXPECT_STREQ(top->info()->hostname().utf8(), "[255.255.255.255]");
    EXPECT_NE(int(top->info()->state()), 0) << "its lookup found no name";

    // The first record goes: its four MTAs become unavailable; the others take their new records, with their host
    // names and without the lookup's error.
    changes.count = 0;
    settings->exec("delete from external_mtas where id = 1");
    auto table = settings->externalmtas();
    root->mtas().refresh(*table);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(mta("192.0.2.21"), nullptr);
    EXPECT_EQ(mta("192.0.2.20"), nullptr);
    EXPECT_EQ(mta("255.255.255.255"), top);
    EXPECT_EQ(top->external(), table->get(IpAddress("255.255.255.255")));
    EXPECT_STREQ(top->info()->hostname().utf8(), "[255.255.255.255]");
    EXPECT_EQ(int(top->info()->state()), 0);
    EXPECT_EQ(root->mtas()([](const Status::Mta &) {}), 4u);
}

// A lookup still running when its address goes is dropped: no MTA comes of its answer, and start-up does not wait
// for it.
TEST_F(MtasTest, ARefreshDropsThePendingLookupOfAnAddressThatWent)
{
    build();
    root->mtas().refresh(ips({"198.51.100.205", "198.51.100.3"}));
    EXPECT_EQ(root->mtas().pending(), 2u);
    root->mtas().refresh(ips({"198.51.100.3"}));
    EXPECT_EQ(root->mtas().pending(), 1u);
    EXPECT_EQ(changes.count, 0);
    until([&] { return root->mtas().pending() == 0; });
    EXPECT_EQ(changes.count, 1);
    root->mtas().refresh(ips({"198.51.100.3", "198.51.100.206"}));
    root->mtas().refresh(ips({"198.51.100.3"}));
    EXPECT_EQ(changes.count, 2) << "the last pending lookup went";
    settle();
    EXPECT_EQ(root->mtas().size(), 1u);
    EXPECT_EQ(mta("198.51.100.205"), nullptr);
    EXPECT_EQ(mta("198.51.100.206"), nullptr);
}

TEST_F(MtasTest, CleanupGoesRoundFromWhereItStopped)
{
    for (const char *address : {"192.0.2.31", "192.0.2.32", "192.0.2.33", "192.0.2.34", "192.0.2.35", "192.0.2.36"})
        settings->name(address, "mta.test");
    build();
    root->mtas().refresh(ips({"192.0.2.31", "192.0.2.32", "192.0.2.33", "192.0.2.34", "192.0.2.35", "192.0.2.36"}));
    root->mtas().refresh(ips({"192.0.2.33"}));
    EXPECT_EQ(root->mtas().cleanup(0, 10, 10).mtas, 0u);
    Strings left;
    for (int step = 0; step < 4; ++step)
    {
        auto cleaned = root->mtas().cleanup(2, 10, 10);
        left.push_back(std::to_string(cleaned.mtas) + " of " + std::to_string(root->mtas().size() + cleaned.mtas));
    }
    // .31 and .32; .33 (available) and .34; .35 and .36; then .33 alone
    EXPECT_EQ(left, (Strings{"2 of 6", "1 of 4", "2 of 3", "0 of 1"}));
    EXPECT_NE(mta("192.0.2.33"), nullptr);
}

TEST_F(MtasTest, WhetherAnMtaMayTakeAMessage)
{
    pool(1, "one", {"192.0.2.7"});
    settings->name("192.0.2.7", "seven.test");
    build();
    root->mtas().refresh(ips({"192.0.2.7"}));
    Tests::Outcomes outcomes;
    struct Row
    {
        const char *record;
        bool check, usable;
    } rows[] = {
        {R"({"ips":["192.0.2.8"],"pool":"one"})", true, false},
        {R"({"ips":["192.0.2.7"],"pool":"two"})", true, true},
        {R"({"pool":"two"})", true, false},
        {R"({"pool":"One"})", true, false},
        {R"({"pool":"one"})", true, true},
        {R"({"pool":null})", true, true},
        {R"({})", true, true},
        {R"({"ips":["192.0.2.8"],"pool":"two"})", false, true},
    };
    unsigned long tag = 0;
    for (const auto &row : rows)
    {
        auto message =
            std::make_shared<Email::Message>(&outcomes, settings->config->rabbit(), settings->config->email(),
                                             double(Settings::now), Norvander::JSON::parse(row.record), ++tag, 0);
        Email::Deliverable deliverable(message, nullptr);
        EXPECT_EQ(mta("192.0.2.7")->usable(deliverable, row.check), row.usable) << row.record << " " << row.check;
        message->processed = true;
    }
}

// The forced errors counted since the last save go to the database, and the address is registered once.
TEST_F(MtasTest, SavingAnMta)
{
    settings->name("192.0.2.7", "seven.test");
    settings->exec("insert into errors (id, server, pool_id, localip, domain, tag, code, extended, description, "
                   "occurrences, enabled) values (5, 7, -1, '192.0.2.7', '', '', 550, '5.7.1', 'no', 2, 1)");
    build();
    root->mtas().refresh(ips({"192.0.2.7"}));
    auto *seven = mta("192.0.2.7");
    ASSERT_EQ(seven->errors().errors().size(), 1u);
    seven->errors().errors().front().hits = 3;
    seven->save(root->saver());
    seven->save(root->saver());
    EXPECT_EQ(seven->errors().errors().front().hits, 0u);
    EXPECT_EQ(seven->errors().errors().front().occurrences, 5u);
    // A flush that the root's own timer began earlier may still run, and took its records before these were
    // counted: a flush asked meanwhile does nothing. Ours begins once it is over.
    until([&] { return !root->saver()->flushing(); });
    root->saver()->flush();
    until([&] { return !root->saver()->flushing(); });
    auto value = [&](const char *query)
    {
        std::string result;
        for (auto row : Norvander::Sql::Rows(settings->db.get(), std::string(query)))
            result += row[0].str() + ";";
        return result;
    };
    EXPECT_EQ(value("select occurrences from errors where id = 5"), "5;");
    EXPECT_EQ(value("select ip from ips"), "192.0.2.7;");
}

TEST_F(MtasTest, ARefusedNameIsLookedUpInstead)
{
    settings->name("198.51.100.4", "\xee\x80\x80.test");
    ASSERT_EQ(settings->names()->names().size(), 1u) << "the settings take the name";
    GlobalTest::Warnings warnings;
    build();
    root->mtas().refresh(ips({"198.51.100.4"}));
    EXPECT_EQ(root->mtas().pending(), 1u);
    settle();
    ASSERT_NE(mta("198.51.100.4"), nullptr);
    EXPECT_STREQ(mta("198.51.100.4")->info()->hostname().utf8(), "mta-4.test");
    auto lines = warnings.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("MTA name ", 0), 0u) << lines.front();
}

TEST_F(MtasTest, PoolsByIdNameAndAddress)
{
    build();
    Status::Pools none(root.get(), Local::Pools(*settings->db));
    EXPECT_EQ(none.size(), 1u);
    EXPECT_EQ(none.get(IpAddress("192.0.2.7")), none.get());
    EXPECT_EQ(none.get(std::string("default")), none.get());
    EXPECT_EQ(none.get(0ul), none.get());
    EXPECT_EQ(none.get()->name(), "default");

    // The settings' own checks would keep an address to one pool; the pools do not rely on it.
    settings->exec("drop index pool_ips_localip_index");
    pool(1, "a", {"192.0.2.7", "192.0.2.8"});
    pool(2, "b", {"192.0.2.8", "192.0.2.9"});
    pool(3, "default", {"192.0.2.10"});
    Status::Pools pools(root.get(), Local::Pools(*settings->db));
    EXPECT_EQ(pools.size(), 4u);
    EXPECT_EQ(pools.get()->id(), 0u) << "the real default pool";
    EXPECT_EQ(pools.get(std::string("default"))->id(), 3u) << "the configured pool took the name over";
    EXPECT_EQ(pools.get(0ul), pools.get());
    EXPECT_EQ(pools.get(2ul)->name(), "b");
    EXPECT_EQ(pools.get(9ul), nullptr);
    EXPECT_EQ(pools.get(std::string("c")), nullptr);
    EXPECT_TRUE(pools.contains("b"));
    EXPECT_FALSE(pools.contains("c"));
    EXPECT_EQ(pools.get(IpAddress("192.0.2.8"))->name(), "a") << "the first in the settings' order";
    EXPECT_EQ(pools.get(IpAddress("192.0.2.9"))->name(), "b");
    EXPECT_EQ(pools.get(IpAddress("192.0.2.10"))->id(), 3u);
    EXPECT_EQ(pools.get(IpAddress("192.0.2.99")), pools.get());
    Strings names;
    EXPECT_EQ(std::as_const(pools)([&](const Status::Pool &pool) { names.push_back(pool.name()); }), 4u);
    EXPECT_EQ(names, (Strings{"default", "a", "b", "default"}));
}

// A refresh refreshes the pools that the settings name under their id and name and makes the new ones; one that they
// no longer hold, or hold under another name, is out of force at once, as after a fresh start on them: not found by
// name, id or address, until the cleanup removes it. The settings' order decides between two pools of one address.
TEST_F(MtasTest, RefreshingAndCleaningUpPools)
{
    settings->exec("drop index pool_ips_localip_index");
    pool(1, "a", {"192.0.2.7", "192.0.2.8"});
    pool(2, "b", {"192.0.2.8"});
    pool(3, "e", {"192.0.2.12"});
    build();
    Status::Pools pools(root.get(), Local::Pools(*settings->db));
    auto *a = pools.get(std::string("a"));
    auto *e = pools.get(std::string("e"));
    follower->take();

    // a renamed to c, e deleted, d new
    settings->exec("delete from pools");
    settings->exec("delete from pool_ips");
    pool(1, "c", {"192.0.2.7", "192.0.2.8"});
    pool(2, "b", {"192.0.2.8", "192.0.2.11"});
    pool(4, "d", {});
    pools.refresh(Local::Pools(*settings->db));
    EXPECT_EQ(pools.size(), 6u) << "a and e are kept for the pointers to them";
    EXPECT_EQ(pools.inforce(), 4u);
    for (const auto *gone : {a, e})
    {
        EXPECT_TRUE(gone->retired());
        EXPECT_TRUE(gone->addresses().empty());
    }
    EXPECT_EQ(pools.get(std::string("a")), nullptr);
    EXPECT_FALSE(pools.contains("e"));
    auto *c = pools.get(std::string("c"));
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, a) << "a pool's name never changes";
    EXPECT_EQ(pools.get(1ul), c);
    EXPECT_EQ(pools.get(3ul), nullptr);
    EXPECT_EQ(pools.get(IpAddress("192.0.2.8")), c) << "the first in the settings' order, not in that of creation";
    EXPECT_EQ(pools.get(IpAddress("192.0.2.11"))->name(), "b");
    EXPECT_EQ(pools.get(IpAddress("192.0.2.12")), pools.get()) << "the deleted pool's address";
    Strings names;
    EXPECT_EQ(std::as_const(pools)([&](const Status::Pool &pool) { names.push_back(pool.name()); }), 4u);
    EXPECT_EQ(names, (Strings{"default", "c", "b", "d"}));
    EXPECT_EQ(follower->take(), (Strings{R"({"event":"issue","from":2,"pool":2,"type":"noip"})"}))
        << "a refreshed pool with addresses and no MTA; the new ones and those out of force say nothing";

    EXPECT_EQ(pools.cleanup(0, 10, 10).pools, 0u);
    auto cleaned = pools.cleanup(pools.size() + 1, 10, 10);
    EXPECT_EQ(cleaned.pools, 3u) << "a, e and d";
    EXPECT_EQ(cleaned.groups + cleaned.ips, 0u);
    EXPECT_FALSE(pools.contains("d"));
    EXPECT_EQ(pools.size(), 3u);
    pools.refresh(Local::Pools(*settings->db));
    EXPECT_TRUE(pools.contains("d")) << "made again while the settings list it";
}

// The MTAs of a deleted pool, available or not, go where their addresses lead now: a freed address to the new pool
// that lists it, another to the default pool. A pool added again under the deleted name is a pool of its own.
TEST_F(MtasTest, ADeletedPoolLeavesItsMtasToThePoolsTheirAddressesSelect)
{
    pool(1, "one", {"192.0.2.7", "192.0.2.9"});
    settings->name("192.0.2.7", "seven.test");
    settings->name("192.0.2.9", "nine.test");
    build();
    root->mtas().refresh(ips({"192.0.2.7", "192.0.2.9"}));
    auto &pools = root->pools();
    auto *one = pools.get(std::string("one"));
    Status::Mta *seven = mta("192.0.2.7");
    Status::Mta *nine = mta("192.0.2.9");
    ASSERT_EQ(nine->pool(), one);
    root->mtas().refresh(ips({"192.0.2.7"}));
    ASSERT_FALSE(nine->available());
    follower->take();

    settings->exec("delete from pools");
    settings->exec("delete from pool_ips");
    pool(2, "two", {"192.0.2.7"});
    pools.refresh(Local::Pools(*settings->db));
    EXPECT_EQ(seven->pool(), pools.get(std::string("two")));
    EXPECT_EQ(nine->pool(), pools.get()) << "also while unavailable";
    EXPECT_TRUE(one->assigned().empty());
    EXPECT_EQ(pools.get(1ul), nullptr);
    EXPECT_TRUE(follower->take().empty()) << "a pool out of force asks for no MTA";
    EXPECT_EQ(pools.cleanup(pools.size() + 1, 10, 10).pools, 1u);
    EXPECT_EQ(pools.size(), 2u);

    pool(3, "one", {"192.0.2.9"});
    pools.refresh(Local::Pools(*settings->db));
    root->mtas().refresh(ips({"192.0.2.7", "192.0.2.9"}));
    EXPECT_EQ(nine->pool(), pools.get(std::string("one")));
    EXPECT_EQ(nine->pool()->id(), 3u);
    EXPECT_EQ(members(pools.get(std::string("one"))), (Strings{"192.0.2.9"}));
}

TEST_F(MtasTest, APoolStaysWhileAnMtaPointsToIt)
{
    sevenInOneEightInDefault();
    auto &pools = root->pools();
    auto *seven = mta("192.0.2.7");
    auto *one = pools.get(std::string("one"));
    ASSERT_EQ(seven->pool(), one);

    // The address leaves the machine and the pool; the unavailable MTA is not moved and still points to the pool.
    root->mtas().refresh(ips({"192.0.2.8"}));
    settings->exec("delete from pool_ips");
    pools.refresh(Local::Pools(*settings->db));
    EXPECT_EQ(seven->pool(), one);
    EXPECT_EQ(pools.cleanup(pools.size() + 1, 10, 10).pools, 0u);
    EXPECT_EQ(pools.get(std::string("one")), one);

    // It comes back and joins the default pool, which its address selects now; pool one is left without MTA.
    follower->take();
    root->mtas().refresh(ips({"192.0.2.7", "192.0.2.8"}));
    EXPECT_EQ(seven->pool(), pools.get());
    EXPECT_EQ(follower->take(), (Strings{R"({"event":"issue","from":1,"pool":1,"type":"noip"})"}));
    EXPECT_EQ(pools.cleanup(pools.size() + 1, 10, 10).pools, 1u);
    EXPECT_FALSE(pools.contains("one"));

    // The last available MTA of the default pool moves away.
    pool(2, "two", {"192.0.2.7", "192.0.2.8"});
    pools.refresh(Local::Pools(*settings->db));
    EXPECT_EQ(follower->take(), (Strings{R"({"event":"issue","from":0,"pool":0,"type":"noip"})"}));
}

TEST_F(MtasTest, ACleanedPoolLeavesTheNameOfAnotherIndexed)
{
    settings->exec("drop index pools_name_index");
    pool(1, "x", {});
    pool(2, "x", {"192.0.2.9"});
    build();
    Status::Pools pools(root.get(), Local::Pools(*settings->db));
    auto *second = pools.get(std::string("x"));
    ASSERT_EQ(second->id(), 2u);
    EXPECT_EQ(pools.cleanup(pools.size() + 1, 0, 0).pools, 1u);
    EXPECT_EQ(pools.get(std::string("x")), second);
}

} // namespace
