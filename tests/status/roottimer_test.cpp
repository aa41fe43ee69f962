// The root's 1-second timer on the test clock: saves at most every 5 truncated seconds (also on destruction), the
// cluster reload after a save, the minute's memory and connection lines, and the cleanup passes that follow them;
// and the root's report of one second over a small tree.
#include "config/localips.h"
#include "database/lines.h"
#include "database/rows.h"
#include "database/saver.h"
#include "database/updateflag.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "email/message.h"
#include "fixtures/dnsservers.h"
#include "identifier/ips.h"
#include "identifier/mx.h"
#include "rabbitmq/hub.h"
#include "status/base/tags.h"
#include "status/clock.h"
#include "status/cluster/link.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domaingroups.h"
#include "status/domains/domains.h"
#include "status/domains/ips.h"
#include "status/json.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaip.h"
#include "status/mtas/mtas.h"
#include "status/outcomes.h"
#include "status/pools/pools.h"
#include "status/queues/errors.h"
#include "status/quiet.h"
#include "status/recorder.h"
#include "status/root/cleaner.h"
#include "status/root/root.h"
#include "status/settings.h"
#include "threads/connections.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Norvander::Dns::Hostname;
using Norvander::Dns::IpAddress;
using Strings = std::vector<std::string>;
using Tests::Settings;
constexpr auto info = Norvander::Logging::info;

/// The cluster as the root sees it: records each reload it is asked for.
class Cluster : public ::Cluster::Link
{
public:
    bool publish(const IpAddress &, const Norvander::JSON::Value &) override { return false; }
    bool publish(const Database::UpdateFlag &flags) override
    {
        reloads.push_back(flags.mask());
        return true;
    }
    std::vector<uint32_t> reloads;
};

class RootTimerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        settings = std::make_unique<Settings>();
        settings->exec("insert into dns (id, hostname, ip) values (1, 'a.test', '198.51.100.1')");
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, *settings->config);
        connections = std::make_unique<Smtp::Connections>(&loop, settings->config->smtp(), &quiet);
    }

    void TearDown() override
    {
        settle();
        root.reset();
        hub.reset();
    }

    void build()
    {
        Fixtures::DnsServers::ensure();
        root = std::make_unique<Status::Root>(&loop, hub.get(), connections.get(), *settings->config,
                                              settings->snapshot(), &cluster, nullptr);
        // The root's own timer runs on the real clock: should the lookups take more than a second on a busy
        // machine, the save it makes meanwhile falls well before the times the tests choose.
        const double chosen = loop.now();
        loop.at(chosen - 10);
        Tests::unmachined(*root, loop);
        LocalIps ips = Tests::none();
        ips.insert(IpAddress("192.0.2.7"));
        root->mtas().refresh(ips);
        double deadline = ev_time() + 5;
        while (root->mtas().pending() > 0 && ev_time() < deadline)
            ev_run(loop.loop(), EVRUN_ONCE);
        loop.at(chosen);
        ASSERT_NE(root->mtas().get(IpAddress("192.0.2.7")), nullptr);
    }

    /// Lookups of domains end, and a running flush reports to the root.
    void settle()
    {
        double deadline = ev_time() + 5;
        while (root != nullptr && (root->dns()->active() > 0 || root->saver()->flushing()) && ev_time() < deadline)
            ev_run(loop.loop(), EVRUN_ONCE);
    }

    /// The tick at `offset` seconds after the settings' time.
    void tick(double offset)
    {
        loop.at(double(Settings::now) + offset);
        root->onExpired();
    }

    std::string stored(int id)
    {
        auto found =
            DatabaseTest::rows(settings->db.get(), "select occurrences from errors where id = " + std::to_string(id));
        return found.size() == 1 ? found.front() : "";
    }

    Status::Error &error() { return root->errors().errors().front(); }

    /// The delivery state's bracketed lines, in order.
    Strings bracketed()
    {
        Strings result;
        for (const std::string &line : lines.all())
            if (line.rfind("[Memory]", 0) == 0 || line.rfind("[Connections]", 0) == 0 ||
                line.rfind("[Cleanup]", 0) == 0)
                result.push_back(line);
        lines.clear();
        return result;
    }

    Tests::Clock loop{double(Settings::now)};
    std::unique_ptr<Settings> settings;
    RabbitMQTest::Application application;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    Tests::QuietConnections quiet;
    std::unique_ptr<Smtp::Connections> connections;
    Cluster cluster;
    DatabaseTest::Lines lines;
    /// The handler of the messages, which outlives the root that lets them go.
    Tests::Outcomes outcomes;
    std::unique_ptr<Status::Root> root;
};

