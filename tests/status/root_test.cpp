// The delivery-state root over a small settings database and the recording doubles of what it owns: its intake,
// its tag parking, releases, catch-up, the watcher walk over the delivery tree, and its counted DNS front end.
#include "config/localips.h"
#include "email/handler.h"
#include "email/message.h"
#include "fixtures/dnsservers.h"
#include "dns/hostname.h"
#include "dns/ipaddresses.h"
#include "dns/mxrecords.h"
#include "rabbitmq/temporary.h"
#include "status/base/tags.h"
#include "status/clock.h"
#include "status/doubles/journal.h"
#include "status/doubles/monitor.h"
#include "status/doubles/parking.h"
#include "status/events.h"
#include "status/mta.h"
#include "status/paused.h"
#include "status/pool.h"
#include "status/pools.h"
#include "status/recorder.h"
#include "status/root.h"
#include "status/settings.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Norvander::JSON::Value;
using Strings = std::vector<std::string>;
using Tests::Settings;

Status::Tag tag(const char *text)
{
    return Status::Tag(Value(text));
}

/// Where the messages' outcomes went.
class Outcomes : public Email::Handler
{
public:
    void ack(unsigned long) override {}
    void reject(unsigned long) override {}
    int type() const override { return 0; }
    void onJob(Threads::Worker *) override {}
    void toOutbox(const std::shared_ptr<Email::Message> &message, bool, long) override { keep("outbox", message); }
    void toDeliveryStatusNotifications(const char *, const Norvander::JSON::Value &) override {}
    void toFailures(const std::shared_ptr<Email::Message> &message) override { keep("failure", message); }
    void toSuccess(const std::shared_ptr<Email::Message> &message) override { keep("success", message); }

    /// "failure: Missing destination address (5.1.0)": the queue and the last result's description and status.
    Strings published;

private:
    void keep(const char *where, const std::shared_ptr<Email::Message> &message)
    {
        Value results = message->record.value()["results"];
        std::string text = where;
        if (results.type() == fjson_type_array && results.size() > 0)
        {
            Value last = results.get(static_cast<int>(results.size() - 1));
            text += std::string(": ") + (last["description"].c_str() ? last["description"].c_str() : "null") +
                    " (" + (last["status"].c_str() ? last["status"].c_str() : "") + ")";
            if (last["code"].type() != fjson_type_null) text += std::string(" ") + last["code"].c_str();
        }
        published.push_back(text);
    }
};

/// A loop whose clock stands still at the settings' time, the settings and the root built over them.
class RootTest : public testing::Test
{
protected:
    void SetUp() override { Doubles::journal().clear(); }

    void build()
    {
        root = std::make_unique<Status::Root>(&loop, nullptr, nullptr, *settings.config, settings.snapshot(), nullptr,
                                              nullptr);
        Doubles::journal().clear();
    }

    /// One sending MTA, which the doubles give every message.
    void mta()
    {
        LocalIps ips(LocalIps(), true);
        ips.clear();
        ips.insert(Norvander::Dns::IpAddress("192.0.2.7"));
        root->mtas().refresh(ips);
    }

    std::shared_ptr<Email::Message> message(const char *record)
    {
        return std::make_shared<Email::Message>(&outcomes, settings.config->rabbit(), settings.config->email(),
                                                double(Settings::now), Norvander::JSON::parse(record), 1, 0);
    }

    Tests::Clock loop{double(Settings::now)};
    Settings settings;
    Outcomes outcomes;
    std::unique_ptr<Status::Root> root;
};

struct Intake
{
    const char *shows;
    const char *record;
    /// Edits the message before it is taken in (the rewrite actions of its consumption).
    std::function<void(Email::Message &)> rewrite;
    bool accepted;
    const char *published;
    uint64_t consumed;
    /// Of the tags "a" and "b": the MTA's messages without recipient, the root's failed by rewrite.
    unsigned long norecipient, rewritten;
};

void final(Email::Message &message)
{
    message.rewritable = false;
    message.nextattempt.decide(Email::NextAttempt::Rewrite);
}

