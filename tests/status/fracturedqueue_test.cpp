// The fractured queue of a domain group: its sub-queues per set of allowed source IPs and their address index, the
// random start over the sub-queues of an address, cleanup, what the group hears of parking, and merging.
#include "email/ips.h"
#include "status/domains/domains.h"
#include "status/doubles/monitor.h"
#include "status/queuefixture.h"
#include "status/queues/fracturedqueue.h"

#include "dns/ipaddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Norvander::Dns::IpAddress;
using Strings = std::vector<std::string>;

class FracturedQueueTest : public Tests::QueueTest
{
protected:
    static Email::Ips ips(const char *json) { return Email::Ips(Norvander::JSON::parse(json)); }

    /// A message allowed the addresses of the JSON array, or any when null.
    Email::Deliverable allowed(int n, const char *json = nullptr)
    {
        // The fragment starts with a comma because it is added to the members the fixture writes
        // itself.
        return message(n, json == nullptr ? "" : std::string(R"(,"ips":)") + json);
    }

    // Zero stands for no message, so the tests number theirs from 1.
    static int number(const Email::Deliverable &deliverable)
    {
        return deliverable.empty() ? 0 : static_cast<int>(deliverable.message()->record.value()["n"].numeric());
    }

    // The filter that takes whatever comes first.
    static bool any(const Email::Deliverable &) { return true; }
};

const char *const ab = R"(["192.0.2.7","192.0.2.8"])";

// A message goes to the sub-queue of its exact set of addresses, whatever their order. Without a
// set it goes to the main queue, which serves every address.
TEST_F(FracturedQueueTest, OneSubQueuePerSetAndTheMainQueueForTheRest)
{
    Status::FracturedQueue queue(root.get(), group.get(), 0);
    queue.append(allowed(1));
    queue.append(allowed(2, ab));
    queue.append(allowed(3, R"(["192.0.2.8","192.0.2.7"])"));
    ASSERT_EQ(queue.subqueues().size(), 1u) << "the same set in another order";
    // Asking again for a known set gives the existing sub-queue.
    Status::Queue *shared = queue.subqueue(ips(ab));
    EXPECT_EQ(numbers(*shared), (std::vector<int>{2, 3}));
    EXPECT_EQ(numbers(queue.mainQueue()), std::vector<int>{1});
    EXPECT_EQ(queue.indexed(IpAddress("192.0.2.7")), std::vector<Status::Queue *>{shared});
    EXPECT_EQ(queue.indexed(IpAddress("192.0.2.8")), std::vector<Status::Queue *>{shared});
    EXPECT_EQ(queue.inmemory(), 3u);
    EXPECT_FALSE(queue.empty(IpAddress("192.0.2.9")));

    // an address that no set allows reads the main queue only
    EXPECT_EQ(number(queue.extract_one(IpAddress("192.0.2.9"), any)), 1);
    EXPECT_TRUE(queue.extract_one(IpAddress("192.0.2.9"), any).empty());
    EXPECT_TRUE(queue.empty(IpAddress("192.0.2.9")));
    // The main queue is empty by now, but the shared sub-queue still has messages for this
    // address.
    EXPECT_FALSE(queue.empty(IpAddress("192.0.2.7")));
    // Message 2 was appended before 3 and comes out first.
    EXPECT_EQ(number(queue.extract_one(IpAddress("192.0.2.8"), any)), 2);
    EXPECT_EQ(queue.inmemory(), 1u);
}

TEST_F(FracturedQueueTest, WhateverTheRandomStartTheOnlyMatchIsFoundBeforeTheMainQueue)
{
    Status::FracturedQueue queue(root.get(), group.get(), 0);
    queue.append(allowed(1, ab));
    queue.append(allowed(7, R"(["192.0.2.7","192.0.2.9"])"));
    queue.append(allowed(8, R"(["192.0.2.7","192.0.2.10"])"));
    // The filter would accept this one too. Getting 3 would mean that the main queue was read too
    // early.
    queue.append(allowed(3));
    ASSERT_EQ(queue.indexed(IpAddress("192.0.2.7")).size(), 3u);
    auto small = [](const Email::Deliverable &deliverable) { return number(deliverable) < 5; };
    // Repeated because the start is random and a single draw could begin at the right sub-queue by
    // luck.
    for (int draw = 0; draw < 30; ++draw)
    {
        ASSERT_EQ(number(queue.extract_one(IpAddress("192.0.2.7"), small)), 1) << "draw " << draw;
        // Puts the message back, so that each draw starts from the same contents.
        queue.append(allowed(1, ab));
    }
    EXPECT_EQ(queue.inmemory(), 4u);
}