TEST_F(RootTimerTest, SavesOnlyWhenMoreThanFiveTruncatedSecondsHavePassed)
{
    settings->error(1, 7, "", "Blocked");
    build();
    struct Step
    {
        double at;
        bool saves;
    };
    // The first tick saves; each save counts from its whole second: 5.0 is 5 seconds after 0.9, not more.
    const Step steps[] = {{0.9, true}, {1.9, false}, {5.0, false}, {5.5, true}, {10.0, false}, {10.5, true}};
    uint64_t saved = 0;
    for (const Step &step : steps)
    {
        error().hits = 3;
        tick(step.at);
        EXPECT_EQ(error().hits, step.saves ? 0u : 3u) << "at " << step.at;
        if (step.saves) saved += 3;
        EXPECT_EQ(error().occurrences, saved) << "at " << step.at;
        settle();
    }
    EXPECT_EQ(stored(1), std::to_string(saved)) << "the saver wrote the occurrences of each save";

    // Destruction saves once more by the same rule: not 5 seconds after the last save...
    error().hits = 2;
    loop.at(double(Settings::now) + 15.0);
    root.reset();
    EXPECT_EQ(stored(1), std::to_string(saved));
    // ...and after more than 5 seconds it does.
    build();
    error().hits = 4;
    root.reset();
    EXPECT_EQ(stored(1), std::to_string(saved + 4));
}

TEST_F(RootTimerTest, AfterASaveTheClusterReloadsSuppressionsAndPausesInOneMessage)
{
    build();
    using Flag = Database::UpdateFlag;
    struct Row
    {
        const char *shows;
        uint32_t written;
        std::vector<uint32_t> reloads;
    };
    const Row rows[] = {
        {"both groups in one reload",
         Flag::suppressions | Flag::pauses | Flag::errors,
         {Flag::suppressions | Flag::pauses}},
        {"the suppressions alone", Flag::suppressions, {Flag::suppressions}},
        {"the pauses alone", Flag::pauses | Flag::errors, {Flag::pauses}},
        {"other groups: nothing", Flag::errors | Flag::rewrites, {}},
        {"nothing written", 0, {}},
    };
    for (const Row &row : rows)
    {
        cluster.reloads.clear();
        root->onSaved(Flag(row.written));
        EXPECT_EQ(cluster.reloads, row.reloads) << row.shows;
    }

    // Through the saver: a response rule's suppression and pause, written on the first tick.
    cluster.reloads.clear();
    root->saver()->suppress("someone@example.com", 550, "5.1.1", "Suppressed");
    root->saver()->pause("", "example.com", "", false, 0);
    tick(0.5);
    settle();
    EXPECT_EQ(cluster.reloads, (std::vector<uint32_t>{Flag::suppressions | Flag::pauses}));
}

TEST_F(RootTimerTest, TheMinutesLines)
{
    build();
    connections->outgoing(2);
    connections->incoming(1);
    // a.test on its override address, in the group of that address, and the MTA's pair with the group
    Status::Domain &domain = root->domains().get(Hostname("a.test"), false);
    ASSERT_NE(domain.group(), nullptr);
    root->mtas().get(IpAddress("192.0.2.7"))->domaingroup(domain.group(), true);
    root->ips().get(IpAddress("198.51.100.9"));
    settle();
    lines.clear();

    tick(59.9);
    EXPECT_EQ(bracketed(), Strings{}) << "59 whole seconds after the start";
    tick(60.2);
    EXPECT_EQ(bracketed(), (Strings{"[Memory] 1 MTA IPs, 1 pools, 1 domaingroups, 1 MTA domaingroups, 1 domains, "
                                    "and 2 Remote IPs",
                                    "[Connections] 2 outgoing, and 1 incoming", "[Cleanup] Started"}));
    connections->outgoing(-2);
    connections->incoming(-1);
}