TEST_F(RootTest, TheIntakeOfAMessage)
{
    settings.suppress("example.com", 550, "5.1.1", "Domain suppressed");
    settings.suppress("exact@example.org", 551, "5.1.2", "Address suppressed");
    settings.suppress("other.example", 552, "5.1.3", "Never reached");
    settings.pause(1, 7, "a");
    build();
    mta();
    const Intake cases[] = {
        {"no recipient, counted once per tag", R"({"tags":["a","b"]})", nullptr, true,
         "failure: Missing destination address (5.1.0)", 1, 2, 0},
        {"a null recipient", R"({"recipient":null,"tags":["a"]})", nullptr, true,
         "failure: Missing destination address (5.1.0)", 1, 1, 0},
        {"a recipient that is no address", R"({"recipient":"not an address","tags":["b"]})", nullptr, true,
         "failure: Bad destination mailbox address syntax (5.1.3)", 1, 1, 0},
        {"a message seen before is not consumed again", R"({"seen":true,"tags":["a"]})", nullptr, true,
         "failure: Missing destination address (5.1.0)", 0, 1, 0},
        {"the suppressed domain in another case", R"({"recipient":"Someone@EXAMPLE.Com","tags":["a"]})", nullptr,
         true, "failure: Domain suppressed (5.1.1) 550", 1, 0, 0},
        {"the exact suppressed address", R"({"recipient":"exact@example.org"})", nullptr, true,
         "failure: Address suppressed (5.1.2) 551", 1, 0, 0},
        {"the suppressed local part in another case is not suppressed", R"({"recipient":"Exact@example.org"})",
         nullptr, true, "", 1, 0, 0},
        {"another domain is not suppressed", R"({"recipient":"someone@example.net"})", nullptr, true, "", 1, 0, 0},
        {"a final trigger failed it", R"({"recipient":"someone@example.net","tags":["a","b"]})",
         [](Email::Message &m) {
             m.nextattempt.fail();
             final(m);
         },
         true, "failure: Failed by rewrite rule (5.7.1)", 1, 0, 2},
        {"a final trigger delayed it", R"({"recipient":"someone@example.net","tags":["a"]})",
         [](Email::Message &m) {
             m.nextattempt.delay(600);
             final(m);
         },
         true, "outbox: Delayed by rewrite rule (4.0.0)", 1, 0, 0},
        {"a rewrite that was not final leaves it to the domain", R"({"recipient":"someone@example.net"})",
         [](Email::Message &m) {
             m.nextattempt.fail();
             m.nextattempt.decide(Email::NextAttempt::Rewrite);
         },
         true, "", 1, 0, 0},
        {"a fail action before a suppressed recipient: the rewrite wins",
         R"({"recipient":"someone@example.com","tags":["b"]})",
         [](Email::Message &m) {
             m.nextattempt.fail();
             final(m);
         },
         true, "failure: Failed by rewrite rule (5.7.1)", 1, 0, 1},
    };
    for (const auto &c : cases)
    {
        auto before = root->consumed().total();
        auto *sender = root->mtas().get();
        auto norecipient = sender->counter()(tag("a"), Settings::now) + sender->counter()(tag("b"), Settings::now);
        auto rewritten = root->rewritten()(tag("a"), Settings::now) + root->rewritten()(tag("b"), Settings::now);
        outcomes.published.clear();

        auto m = message(c.record);
        if (c.rewrite) c.rewrite(*m);
        EXPECT_EQ(root->add(m), c.accepted) << c.shows;
        EXPECT_EQ(outcomes.published, *c.published ? Strings{c.published} : Strings{}) << c.shows;
        EXPECT_EQ(root->consumed().total() - before, c.consumed) << c.shows;
        EXPECT_EQ(sender->counter()(tag("a"), Settings::now) + sender->counter()(tag("b"), Settings::now) -
                      norecipient,
                  c.norecipient)
            << c.shows;
        EXPECT_EQ(root->rewritten()(tag("a"), Settings::now) + root->rewritten()(tag("b"), Settings::now) - rewritten,
                  c.rewritten)
            << c.shows;
    }
}

TEST_F(RootTest, AnUntaggedPauseRefusesEverythingUncounted)
{
    settings.suppress("example.com", 550, "5.1.1", "Domain suppressed");
    settings.pause(3, 0, "");
    build();
    mta();
    for (const char *record : {R"({"tags":["a"]})", R"({"recipient":"not an address"})",
                               R"({"recipient":"someone@example.com"})", R"({"recipient":"someone@example.net"})"})
    {
        auto m = message(record);
        std::string before = m->record.value().str();
        EXPECT_FALSE(root->add(m)) << record;
        EXPECT_EQ(m->record.value().str(), before) << record;
        EXPECT_FALSE(m->processed) << record;
    }
    EXPECT_EQ(root->consumed().total(), 0u);
    EXPECT_EQ(root->mtas().get()->counter().all().total(), 0u);
    EXPECT_TRUE(outcomes.published.empty());

    // Coming from the broker, a refused message goes straight back.
    auto m = message(R"({"recipient":"someone@example.net"})");
    root->onReceived(nullptr, m);
    EXPECT_TRUE(m->processed);
    EXPECT_EQ(outcomes.published, Strings{"outbox"});
}

