// The queued reference to a message keeps its domain's count of live references, also across threads.
#include "status/deliverable.h"
#include "status/domain.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

using Email::Deliverable;

TEST(Deliverable, CopiesRaiseAndDestructionLowersTheCount)
{
    Status::Domain domain(nullptr, Norvander::Dns::Hostname("d.test"), false);
    Status::Domain other(nullptr, Norvander::Dns::Hostname("o.test"), false);
    {
        // The message is null throughout this test: the count hangs on the domain pointer alone.
        Deliverable first(nullptr, &domain);
        EXPECT_EQ(domain.deliverables(), 1u);
        Deliverable copy(first);
        EXPECT_EQ(domain.deliverables(), 2u);
        Deliverable moved(std::move(copy));
        EXPECT_EQ(domain.deliverables(), 2u) << "a move hands its count over";
        EXPECT_EQ(copy.domain(), nullptr);

        Deliverable elsewhere(nullptr, &other);
        // Assigning gives up the count on the old domain and takes one on the new: other falls to
        // 0, and domain rises to 3 for first, moved and elsewhere.
        elsewhere = first;
        EXPECT_EQ(other.deliverables(), 0u);
        EXPECT_EQ(domain.deliverables(), 3u);
        elsewhere = elsewhere;
        EXPECT_EQ(domain.deliverables(), 3u) << "self-assignment changes nothing";
        Deliverable last(nullptr, &other);
        last = std::move(moved);
        EXPECT_EQ(other.deliverables(), 0u);
        EXPECT_EQ(domain.deliverables(), 3u);
        Deliverable none;
        none = last;
        EXPECT_EQ(domain.deliverables(), 4u);
        // Assigning an empty reference just gives a count back: 4 - 1 = 3.
        none = Deliverable();
        EXPECT_EQ(domain.deliverables(), 3u);
    }
    EXPECT_EQ(domain.deliverables(), 0u);
}

// Four threads each make and drop 2000 copies of one original, so the count goes up and down from
// several threads at once; a lost update would leave it off 1 at the end.
TEST(Deliverable, CountHoldsWhenWorkersCopyAndDrop)
{
    Status::Domain domain(nullptr, Norvander::Dns::Hostname("d.test"), false);
    Deliverable original(nullptr, &domain);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&original] {
            std::vector<Deliverable> held;
            for (int i = 0; i < 2000; ++i)
                held.push_back(original);
            while (!held.empty())
                held.pop_back();
        });
    for (std::thread &worker : workers)
        worker.join();
    // The joins come first, so no copy is left and original holds the single count.
    EXPECT_EQ(domain.deliverables(), 1u);
}