// A pool that the settings no longer hold is not counted, though its object waits for the cleaner.
TEST_F(RootTimerTest, TheMemoryLineCountsThePoolsInForce)
{
    settings->exec("insert into pools (id, name, description) values (1, 'one', ''), (2, 'two', '')");
    build();
    settings->exec("delete from pools where id = 1");
    root->install(settings->snapshot());
    ASSERT_EQ(root->pools().size(), 3u);
    lines.clear();
    tick(60.2);
    const Strings written = bracketed();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front().rfind("[Memory] 1 MTA IPs, 2 pools, ", 0), 0u) << written.front();
}

TEST_F(RootTimerTest, WithNothingToRemoveAPassIsOneIdleMoment)
{
    build();
    tick(60.5);
    EXPECT_EQ(bracketed().back(), "[Cleanup] Started");
    loop.at(double(Settings::now) + 61.5);
    double deadline = ev_time() + 5;
    while (lines.all().empty() && ev_time() < deadline)
        loop.spin();
    const std::string memory = "[Memory] 1 MTA IPs, 1 pools, 0 domaingroups, 0 MTA domaingroups, 0 domains, and 0 "
                               "Remote IPs";
    EXPECT_EQ(bracketed(), (Strings{"[Cleanup] Finished", memory}));
    // the next minute counts from the end of the pass
    tick(120.9);
    EXPECT_EQ(bracketed(), Strings{});
    tick(121.5);
    EXPECT_EQ(bracketed(), (Strings{memory, "[Connections] 0 outgoing, and 0 incoming", "[Cleanup] Started"}));
}

TEST_F(RootTimerTest, ALevelThatRemovedSomethingGoesOnAtTheNextStepUnlessItLags)
{
    build();
    std::vector<int> steps;
    for (bool lagging : {false, true})
    {
        // domains that nobody uses any more: looked up and idle for more than 90 seconds
        for (const char *name : {"gone1.test", "gone2.test"})
            root->domains().get(Hostname(name), false);
        settle();
        ASSERT_EQ(root->domains().size(), 2u);
        double start = lagging ? 200 : 100;
        tick(start);
        lines.clear();
        if (lagging) loop.at(double(Settings::now) + start + 15);
        int step = 0;
        while (step < 20 && bracketed().empty())
        {
            root->cleanup();
            ++step;
            if (step == 1)
            {
                EXPECT_EQ(root->domains().size(), 0u);
            }
        }
        steps.push_back(step);
    }
    EXPECT_GE(steps[0], 2) << "the domains' level ends the first step";
    EXPECT_EQ(steps[1], steps[0] - 1) << "a lagging level gives way within the step";
}

TEST_F(RootTimerTest, APassEndedEarlyLogsItsEndWithoutTheMemoryLine)
{
    build();
    tick(60.5);
    lines.clear();
    root.reset();
    EXPECT_EQ(bracketed(), Strings{"[Cleanup] Finished"});
}

TEST_F(RootTimerTest, ANewSnapshotEndsAPassAndTheNextComesWithTheNextMinute)
{
    build();
    tick(60.5);
    lines.clear();
    root->install(settings->snapshot());
    EXPECT_EQ(bracketed(), Strings{"[Cleanup] Finished"}) << "ended without the memory line";
    root->cleanup();
    EXPECT_EQ(bracketed(), Strings{}) << "no pass runs";
    tick(119.9);
    EXPECT_EQ(bracketed(), Strings{}) << "the minute still counts from the last line";
    tick(120.5);
    EXPECT_EQ(bracketed().back(), "[Cleanup] Started");
}

