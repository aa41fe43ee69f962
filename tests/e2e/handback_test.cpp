/*
 * Records that a queue hands back to the outbox outlive a kill -9 of the broker in the second after the move: retries
 * that their delayed queue dead-letters back once their delay is over, and records parked by a program that died,
 * which their parking queue dead-letters back once "temporary-expires" is over. Nobody consumes the outbox meanwhile
 * (the program is killed first), so each move is seen in the queues' counts and the broker is killed 0.3 s later.
 * Afterwards a fresh program delivers every record, each with its result; what reached a sink twice is a duplicate,
 * which at-least-once allows and the test prints. A binary of its own (its own namespace, broker, sinks and settings),
 * since it kills the broker.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <map>
#include <set>
#include <thread>

namespace
{

using E2e::Harness;
using E2e::idHeader;
using E2e::Program;

/// Retries to d4.test, whose sink refuses them for now, wait this long in their delayed queue.
constexpr int delay = 8;
const char *const delayed = "outbox+0008";
/// Parked records (d3.test is paused) go back to the outbox this long after they were parked.
constexpr int expires = 25;
constexpr int retries = 40, parked = 40;

std::string record(int id, const std::string &domain)
{
    std::string recipient = "id" + std::to_string(id) + "@" + domain;
    std::string mime = "From: s@" + domain + "\\r\\nTo: " + recipient + "\\r\\n" + idHeader + std::to_string(id) +
                       "\\r\\nSubject: handed back\\r\\n\\r\\nmessage " + std::to_string(id) + "\\r\\n";
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + R"(","mime":")" + mime +
           R"(","retries":[)" + std::to_string(delay) + "]}";
}

/// The parking queue of the paused domain, named by its sending addresses, the domain and a key.
std::string parking()
{
    for (const auto &[name, messages] : E2e::held())
        if (name.find(" to:d3.test (") != std::string::npos) return name;
    return {};
}

class HandBack : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(Harness::instance().error, "");
        // every source, cluster-wide, without expiry
        Program::settings(
            {"insert into paused (localip, target, tag, server, expire) values ('', 'd3.test', '', 0, 0)"});
    }

    /// Waits until `queue` is empty (polled as fast as its count comes, about four times a second), then kills the
    /// broker 0.3 s later, so 0.3 to 0.6 s after the move, and starts it again on its data.
    void killAfter(const std::string &queue, const std::string &what)
    {
        Harness &harness = Harness::instance();
        ASSERT_TRUE(E2e::waitFor([&] { return harness.count(queue) == 0; }, 90)) << what << " never moved\n"
                                                                                 << harness.queues();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::cout << "[hand-back] " << what << " moved to the outbox; broker killed 0.3 s later" << std::endl;
        ASSERT_EQ(harness.broker().kill(), 0);
        ASSERT_TRUE(harness.broker().restart()) << harness.broker().error;
    }

    Program program;
};

TEST_F(HandBack, RetriesAndParkedRecordsOutliveTheBrokersDeathRightAfterTheirMove)
{
    Harness &harness = Harness::instance();
    harness.sink(3).start({"-r", "RCPT"});
    program.start({"--temporary-expires=" + std::to_string(expires)});
    ASSERT_TRUE(program.ready()) << Program::output();

    std::vector<std::string> records;
    for (int id = 0; id < retries; ++id)
        records.push_back(record(id, "d4.test"));
    for (int id = retries; id < retries + parked; ++id)
        records.push_back(record(id, "d3.test"));
    harness.publish("outbox", records);

    // every retry waits in its delayed queue and every parked record in the parking queue; then the program dies, so
    // that what comes back stays in the outbox
    std::string place;
    ASSERT_TRUE(E2e::waitFor(
        [&]
        {
            auto held = E2e::held();
            place = parking();
            return held[delayed] == size_t(retries) && !place.empty() && held[place] == size_t(parked);
        },
        60))
        << harness.queues() << Program::output();
    EXPECT_EQ(program.stop(SIGKILL), -SIGKILL);

    killAfter(delayed, "every retry of " + std::string(delayed));
    const size_t before = harness.count("outbox");
    std::cout << "[hand-back] the outbox holds " << before << " records after the broker's start" << std::endl;
    killAfter(place, "every parked record of \"" + place + "\"");
    std::cout << "[hand-back] the outbox holds " << harness.count("outbox") << " records after the broker's start"
              << std::endl;

    // a fresh program, with the pause lifted and the sink accepting, delivers everything
    Program::settings({"delete from paused"});
    harness.sink(3).start();
    program.start({"--temporary-expires=" + std::to_string(expires)});
    ASSERT_TRUE(program.ready()) << Program::output();

    const int total = retries + parked;
    E2e::Results outcome;
    bool done = E2e::waitFor([&] { return outcome.settled(total); }, 90);
    ASSERT_EQ(program.stop(), 0) << Program::output();
    outcome.collect();
    const std::map<int, int> &results = outcome.counts;

    std::map<int, int> sinks = E2e::delivered();
    std::set<int> queued;
    for (const auto &[name, messages] : E2e::held())
        if (!E2e::outcomes(name) && messages != 0)
            for (const std::string &body : harness.drainRaw(name))
                if (int id = E2e::idOf(body); id >= 0) queued.insert(id);
    std::string lost, unresolved, twice;
    size_t duplicates = 0;
    for (int id = 0; id < total; ++id)
    {
        const char *kind = id < retries ? "retry" : "parked";
        if (sinks.count(id) == 0 && queued.count(id) == 0) lost += " " + std::to_string(id) + " (" + kind + ")";
        if (results.count(id) == 0 && queued.count(id) == 0) unresolved += " " + std::to_string(id);
        if (auto found = sinks.find(id); found != sinks.end() && found->second > 1)
        {
            duplicates += size_t(found->second - 1);
            twice += " " + std::to_string(id) + "x" + std::to_string(found->second);
        }
    }
    std::cout << "[hand-back] " << total << " records: " << sinks.size() << " reached a sink, " << results.size()
              << " have a result, " << queued.size() << " still queued; " << duplicates
              << " duplicate deliveries:" << twice << std::endl;
    RecordProperty("duplicates", int(duplicates));
    EXPECT_TRUE(done) << "not settled within 90 seconds\n" << harness.queues();
    EXPECT_TRUE(lost.empty()) << "lost (never at a sink, in no queue):" << lost;
    EXPECT_TRUE(unresolved.empty()) << "no result:" << unresolved;
}

} // namespace
