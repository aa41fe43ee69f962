// The search of an idle connection for its next message, over the pairs of its MTA with two destination groups:
// which queue it looks into, which message wins, what goes back to its domain, and which messages it must leave
// where they are.
#include "config/localips.h"
#include "email/message.h"
#include "identifier/expirabledomain.h"
#include "result/connection.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/failure.h"
#include "status/mtaipfixture.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtas.h"
#include "status/mtas/nextdelivery.h"
#include "status/pools/pooldomaingroup.h"
#include "status/queues/fracturedqueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using Norvander::Dns::Hostname;
using Norvander::Dns::IpAddress;
using State = Status::Pipe::Status;
using Tests::now;
using Tests::tags;

/// The pair with the remote IP serves the groups of one.test (the fixture's) and two.test, in that order.
class NextDeliveryTest : public Tests::MtaIpTest
{
protected:
    void SetUp() override
    {
        MtaIpTest::SetUp();
        first = group();
        // two.test has two remote IPs, the pair's and another
        Identifier::ExpirableDomain identity;
        for (const char *address : {"198.51.100.25", "198.51.100.26"})
            identity.ips.update(Hostname("mx.two.test"), IpAddress(address), 10, 0, 3600, now);
        second = std::make_unique<Status::DomainGroup>(root.get(), Hostname("two.test"), identity, nullptr);
        other = std::make_unique<Status::Domain>(root.get(), Hostname("two.test", false), false);
        latter = mta->domaingroup(second.get(), true);
        pair->add(latter);
        deliverable();
        join();
        other->install(second.get());
        connection = pipe(State::idle, now);
    }

    void TearDown() override
    {
        Doubles::destroyPipes();
        pair.reset();
        if (mta != nullptr) mta->pool()->domaingroups().map().erase(second.get());
        // the MTA's pairs go with it, before their groups
        release();
        other.reset();
        second.reset();
        MtaIpTest::TearDown();
    }