TEST_F(RootTimerTest, EachLevelHasFifteenSecondsOfItsOwn)
{
    build();
    Status::Cleaner cleaner(&loop, root.get());
    EXPECT_TRUE(cleaner.level(0));
    EXPECT_FALSE(cleaner.lagging());
    loop.at(double(Settings::now) + 15);
    EXPECT_TRUE(cleaner.lagging());
    EXPECT_TRUE(cleaner.level(2)) << "a later level begins now";
    EXPECT_FALSE(cleaner.lagging());
    EXPECT_FALSE(cleaner.level(1)) << "an earlier level is done";
    EXPECT_TRUE(cleaner.level(2));
    loop.at(double(Settings::now) + 29.9);
    EXPECT_FALSE(cleaner.lagging());
    loop.at(double(Settings::now) + 30);
    EXPECT_TRUE(cleaner.lagging());
}

/// The members of a "counters" event, each as compact JSON ("" when absent), with "domains" sorted by entry since
/// its order is the hash order.
struct Report
{
    explicit Report(const std::string &text)
    {
        auto json = Norvander::JSON::parse(text.c_str());
        for (const char *member : {"tag", "data", "tags", "pools", "mtas", "ips"})
            if (json.contains(member)) members[member] = Tests::compact(json.get(member));
        if (json.contains("domains"))
        {
            auto list = json.get("domains");
            for (size_t i = 0; i < list.size(); ++i)
                domains.push_back(Tests::compact(list.get(i)));
            std::sort(domains.begin(), domains.end());
        }
    }
    std::map<std::string, std::string> members;
    Strings domains;
};

