/*
 * What the broker takes away under the running program comes back: a quorum parking queue whose records are stuck on
 * their dead-letter way to an outbox that refuses them (a reject-publish policy) outlives its flush, and every record
 * reaches the outbox once the outbox takes them again; the outbox deleted under its consumer gives a warning, and
 * the program consumes it again within seconds of its return. A binary of its own: it changes the broker's
 * policies and settings and deletes its queues.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <set>
#include <sstream>

namespace
{

using E2e::Harness;
using E2e::Program;

std::string record(int id, const std::string &domain)
{
    std::string recipient = "id" + std::to_string(id) + "@" + domain;
    std::string mime = "From: s@" + domain + "\\r\\nTo: " + recipient + "\\r\\n" + E2e::idHeader + std::to_string(id) +
                       "\\r\\nSubject: broker loss\\r\\n\\r\\nmessage " + std::to_string(id) + "\\r\\n";
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + R"(","mime":")" + mime + R"("})";
}

std::vector<std::string> records(int first, int count, const std::string &domain)
{
    std::vector<std::string> result;
    for (int id = first; id < first + count; ++id)
        result.push_back(record(id, domain));
    return result;
}

/// Runs rabbitmqctl on the harness's node; its output.
std::string ctl(const std::string &arguments)
{
    const Fixtures::RabbitMQ &broker = Harness::instance().broker();
    return Fixtures::run(Fixtures::RabbitMQ::script() + " ctl " + broker.dir + " " + arguments);
}

/// The messages the broker counts in `queue`, those a quorum queue holds for its dead-letter move included; -1 when
/// there is no such queue.
long messages(const std::string &queue)
{
    std::istringstream lines(ctl("list_queues name messages"));
    for (std::string line; std::getline(lines, line);)
        if (auto tab = line.rfind('\t'); tab != std::string::npos && line.substr(0, tab) == queue)
            return std::stol(line.substr(tab + 1));
    return -1;
}

/// The parking queue of d3.test, empty while there is none.
std::string parking()
{
    for (const auto &[name, count] : E2e::held())
        if (name.find(" to:d3.test (") != std::string::npos) return name;
    return {};
}

/// The ids of the records the outbox holds, taken from it.
std::multiset<int> outboxed()
{
    std::multiset<int> ids;
    for (const std::string &body : Harness::instance().drainRaw("outbox"))
        ids.insert(E2e::idOf(body));
    return ids;
}

class BrokerLoss : public testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Harness::instance().error, ""); }
};

TEST_F(BrokerLoss, AQuorumParkingQueueWhoseDeadLettersAreStuckOutlivesItsFlush)
{
    Harness &harness = Harness::instance();
    // The broker tries a refused dead letter again after this many milliseconds instead of three minutes; a queue
    // takes it from the setting when it is declared.
    ctl("eval 'application:set_env(rabbit, dead_letter_worker_publisher_confirm_timeout, 2000).'");
    Program::settings({"insert into paused (localip, target, tag, server, expire) values ('', 'd3.test', '', 0, 0)"});
    Program program;
    program.start({"--temporary-expires=3"});
    ASSERT_TRUE(program.ready()) << Program::output();

    constexpr int parked = 30;
    harness.publish("outbox", records(0, parked, "d3.test"));
    std::string place;
    ASSERT_TRUE(E2e::waitFor([&] { return !(place = parking()).empty() && messages(place) == parked; }, 60))
        << harness.queues() << Program::output();

    // The outbox refuses everything: the records' lifetime ends, and each waits in the parking queue, out of its
    // count, for the outbox to take it.
    ctl(R"(set_policy --apply-to queues refuse '^outbox$' '{"max-length":0,"overflow":"reject-publish"}')");
    ASSERT_TRUE(E2e::waitFor([&] { return harness.count(place) == 0; }, 60)) << harness.queues();
    EXPECT_EQ(messages(place), parked) << "the records left the parking queue while the outbox refused them";

    // A stop flushes every parking queue: the count says 0, yet the queue still holds the records.
    ASSERT_EQ(program.stop(), 0) << Program::output();
    EXPECT_EQ(messages(place), parked) << "the flush removed the parking queue with its records";

    // Once the outbox takes them, every record reaches it.
    ctl("clear_policy refuse");
    std::multiset<int> ids;
    EXPECT_TRUE(E2e::waitFor(
        [&]
        {
            ids.merge(outboxed());
            return std::set<int>(ids.begin(), ids.end()).size() >= size_t(parked);
        },
        60))
        << ids.size() << " records in the outbox\n"
        << harness.queues();
    for (int id = 0; id < parked; ++id)
        EXPECT_EQ(ids.count(id), 1U) << "record " << id;
    harness.broker().ctl("eval 'application:unset_env(rabbit, dead_letter_worker_publisher_confirm_timeout).'");
}

TEST_F(BrokerLoss, TheOutboxDeletedUnderItsConsumerIsConsumedAgainOnceItIsBack)
{
    Harness &harness = Harness::instance();
    Program::settings({});
    Program program;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();
    harness.publish("outbox", records(100, 1, "d1.test"));
    ASSERT_TRUE(E2e::waitFor([] { return E2e::delivered().count(100) == 1; }, 60)) << Program::output();

    ctl("delete_queue outbox");
    const std::string warning = "The broker cancelled the consumer of queue \"outbox\"";
    ASSERT_TRUE(E2e::waitFor([&] { return Program::output().find(warning) != std::string::npos; }, 30))
        << Program::output();
    EXPECT_TRUE(program.child().running()) << Program::output();

    // back, as its owner declares it again, and records in it
    Fixtures::run(
        "/usr/bin/python3 -c \"import pika, sys; c = pika.BlockingConnection(pika.URLParameters(sys.argv[1])); "
        "c.channel().queue_declare('outbox', durable=True); c.close()\" " +
        harness.url());
    const auto back = std::chrono::steady_clock::now();
    harness.publish("outbox", records(101, 5, "d1.test"));
    EXPECT_TRUE(E2e::waitFor(
        []
        {
            auto sent = E2e::delivered();
            for (int id = 101; id < 106; ++id)
                if (sent.count(id) == 0) return false;
            return true;
        },
        30))
        << harness.queues() << Program::output();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count();
    std::cout << "[broker-loss] records in the outbox 0 to " << seconds << " s after it was back reached the sink"
              << std::endl;
    EXPECT_EQ(program.stop(), 0) << Program::output();
}

} // namespace
