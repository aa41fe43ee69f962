// A domain group made for a failed resolution: its response rules (which rules its list holds, what one answer
// matches, also while the main loop replaces the list), its name, and the checks at its door.
#include "dns/error.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "email/message.h"
#include "rabbitmq/hub.h"
#include "responses/matches.h"
#include "responses/pattern.h"
#include "responses/settings.h"
#include "status/base/deliverable.h"
#include "status/clock.h"
#include "status/domains/domaingroup.h"
#include "status/domains/patterns.h"
#include "status/doubles/journal.h"
#include "status/outcomes.h"
#include "status/queues/validator.h"
#include "status/root/root.h"
#include "status/settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Norvander::Dns::Hostname;
using Norvander::Dns::IpAddress;
using Tests::Outcomes;
using Tests::Settings;

struct Rule
{
    unsigned id;
    std::string domain = "";
    int priority = 0;
    bool final = false;
    std::string pattern = "busy";
    std::string localip = "";
    int pool = -1;
};

class DomainGroupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        settings = std::make_unique<Settings>();
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, *settings->config);
    }

    void TearDown() override
    {
        groups.clear();
        root.reset();
        hub.reset();
    }

    void rule(const Rule &rule)
    {
        settings->exec("insert into response_patterns (id, domain, pool_id, localip, pattern, name, type, priority, "
                       "final) values (" +
                       std::to_string(rule.id) + ", '" + rule.domain + "', " + std::to_string(rule.pool) + ", '" +
                       rule.localip + "', '" + rule.pattern + "', '', 'substr', " + std::to_string(rule.priority) +
                       ", " + (rule.final ? "1" : "0") + ")");
    }

    void build()
    {
        root = std::make_unique<Status::Root>(&loop, hub.get(), nullptr, *settings->config, settings->snapshot(),
                                              nullptr, nullptr);
        Tests::unmachined(*root, loop);
    }

    Status::DomainGroup &group(const char *name)
    {
        groups.push_back(
            std::make_unique<Status::DomainGroup>(root.get(), Hostname(name), Norvander::Dns::Error::ServerFailure));
        return *groups.back();
    }

    static std::vector<unsigned> ids(const std::shared_ptr<Responses::Matches> &matches)
    {
        EXPECT_NE(matches, nullptr);
        std::vector<unsigned> result;
        if (matches == nullptr) return result;
        for (const auto &pattern : matches->patterns())
            result.push_back(pattern->id());
        return result;
    }

    /// Every rule in the group's list whose text says "busy", from a connection of 192.0.2.7 in no pool.
    static std::vector<unsigned> listed(const Status::DomainGroup &group)
    {
        return ids(group.patterns().match(IpAddress("192.0.2.7"), "450 busy", -1));
    }

    Tests::Clock loop{double(Settings::now)};
    std::unique_ptr<Settings> settings;
    RabbitMQTest::Application application;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    Outcomes outcomes;
    std::unique_ptr<Status::Root> root;
    std::vector<std::unique_ptr<Status::DomainGroup>> groups;
};