TEST_F(RootTimerTest, TheReportOfASecondOverASmallTree)
{
    build();
    long second = Settings::now;
    Status::Mta *mta = root->mtas().get(IpAddress("192.0.2.7"));
    // a.test on its override address with the MTA's pair towards its group and towards the address
    Status::DomainGroup *group = root->domains().get(Hostname("a.test"), false).group();
    ASSERT_NE(group, nullptr);
    Status::MtaDomainGroup *pair = mta->domaingroup(group, true);
    Status::MtaIp *mtaip = mta->ip(root->ips().get(IpAddress("198.51.100.1")));
    ASSERT_EQ(pair->ips().begin()->second, mtaip) << "the pair uses the address of its group";
    // b.test twice: the smarthost in a group of that name, and the domain still waiting for its lookup
    Identifier::Ips remotes;
    remotes.update(Hostname("mx.b.test"), IpAddress("198.51.100.2"), 10, 0, 3600, loop.now());
    root->domains()
        .get(Hostname("b.test"), true)
        .install(root->domaingroups().get(Hostname("b.test"), Identifier::MX(), remotes));
    Status::Domain &waiting = root->domains().get(Hostname("b.test"), false);
    waiting.add(
        std::make_shared<Email::Message>(&outcomes, settings->config->rabbit(), settings->config->email(), loop.now(),
                                         Norvander::JSON::parse(R"({"recipient":"x@b.test","tags":["a"]})"), 1, 0),
        Status::Intake::Route);
    ASSERT_EQ(waiting.group(), nullptr);

    Status::Tags a(Norvander::JSON::parse(R"(["a"])"));
    mtaip->deliveries().increment(a, 2);
    mtaip->bytes().increment(Status::Tags(), 100);
    group->expired().increment(a, 1);
    mta->counter().increment(a, 1);
    pair->forcedErrors().increment(a, 1);

    // bytes, connects, reuses, attempts, unassignable, deliveries, errors, greylisted, expired, norecipients, noips,
    // notsecure, nobody, strange, forced errors, forced greylisted, untried errors, untried greylisted; then the
    // gauges connections, connecting, idle, queue, assigned, parked
    const std::string all = "[100,0,0,0,0,2,0,0,1,1,0,0,0,0,1,0,0,0,0,0,0,1,0,0]";
    const std::string tagged = "[0,0,0,0,0,2,0,0,1,1,0,0,0,0,1,0,0,0,0,0,0,1,0,0]";
    const std::string sender = R"([{"name":"192.0.2.7","data":[100,0,0,0,0,2,0,0,0,1,0,0,0,0,1,0,0,0,0,0,0,0,0,0]}])";
    const std::string a_test = R"({"name":"a.test","data":[100,0,0,0,0,2,0,0,1,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0]})";
    const std::string b_test = R"({"name":"b.test","data":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0]})";

    struct Row
    {
        const char *shows;
        bool history;
        const char *tag;
        /// The events after "counters".
        Strings after;
        std::map<std::string, std::string> members;
        Strings domains;
    };
    const std::string pool = R"([{"name":0,"data":[100,0,0,0,0,2,0,0,0,1,0,0,0,0,1,0,0,0,0,0,0,0,0,0]}])";
    const Row rows[] = {
        {"live: the gauges, dns with active, runtime",
         false,
         nullptr,
         {"dns", "runtime"},
         {{"data", all}, {"tags", R"([{"name":"a","data":)" + tagged + "}]"}, {"pools", pool}, {"mtas", sender}},
         {a_test, b_test}},
        {"a replayed second: no gauges, no runtime; the waiting domain is left out, its namesake group is empty",
         true,
         nullptr,
         {"dns"},
         {{"data", "[100,0,0,0,0,2,0,0,1,1,0,0,0,0,1,0,0,0,0,0,0,0,0,0]"},
          {"tags", R"([{"name":"a","data":[0,0,0,0,0,2,0,0,1,1,0,0,0,0,1,0,0,0,0,0,0,0,0,0]}])"},
          {"pools", pool},
          {"mtas", sender}},
         {a_test, R"({"name":"b.test"})"}},
        {"one tag: counters alone, without the untagged bytes",
         false,
         "a",
         {},
         {{"tag", "a"},
          {"data", tagged},
          {"pools", R"([{"name":0,"data":[0,0,0,0,0,2,0,0,0,1,0,0,0,0,1,0,0,0,0,0,0,0,0,0]}])"},
          {"mtas", R"([{"name":"192.0.2.7","data":[0,0,0,0,0,2,0,0,0,1,0,0,0,0,1,0,0,0,0,0,0,0,0,0]}])"}},
         {R"({"name":"a.test","data":[0,0,0,0,0,2,0,0,1,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0]})", b_test}},
        {"a tag that counted nothing: names only",
         false,
         "none",
         {},
         {{"tag", "none"}, {"pools", R"([{"name":0}])"}, {"mtas", R"([{"name":"192.0.2.7"}])"}},
         {R"({"name":"a.test"})", R"({"name":"b.test"})"}},
    };
    for (const Row &row : rows)
    {
        Tests::Recorder recorder;
        if (row.tag == nullptr)
            root->onOutdated(&recorder, second, row.history);
        else
            root->onOutdated(&recorder, Tests::tag(row.tag), second, row.history);
        ASSERT_EQ(recorder.events.size(), row.after.size() + 1) << row.shows;
        ASSERT_EQ(recorder.events[0].rfind(R"({"event":"counters")", 0), 0u) << row.shows;
        Report report(recorder.events[0]);
        EXPECT_EQ(report.members, row.members) << row.shows;
        EXPECT_EQ(report.domains, row.domains) << row.shows;
        for (size_t i = 0; i < row.after.size(); ++i)
            EXPECT_EQ(Norvander::JSON::parse(recorder.events[i + 1].c_str()).get("event").c_str(), row.after[i])
                << row.shows;
        if (row.after.empty()) continue;
        auto dns = Norvander::JSON::parse(recorder.events[1].c_str());
        EXPECT_EQ(dns.get("started").numeric(), static_cast<long>(root->dns()->started().read(second))) << row.shows;
        EXPECT_EQ(dns.get("threads").numeric(), 0) << row.shows;
        EXPECT_EQ(dns.contains("active"), !row.history) << row.shows;
    }
    EXPECT_GT(root->dns()->started().read(second), 0u) << "b.test is being looked up";
}

} // namespace