    /// A message of that domain with these extra members of its record.
    Email::Deliverable message(Status::Domain *to, const std::string &members = "")
    {
        std::string record = std::string(R"({"recipient": "a@)") + to->name().utf8() + R"(", "tags": ["a"])" +
                             (members.empty() ? "" : ", " + members) + "}";
        auto made = std::make_shared<Email::Message>(&outcomes, settings->config->rabbit(), settings->config->email(),
                                                     now, Norvander::JSON::parse(record.c_str()), ++serial, 0);
        return Email::Deliverable(made, to);
    }

    Status::NextDelivery search() { return Status::NextDelivery(root.get(), pair.get(), pair->groups(), connection); }

    /// The queues of one group by level: its own, its pool's, its domain group's.
    static Status::Queue &own(Status::MtaDomainGroup *group) { return group->queue(); }
    static Status::Queue &pooled(Status::MtaDomainGroup *group) { return group->pooldomaingroup()->queue(); }
    static Status::FracturedQueue &fractured(Status::MtaDomainGroup *group) { return group->domaingroup()->queue(); }

    Status::MtaDomainGroup *first = nullptr;
    Status::MtaDomainGroup *latter = nullptr;
    std::unique_ptr<Status::DomainGroup> second;
    std::unique_ptr<Status::Domain> other;
    Status::Pipe *connection = nullptr;
};

TEST_F(NextDeliveryTest, NothingQueuedOrAPausedPairFindsNothingAndSeesNothing)
{
    Status::NextDelivery empty = search();
    EXPECT_TRUE(empty.deliverable.empty());
    EXPECT_FALSE(empty.seen);

    // A failed reverse lookup of the MTA (servfail) holds its deliveries.
    build({}, Norvander::Dns::Error(2));
    first = group();
    connection = pipe(State::idle, now);
    ASSERT_TRUE(pair->paused(true));
    own(first).append(deliverable());
    Status::NextDelivery paused = search();
    EXPECT_TRUE(paused.deliverable.empty());
    EXPECT_FALSE(paused.seen);
    EXPECT_EQ(own(first).size(), 1u);
}

struct IdleCase
{
    const char *what;
    double maxidletime;
    /// Seconds from now to the pair's next attempt.
    double next;
    bool taken;
};

TEST_F(NextDeliveryTest, AGroupWhoseNextAttemptLiesBeyondTheIdleTimeIsSeenButNotSearched)
{
    const std::vector<IdleCase> cases = {
        {"200 s away, 120 s idle", 120, 200, false},
        {"100 s away, 120 s idle", 120, 100, true},
        {"two hours away, 0 means 3600 s", 0, 7200, false},
        {"200 s away, 0 means 3600 s", 0, 200, true},
    };
    setting(first).ip.maxmessages = 1;
    for (const auto &row : cases)
    {
        setting(first).connection.connection_maxidletime = row.maxidletime;
        // one message a minute over the pair, the last attempt 60 s before the next
        Doubles::facts(connection).time = now + row.next - 60;
        pair->onError(connection, tags("a"), Tests::failure(now, Tests::local, Tests::remote, false, true));
        own(first).append(message(domain.get()));
        Status::NextDelivery next = search();
        EXPECT_TRUE(next.seen) << row.what;
        EXPECT_EQ(!next.deliverable.empty(), row.taken) << row.what;
        EXPECT_EQ(own(first).size(), row.taken ? 0u : 1u) << row.what;
        if (row.taken)
        {
            EXPECT_EQ(next.time, now + row.next) << row.what;
        }
        own(first).release(false);
    }
}

struct LevelCase
{
    const char *what;
    /// The queues holding a message, as "<group><level>": "a0" the first group's own, "b2" the second's fractured.
    std::vector<std::string> queued;
    /// Which one is found.
    std::string found;
    /// The queues still holding their message afterwards (the loser put back goes to its group's fractured queue).
    std::vector<std::string> left;
};

TEST_F(NextDeliveryTest, LaterGroupsWinAtTheirLevelOrBetterAndTheLoserGoesBackToItsDomain)
{
    const std::vector<LevelCase> cases = {
        {"equal levels: the second group's wins", {"a0", "b0"}, "b0", {"a2"}},
        {"after an own-queue find only own queues", {"a0", "b1", "b2"}, "a0", {"b1", "b2"}},
        {"after a pool find no fractured queue", {"a1", "b2"}, "a1", {"b2"}},
        {"an own queue beats an earlier pool find", {"a1", "b0"}, "b0", {"a2"}},
        {"two fractured finds: the later wins", {"a2", "b2"}, "b2", {"a2"}},
        {"a group's own queue before its pool's", {"a0", "a1"}, "a0", {"a1"}},
    };
    for (const auto &row : cases)
    {
        std::map<std::string, Email::Deliverable> made;
        for (const auto &name : row.queued)
        {
            Status::MtaDomainGroup *group = name[0] == 'a' ? first : latter;
            Email::Deliverable queued = message(name[0] == 'a' ? domain.get() : other.get());
            made[name] = queued;
            if (name[1] == '0') own(group).append(queued);
            if (name[1] == '1') pooled(group).append(queued);
            if (name[1] == '2') fractured(group).append(queued);
        }
        Status::NextDelivery next = search();
        EXPECT_TRUE(next.seen) << row.what;
        EXPECT_EQ(next.deliverable.message(), made[row.found].message()) << row.what;
        EXPECT_EQ(next.time, 0.0) << row.what;

        std::vector<std::string> left;
        for (Status::MtaDomainGroup *group : {first, latter})
        {
            std::string prefix = group == first ? "a" : "b";
            if (!own(group).empty()) left.push_back(prefix + "0");
            if (!pooled(group).empty()) left.push_back(prefix + "1");
            if (!fractured(group).empty()) left.push_back(prefix + "2");
            own(group).release(false);
            pooled(group).release(false);
            fractured(group).release(false);
        }
        EXPECT_EQ(left, row.left) << row.what;
    }
}

struct RestrictionCase
{
    const char *what;
    /// Extra members of the message's record.
    std::string members;
    /// A pair of addresses this attempt already tried, local first; empty for none.
    std::vector<const char *> tried;
    bool taken;
};

TEST_F(NextDeliveryTest, MessagesThePairMayNotTryStayQueued)
{
    // Another sending MTA of the root.
    LocalIps ips = Tests::none();
    ips.insert(IpAddress("192.0.2.99"));
    root->mtas().refresh(ips);
    double deadline = ev_time() + 5;
    while (root->mtas().pending() > 0 && ev_time() < deadline)
        ev_run(loop.loop(), EVRUN_ONCE);
    loop.at(now);
    ASSERT_NE(root->mtas().get(IpAddress("192.0.2.99")), nullptr);

    const std::vector<RestrictionCase> cases = {
        {"tried over this pair", "", {"192.0.2.10", "198.51.100.25"}, false},
        {"tried from this address to another", "", {"192.0.2.10", "198.51.100.26"}, true},
        {"greylisted from another existing MTA", R"("nextattempt": {"from": "192.0.2.99"})", {}, false},
        {"greylisted from an address without MTA", R"("nextattempt": {"from": "192.0.2.98"})", {}, true},
        {"greylisted from an MTA the message no longer allows",
         R"("nextattempt": {"from": "192.0.2.99"}, "ips": ["192.0.2.10"])",
         {},
         true},
        {"greylisted from this MTA", R"("nextattempt": {"from": "192.0.2.10"})", {}, true},
        {"greylisted to another remote IP of the group", R"("nextattempt": {"to": "198.51.100.26"})", {}, false},
        {"greylisted to this remote IP", R"("nextattempt": {"to": "198.51.100.25"})", {}, true},
        {"greylisted to an address the group no longer has", R"("nextattempt": {"to": "198.51.100.27"})", {}, true},
    };
    for (const auto &row : cases)
    {
        Email::Deliverable queued = message(other.get(), row.members);
        if (!row.tried.empty()) queued.message()->results.tried(IpAddress(row.tried[0]), IpAddress(row.tried[1]));
        fractured(latter).append(queued);
        Status::NextDelivery next = search();
        EXPECT_TRUE(next.seen) << row.what;
        EXPECT_EQ(next.deliverable.message() == queued.message(), row.taken) << row.what;
        EXPECT_EQ(fractured(latter).empty(), row.taken) << row.what;
        fractured(latter).release(false);
    }

    // A message the connection itself cannot carry stays too.
    Doubles::facts(connection).usable = [](const Email::Deliverable &) { return false; };
    own(first).append(message(domain.get()));
    EXPECT_TRUE(search().deliverable.empty());
    EXPECT_EQ(own(first).size(), 1u);
}

} // namespace