TEST_F(DomainGroupTest, AGroupListsTheRulesWithoutDomainAndThoseOfItsNames)
{
    rule({1});
    rule({2, "Example.TEST", 1});
    rule({3, "other.test", 2});
    rule({4,
          "b\xc3\xbc"
          "cher.test",
          3});
    rule({5, "xn--bcher-kva.test", 4});
    build();

    struct Case
    {
        const char *name;
        std::vector<unsigned> listed;
    } cases[] = {
        {"example.test", {1, 2}},
        {"EXAMPLE.test", {1, 2}},
        {"xn--bcher-kva.test", {1, 4, 5}},
        {"b\xc3\xbc"
         "cher.test",
         {1, 4, 5}},
        {"nobody.test", {1}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(listed(group(c.name)), c.listed) << c.name;
}

TEST_F(DomainGroupTest, ANameThatJoinsRebuildsTheListAtOnce)
{
    rule({1});
    rule({2, "late.test", 1});
    build();
    auto &first = group("first.test");
    auto before = first.patterns().match(IpAddress("192.0.2.7"), "450 busy", -1);
    first.add(Hostname("unnamed.test"), false);
    EXPECT_EQ(listed(first), (std::vector<unsigned>{1}));
    first.add(Hostname("Late.Test"), false);
    EXPECT_EQ(listed(first), (std::vector<unsigned>{1, 2}));
    // what a worker matched before keeps its own rules
    EXPECT_EQ(ids(before), (std::vector<unsigned>{1}));
}

TEST_F(DomainGroupTest, AFinalRuleEndsTheScanOnlyWhenItMatches)
{
    rule({1, "", 0, true, "nothing like it"});
    rule({2, "", 1});
    rule({3, "", 2, true});
    rule({4, "", 3});
    rule({5, "", 4, false, "other"});
    build();
    auto &any = group("any.test");
    EXPECT_EQ(listed(any), (std::vector<unsigned>{2, 3}));
    EXPECT_EQ(ids(any.patterns().match(IpAddress("192.0.2.7"), "250 other", -1)), (std::vector<unsigned>{5}));
    auto none = any.patterns().match(IpAddress("192.0.2.7"), "250 ok", -1);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->empty());
}

TEST_F(DomainGroupTest, RulesOfALocalIpOrAPoolMatchOnlyTheirOwnConnections)
{
    rule({1, "", 0, false, "busy", "192.0.2.7"});
    rule({2, "", 1, false, "busy", "", 3});
    rule({3, "", 2, false, "busy", "2001:db8::7"});
    build();
    auto &any = group("any.test");
    struct Case
    {
        const char *local;
        int pool;
        std::vector<unsigned> matched;
    } cases[] = {
        {"192.0.2.7", -1, {1}},   {"192.0.2.8", -1, {}}, {"192.0.2.8", 3, {2}},
        {"192.0.2.7", 3, {1, 2}}, {"192.0.2.7", 4, {1}}, {"2001:db8::7", -1, {3}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ids(any.patterns().match(IpAddress(c.local), "421 busy", c.pool)), c.matched)
            << c.local << " pool " << c.pool;
}

// Workers match while the main loop replaces the list: each match sees one whole list, the old or the new.
TEST_F(DomainGroupTest, WorkersMatchWhileTheListIsReplaced)
{
    rule({1});
    rule({2, "any.test", 1});
    build();
    auto &any = group("any.test");
    settings->exec("delete from response_patterns where id = 2");
    auto without = std::make_shared<const Responses::Settings>(settings->db.get());
    auto with = root->snapshot()->responses();

    std::atomic<bool> stop{false};
    std::atomic<unsigned> torn{0};
    std::atomic<unsigned long> matched{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back(
            [&]
            {
                while (!stop.load())
                {
                    auto result = any.patterns().match(IpAddress("192.0.2.7"), "450 busy", -1);
                    auto got = ids(result);
                    if (got != std::vector<unsigned>{1} && got != std::vector<unsigned>{1, 2}) ++torn;
                    ++matched;
                }
            });
    for (int i = 0; i < 2000; ++i)
        any.refresh(i % 2 == 0 ? *without : *with);
    // each worker matches at least once more after the last refresh
    unsigned long seen = matched.load();
    while (matched.load() < seen + 8)
        std::this_thread::yield();
    stop = true;
    for (auto &worker : workers)
        worker.join();
    EXPECT_EQ(torn.load(), 0u);
    EXPECT_EQ(listed(any), (std::vector<unsigned>{1, 2}));
}

} // namespace

namespace
{

// Without member domains the group goes by its first alias in the aliases' order; no alias is a smarthost.
TEST_F(DomainGroupTest, AGroupWithoutDomainsIsNamedByItsFirstAlias)
{
    build();
    auto &failed = group("b.test");
    EXPECT_STREQ(failed.name().ascii(), "b.test");
    failed.add(Hostname("A.test"), true);
    EXPECT_STREQ(failed.name().ascii(), "A.test");
    EXPECT_FALSE(failed.smarthost(Hostname("a.test")));
    size_t seen = 0;
    EXPECT_EQ(failed.domains([&seen](const Status::Domain *) { ++seen; }), 0u);
    EXPECT_EQ(seen, 0u);
}

} // namespace

namespace
{

struct Road
{
    const char *shows;
    /// Members added to a record that is already validated and was tried in attempt `before`.
    const char *members;
    int64_t before;
    /// "routed" (on to the root's routing checks), or what was published.
    const char *outcome;
};

// The expiry and attempt checks at the group's door, before validation and routing.
TEST_F(DomainGroupTest, TheRoadChecksExpiryAndTheAttemptLimitFirst)
{
    build();
    auto &any = group("any.test");
    const char *expired = "failure: Message expired before delivery (5.4.7)";
    const char *exhausted = "failure: Message attempts exhausted before delivery (5.4.7)";
    const Road cases[] = {
        {"past its deadline, even within the limit", R"("maxattempts":3,"maxdelivertime":"2001-01-01 00:00:00")", 1,
         expired},
        {"3 attempts of 3 go on", R"("maxattempts":3)", 3, "routed"},
        {"the 4th of 3 stops", R"("maxattempts":3)", 4, exhausted},
        {"0 is no limit", R"("maxattempts":0)", 40, "routed"},
        {"an object is no limit", R"("maxattempts":{"a":1})", 40, "routed"},
        {"an array is no limit", R"("maxattempts":[1])", 40, "routed"},
        {"true is 1: the first goes on", R"("maxattempts":true)", 1, "routed"},
        {"true is 1: the second stops", R"("maxattempts":true)", 2, exhausted},
        {"-1 never stops", R"("maxattempts":-1)", 40, "routed"},
        {"\"-1\" never stops", R"("maxattempts":"-1")", 40, "routed"},
        {"a string is read as a number", R"("maxattempts":"3")", 4, exhausted},
        {"a double is truncated", R"("maxattempts":3.9)", 4, exhausted},
        {"null takes the configured default, no limit", R"("maxattempts":null)", 40, "routed"},
    };
    for (const auto &c : cases)
    {
        // a pool that nobody has: past the door, the root's step fails the message as unassignable
        std::string record =
            std::string(R"({"recipient":"x@any.test","extracted":true,"tags":["t"],"pool":"gone",)") + c.members;
        if (c.before > 1) record += R"(,"results":[{"attempt":)" + std::to_string(c.before - 1) + "}]";
        record += "}";
        auto message =
            std::make_shared<Email::Message>(&outcomes, settings->config->rabbit(), settings->config->email(),
                                             double(Settings::now), Norvander::JSON::parse(record.c_str()), 1, 0);
        ASSERT_EQ(message->results.attempt(), c.before) << c.shows;
        outcomes.published.clear();
        Doubles::journal().clear();
        any.add(Email::Deliverable(message, nullptr), Status::Intake::Route);
        if (std::string(c.outcome) == "routed")
        {
            EXPECT_EQ(outcomes.published, (std::vector<std::string>{"failure: No matching pool available (5.0.0)"}))
                << c.shows;
        }
        else
        {
            EXPECT_EQ(outcomes.published, (std::vector<std::string>{c.outcome})) << c.shows;
            EXPECT_TRUE(Doubles::journal().empty()) << c.shows;
        }
    }
    // every stopped message counted once, under its tag too
    EXPECT_EQ(any.expired().tags(), 1u);

    // a message not yet validated goes to a worker first: the handler gets a validator as its job, and the group
    // counts the message as under validation until the job is back; its stage comes back with it, and the root's step
    // fails the message for its pool that nobody has
    struct Keeping : Outcomes
    {
        void onJob(Threads::Worker *job) override { kept = job; }
        Threads::Worker *kept = nullptr;
    } jobs;
    auto message = std::make_shared<Email::Message>(
        &jobs, settings->config->rabbit(), settings->config->email(), double(Settings::now),
        Norvander::JSON::parse(R"({"recipient":"x@any.test","pool":"gone"})"), 1, 0);
    Doubles::journal().clear();
    any.add(Email::Deliverable(message, nullptr), Status::Intake::Route);
    auto *validator = dynamic_cast<Status::Validator *>(jobs.kept);
    ASSERT_NE(validator, nullptr);
    EXPECT_EQ(any.validating(), 1u);
    EXPECT_TRUE(any.used());
    EXPECT_TRUE(Doubles::journal().empty());
    validator->report();
    EXPECT_EQ(jobs.published, (std::vector<std::string>{"failure: No matching pool available (5.0.0)"}));
    EXPECT_EQ(any.validating(), 0u);
}

} // namespace