TEST_F(RootTest, WithoutASendingMtaTheResultHasNoMtaFacts)
{
    build();
    EXPECT_TRUE(root->add(message(R"({"tags":["a"]})")));
    EXPECT_EQ(outcomes.published, Strings{"failure: Missing destination address (5.1.0)"});
}

TEST_F(RootTest, TheParkingOfPausedTags)
{
    settings.pause(1, 7, "a");
    settings.pause(2, 0, "b");
    build();
    Status::Tags tags(Norvander::JSON::parse(R"(["x","b","a"])"));
    auto *b = root->parking(tags);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b, root->parking(tag("b"))) << "one holder per tag";
    EXPECT_EQ(root->parking(Status::Tags(Norvander::JSON::parse(R"(["a","b"])"))), root->parking(tag("a")));
    EXPECT_EQ(root->parking(Status::Tags(Norvander::JSON::parse(R"(["x","y"])"))), nullptr);
    EXPECT_EQ(root->parking(Status::Tags()), nullptr);
    EXPECT_EQ(Doubles::journal(), (Strings{"parking( tag:b)", "parking( tag:a)"}));

    EXPECT_EQ(root->parked(tag("b")), 0u);
    EXPECT_EQ(root->parked(tag("x")), 0u) << "a tag without a holder";
    message(R"({"recipient":"someone@example.net"})")->park(b);
    message(R"({"recipient":"someone@example.net"})")->park(b);
    message(R"({"recipient":"someone@example.net"})")->park(root->parking(tag("a")));
    EXPECT_EQ(root->parked(tag("b")), 2u);
    Strings listed;
    EXPECT_EQ(root->parked([&](const Status::Tag &t, unsigned long n) {
        listed.push_back(std::string(t.bytes()) + "=" + std::to_string(n));
    }),
              3u);
    EXPECT_EQ(listed, (Strings{"a=1", "b=2"}));
}

TEST_F(RootTest, ReleasesGoThroughTheContainersInOrder)
{
    settings.pause(1, 7, "a");
    build();
    root->parking(tag("a"));
    root->parking(tag("b"));
    Doubles::journal().clear();

    root->release(tag("a"));
    root->release(false);
    EXPECT_EQ(Doubles::journal(),
              (Strings{"domaingroups.release(a)", "pools.release(a)", "mtas.release(a)", "domains.release(a)",
                       "domaingroups.release(false)", "pools.release(false)", "mtas.release(false)",
                       "domains.release(false)"}));
    EXPECT_NE(root->parking(Status::Tags(Norvander::JSON::parse(R"(["a"])"))), nullptr);
    Doubles::journal().clear();

    root->release(true);
    auto &journal = Doubles::journal();
    ASSERT_EQ(journal.size(), 6u);
    std::sort(journal.begin() + 4, journal.end());
    EXPECT_EQ(journal, (Strings{"domaingroups.release(true)", "pools.release(true)", "mtas.release(true)",
                                "domains.release(true)", "~parking( tag:a)", "~parking( tag:b)"}));
    journal.clear();

    // Destroying the root lets go of everything once more, the holders made since included.
    root->parking(tag("c"));
    journal.clear();
    root.reset();
    ASSERT_GE(journal.size(), 5u);
    EXPECT_EQ(Strings(journal.begin(), journal.begin() + 5),
              (Strings{"domaingroups.release(true)", "pools.release(true)", "mtas.release(true)",
                       "domains.release(true)", "~parking( tag:c)"}));
}

