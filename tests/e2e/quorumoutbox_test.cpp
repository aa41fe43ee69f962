/*
 * Every queue the program uses a quorum queue: the outbox, the intake and the result queues made so beforehand, as an
 * operator would, the delayed and parking queues the program's own defaults. The program takes the queues as they are
 * and delivers from the quorum outbox while a parking queue, whose destination's pause is lifted, takes its share of
 * the window and gives it back under load, so that the outbox consumer's window changes as it runs: every record
 * reaches its sink once and has one result, and nothing stays held anywhere once each is settled. One program for the
 * suite; a binary of its own, since its queues keep the type they were made with.
 */
#include "e2e/harness.h"
#include "e2e/programsuite.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <sstream>

namespace
{

using E2e::Harness;
using E2e::idHeader;
using E2e::Program;

/// The queues made quorum queues before the program's start.
const std::vector<std::string> made = {"outbox", "inbox", "success", "failure", "dsn"};

/// The outbox's window: parking queues take from it what their owners let them hold.
constexpr int qos = 200;

std::string record(int id)
{
    const std::string &domain = E2e::domains[size_t(id) % E2e::domains.size()];
    std::string recipient = "id" + std::to_string(id) + "@" + domain;
    std::string mime = "From: s@" + domain + "\r\nTo: " + recipient + "\r\n" + idHeader + std::to_string(id) +
                       "\r\nSubject: quorum outbox\r\n\r\nmessage " + std::to_string(id) + "\r\n";
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + R"(","mime":")" + E2e::escaped(mime) +
           R"("})";
}

/// The prefetch of each consumer of the outbox, as the broker lists them.
std::set<std::string> prefetches()
{
    std::istringstream lines(Fixtures::run(Fixtures::RabbitMQ::script() + " ctl '" + Harness::instance().broker().dir +
                                           "' list_consumers queue_name prefetch_count"));
    std::set<std::string> result;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("outbox\t", 0) == 0) result.insert(line.substr(7));
    return result;
}

class QuorumOutbox : public E2e::ProgramSuite<QuorumOutbox>
{
public:
    static void SetUpTestSuite()
    {
        if (!Harness::instance().error.empty()) return;
        std::string command = "/usr/bin/python3 " KESTROM_SOURCE_DIR "/tests/fixtures/e2e-amqp.py quorum '" +
                              Harness::instance().url() + "'";
        for (const std::string &queue : made)
            command += " " + queue;
        Fixtures::run(command);
        // d1.test paused: its records are parked. Once the pause is lifted its parking queue's share of the window
        // follows the rate at which d1.test takes them.
        std::vector<std::string> rows =
            E2e::capacity(1, "d1.test", {{"maxqueue", 50}, {"ip_maxconnections", 1}, {"connection_maxmessages", 5}});
        rows.push_back("insert into paused (localip, target, tag, server, expire) values ('', 'd1.test', '', 0, 0)");
        startProgram(rows, {"--rabbitmq-inbox=inbox", "--rabbitmq-qos=" + std::to_string(qos), "--rabbitmq-minqos=20",
                            "--temporary-expires=120"});
    }
};

TEST_F(QuorumOutbox, TheQueuesMadeBeforehandAreTakenAsTheyAre)
{
    const std::string output = Program::output();
    for (const std::string &queue : made)
        EXPECT_NE(output.find("Queue " + queue + " exists as a quorum queue: taken as it is"), std::string::npos)
            << queue << "\n"
            << output;
    std::istringstream lines(Fixtures::run(Fixtures::RabbitMQ::script() + " ctl '" + Harness::instance().broker().dir +
                                           "' list_queues name type"));
    std::set<std::string> quorum;
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 7 && line.compare(line.size() - 7, 7, "\tquorum") == 0)
            quorum.insert(line.substr(0, line.size() - 7));
    for (const std::string &queue : made)
        EXPECT_EQ(quorum.count(queue), 1u) << queue;
    EXPECT_EQ(quorum.count("outbox+0001"), 1u);
}

TEST_F(QuorumOutbox, EveryRecordIsDeliveredOnceWhileTheWindowChangesUnderLoad)
{
    Harness &harness = Harness::instance();
    constexpr int batch = 2000, total = 2 * batch;
    auto publish = [&harness](int first)
    {
        std::vector<std::string> records;
        for (int id = first; id < first + batch; ++id)
            records.push_back(record(id));
        harness.publish("outbox", records);
    };
    // the broker's listing of the outbox consumers, as often as it comes, from before the first record
    std::set<std::string> seen;
    auto sample = [&seen]
    {
        for (const std::string &prefetch : prefetches())
            seen.insert(prefetch);
    };
    sample();
    publish(0);
    // d1.test's quarter waits in its parking queue
    std::string parking;
    ASSERT_TRUE(E2e::waitFor(
        [&]
        {
            sample();
            for (const auto &[name, messages] : E2e::held())
                if (name.find(" to:d1.test (") != std::string::npos && messages == batch / 4) parking = name;
            return !parking.empty();
        },
        120))
        << harness.queues();
    // while the outbox is consumed, the parking queue takes its share and gives it back
    publish(batch);
    E2e::edit("delete from paused");

    E2e::Results outcome;
    size_t listings = 0;
    bool done = E2e::waitFor(
        [&]
        {
            sample();
            return ++listings % 8 == 0 && outcome.settled(total);
        },
        240);
    outcome.collect();
    ASSERT_TRUE(done) << outcome.counts.size() << " results, " << E2e::delivered().size() << " delivered\n"
                      << harness.queues();
    std::cout << "[quorum outbox] the outbox consumers' prefetches seen: " << testing::PrintToString(seen) << std::endl;
    // the window changed while the records were consumed: consumers with other prefetches came in turn
    EXPECT_GE(seen.size(), 2u) << testing::PrintToString(seen);
    for (const std::string &prefetch : seen)
        EXPECT_LE(std::stoi(prefetch), qos) << prefetch;

    std::map<int, int> sinks = E2e::delivered();
    std::string twice, results;
    for (int id = 0; id < total; ++id)
    {
        if (auto found = sinks.find(id); found == sinks.end() || found->second != 1)
            twice += " " + std::to_string(id) + "x" + std::to_string(found == sinks.end() ? 0 : found->second);
        if (auto found = outcome.counts.find(id); found == outcome.counts.end() || found->second != 1)
            results += " " + std::to_string(id);
    }
    EXPECT_EQ(twice, "") << "ids not delivered exactly once (id x times)";
    EXPECT_EQ(results, "") << "ids without exactly one result";
    // nothing held past its settlement: no delivery of the outbox is left unacknowledged
    EXPECT_EQ(E2e::held()["outbox"], 0u) << harness.queues();
}

} // namespace