TEST_F(FracturedQueueTest, CleanupKeepsASubQueueThatStillParks)
{
    Status::FracturedQueue queue(root.get(), group.get(), 100);
    // Comes before the first message, so that the sub-queue is created while the whole queue is
    // paused.
    queue.paused(true);
    // Keeps a hold on the message, so that its processed flag can be read after the append.
    std::vector<Email::Deliverable> messages{allowed(1, ab)};
    queue.append(messages.back());
    Status::Queue *parking = queue.subqueue(ips(ab));
    EXPECT_TRUE(parking->paused()) << "a set that first shows up in a paused group starts paused";
    EXPECT_TRUE(messages.back().message()->processed) << "parked";
    // Asking for an unknown set creates an empty sub-queue, which gives cleanup() something to
    // remove.
    Status::Queue *idle = queue.subqueue(ips(R"(["192.0.2.9","192.0.2.10"])"));
    ASSERT_EQ(queue.subqueues().size(), 2u);

    queue.cleanup();
    ASSERT_EQ(queue.subqueues().size(), 1u);
    EXPECT_EQ(queue.subqueues().begin()->second.get(), parking);
    EXPECT_EQ(queue.indexed(IpAddress("192.0.2.7")), std::vector<Status::Queue *>{parking});
    EXPECT_TRUE(queue.indexed(IpAddress("192.0.2.9")).empty()) << "no entry left for the one that went";
    (void)idle;
    // The parked message still counts towards the total, so its sub-queue must survive the
    // cleanup.
    EXPECT_EQ(queue.inrabbit(), 1u);
    EXPECT_EQ(queue.total(), 1u);
}

// The group hears about the queue as a whole: once when the first sub-queue starts to park and
// once when the last has stopped.
TEST_F(FracturedQueueTest, TheGroupHearsOnceWhenParkingStartsAndOnceWhenItHasEnded)
{
    // a console monitor is open, and the group has a domain to show
    root->monitors(1);
    group->add(&root->domains().get(Norvander::Dns::Hostname("q.test"), false));
    Doubles::Monitor monitor;
    monitor.subscribe(group.get(), false);
    monitor.take();
    Status::FracturedQueue queue(root.get(), group.get(), 100);
    queue.paused(true);
    queue.append(allowed(1, ab));
    // A second sub-queue starts to park, yet the group has already been told.
    queue.append(allowed(2, R"(["192.0.2.9","192.0.2.10"])"));
    EXPECT_EQ(monitor.take(), Strings{"overflown"});
    // Ends the parking of this sub-queue only.
    queue.subqueue(ips(ab))->limit(0);
    EXPECT_TRUE(monitor.take().empty()) << "one still parks";
    queue.subqueue(ips(R"(["192.0.2.9","192.0.2.10"])"))->limit(0);
    EXPECT_EQ(monitor.take(), Strings{"flushed"});

    // sub-queues destroyed while they park end their parking first: the group hears of it
    queue.append(allowed(3, R"(["192.0.2.11","192.0.2.12"])"));
    EXPECT_EQ(monitor.take(), Strings{"overflown"});
    // The sub-queue is destroyed while it parks, so "flushed" has to be sent on the way.
    queue.release(true);
    EXPECT_TRUE(queue.subqueues().empty());
    EXPECT_EQ(monitor.take(), Strings{"flushed"});
    monitor.leave();
    // Takes back the count added at the start of the test.
    root->monitors(-1);
}

// Where both queues know a set, the receiving one keeps its sub-queue. A set it lacks moves over
// as the same object, with a new group and handler.
TEST_F(FracturedQueueTest, AfterAMergeAnAddressReachesTheSurvivingSubQueueOnly)
{
    auto other = std::make_unique<Status::DomainGroup>(root.get(), Norvander::Dns::Hostname("r.test"),
                                                       Norvander::Dns::Error::ServerFailure);
    const char *cd = R"(["192.0.2.9","192.0.2.10"])";
    // On the heap, so that it can be destroyed while the queue it was merged into lives on.
    auto from = std::make_unique<Status::FracturedQueue>(root.get(), group.get(), 0);
    Status::FracturedQueue into(root.get(), other.get(), 0);
    from->append(allowed(1, ab));
    from->append(allowed(2, cd));
    from->append(allowed(3));
    into.append(allowed(4, ab));
    // Both pointers are taken before the merge, to show afterwards that the objects are the same
    // ones.
    Status::Queue *survivor = into.subqueue(ips(ab));
    Status::Queue *moved = from->subqueue(ips(cd));

    from->transfer(into);
    EXPECT_TRUE(from->subqueues().empty());
    EXPECT_EQ(from->inmemory(), 0u);
    ASSERT_EQ(into.subqueues().size(), 2u);
    EXPECT_EQ(into.subqueue(ips(ab)), survivor);
    EXPECT_EQ(into.subqueue(ips(cd)), moved) << "a set the other had not moves over with its messages";
    EXPECT_EQ(numbers(*moved), std::vector<int>{2});
    EXPECT_EQ(moved->group(), other.get());
    EXPECT_EQ(moved->handler(), &into);
    EXPECT_EQ(into.indexed(IpAddress("192.0.2.7")), std::vector<Status::Queue *>{survivor});
    EXPECT_EQ(into.indexed(IpAddress("192.0.2.9")), std::vector<Status::Queue *>{moved});
    // the shared set's messages of the merged queue were let go; the main queue's too
    EXPECT_EQ(number(into.extract_one(IpAddress("192.0.2.7"), any)), 4);
    EXPECT_TRUE(into.extract_one(IpAddress("192.0.2.7"), any).empty());
    // Message 4 has just been taken out, which leaves message 2 in the sub-queue that moved.
    EXPECT_EQ(into.inmemory(), 1u);
    // The sub-queue that moved must not depend on its former owner, which is destroyed first.
    from.reset();
    into.release(true);
}

} // namespace