TEST_F(RootTest, TheCatchUpOfAMonitor)
{
    settings.pause(4, 0, "");
    settings.pause(2, 7, "");
    settings.pause(5, 7, "b");
    settings.pause(6, 0, "a");
    settings.error(7, 7, "", "untagged");
    settings.error(8, 0, "b", "for b");
    settings.error(9, 7, "a", "for a");
    build();

    Tests::Recorder recorder;
    root->onConnected(&recorder);
    EXPECT_EQ(recorder.events,
              (Strings{R"({"event":"paused","id":2,"cluster":false})", R"({"event":"paused","id":4,"cluster":true})",
                       R"({"event":"paused","tag":"a","id":6,"cluster":true})",
                       R"({"event":"paused","tag":"b","id":5,"cluster":false})",
                       R"({"event":"blocked","id":7,"code":550,"extended":"5.7.1","description":"untagged",)"
                       R"("cluster":false})",
                       R"({"event":"blocked","tag":"a","id":9,"code":550,"extended":"5.7.1","description":"for a",)"
                       R"("cluster":false})",
                       R"({"event":"blocked","tag":"b","id":8,"code":550,"extended":"5.7.1","description":"for b",)"
                       R"("cluster":true})"}));
    EXPECT_EQ(Doubles::journal(),
              (Strings{"domaingroups.catchup()", "mtas.catchup(parts)", "pools.catchup(parts)", "ips.catchup"}));

    recorder.events.clear();
    Doubles::journal().clear();
    root->onConnected(&recorder, tag("b"));
    EXPECT_EQ(recorder.events,
              (Strings{R"({"event":"paused","id":2,"cluster":false})", R"({"event":"paused","id":4,"cluster":true})",
                       R"({"event":"paused","tag":"b","id":5,"cluster":false})",
                       R"({"event":"blocked","id":7,"code":550,"extended":"5.7.1","description":"untagged",)"
                       R"("cluster":false})",
                       R"({"event":"blocked","tag":"b","id":8,"code":550,"extended":"5.7.1","description":"for b",)"
                       R"("cluster":true})"}));
    EXPECT_EQ(Doubles::journal(), (Strings{"domaingroups.catchup(b)", "mtas.catchup(b, parts)",
                                           "pools.catchup(b, parts)", "ips.catchup(b)"}));
}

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
    for (auto *monitor : {&all, &tagged, &other, &pool, &mta}) monitor->take();

    // The broker layer's events go to the root's own monitors, once per subscription.
    root->send(Events::Message("consumer"));
    EXPECT_EQ(all.take(), Strings{"consumer"});
    EXPECT_EQ(tagged.take(), Strings{"consumer"});
    EXPECT_EQ(other.take(), Strings{"consumer"});
    EXPECT_TRUE(pool.take().empty());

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
    EXPECT_TRUE(watchers.monitored(false));
    all.leave();
    EXPECT_TRUE(watchers.monitored(false)) << "the pool is followed for all messages";
    pool.leave();
    EXPECT_FALSE(watchers.monitored(false)) << "only tags are followed now";
    EXPECT_TRUE(watchers.monitored(true));
    root->monitors(-1);
    EXPECT_FALSE(watchers.monitored(true));
}

/// Counts what a lookup hands on; the answers arrive later from the loop.
class Answers : public Norvander::Dns::Handler
{
public:
    void onResolved(const char *name, Norvander::Dns::MxRecords &&) override { seen.push_back(std::string("mx ") + name); }
    void onResolved(const char *name, Norvander::Dns::IpAddresses &&addresses) override
    {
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

TEST_F(RootTest, TheDnsFrontEndCountsLookupsAgainstTheTestNameServer)
{
    Fixtures::DnsServers::ensure();
    build();
    auto *dns = root->dns();
    Answers answers, forgotten;
    dns->mxrecords("mx.test", &answers);
    dns->ips("a.test", 0, &answers);
    dns->hostname(Norvander::Dns::IpAddress("192.0.2.1"), &answers);
    dns->ips("nothere.test", 4, &answers);
    dns->ips("a.test", 4, &forgotten)->forget();
    EXPECT_EQ(dns->active(), 5u);
    EXPECT_EQ(dns->started().read(Settings::now), 5u);
    EXPECT_TRUE(answers.seen.empty()) << "answers never come from within the call";

    double deadline = ev_time() + 10;
    while (dns->active() > 0 && ev_time() < deadline) ev_run(loop.loop(), EVRUN_ONCE);
    EXPECT_EQ(dns->active(), 0u);
    EXPECT_EQ(dns->completed().read(Settings::now), 5u);
    std::sort(answers.seen.begin(), answers.seen.end());
    EXPECT_EQ(answers.seen, (Strings{"error nothere.test: rcode 3 (NXDOMAIN): Non-Existent Domain", "ips a.test 3", "mx mx.test",
                                     "ptr a.test"}));
    EXPECT_TRUE(forgotten.seen.empty());
}

} // namespace
