/*
 * A stop while the broker goes away, as at a machine's shutdown: the program has delivered, then gets SIGTERM in
 * the same instant as its broker dies (signal first, and broker first). Whatever the broker does, the program ends
 * by itself within the bound, without the teardown watchdog and without reconnecting. A binary of its own, since it
 * kills the broker under the program.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace
{

using E2e::Harness;
using E2e::Program;

/// What the test allows for the end after the signal: a link that retries every 10 s would take longer.
constexpr double bound = 25;

std::string record(int id)
{
    const std::string &domain = E2e::domains[size_t(id) % E2e::domains.size()];
    std::string recipient = "stop" + std::to_string(id) + "@" + domain;
    std::string mime = "From: s@" + domain + "\r\nTo: " + recipient + "\r\nSubject: stop\r\n\r\nbody\r\n";
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + R"(","mime":")" + E2e::escaped(mime) +
           R"("})";
}

size_t delivered()
{
    size_t count = 0;
    for (size_t index = 0; index < E2e::domains.size(); ++index)
        count += Harness::instance().sink(index).transactions().size();
    return count;
}

/// Stops the broker as a machine's shutdown does: SIGTERM, on which it closes every client connection itself.
void stopBroker()
{
    pid_t pid = std::stoi(Fixtures::readFile(Harness::instance().broker().dir + "/beam.pid"));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
}

size_t occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class Shutdown : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(Harness::instance().error, "");
        Program::settings({});
    }
};

class BrokerStops : public Shutdown, public testing::WithParamInterface<bool>
{
};

TEST_P(BrokerStops, EndsWithinItsBoundWhenTheBrokerStopsAtTheSignal)
{
    const bool signalFirst = GetParam();
    Harness &harness = Harness::instance();
    for (size_t index = 0; index < E2e::domains.size(); ++index)
        harness.sink(index).clear();
    Program program;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();

    std::vector<std::string> records;
    for (int id = 0; id < 8; ++id)
        records.push_back(record(id));
    harness.publish("outbox", records);
    ASSERT_TRUE(E2e::waitFor([] { return delivered() >= 8; }, 60)) << delivered() << "\n" << Program::output();
    // the success records are out too, so that the publishers have worked
    ASSERT_TRUE(E2e::waitFor([&] { return harness.count("success") >= 8; }, 30)) << Program::output();
    harness.drain("success");

    if (signalFirst)
    {
        ASSERT_EQ(kill(program.child().pid(), SIGTERM), 0);
        stopBroker();
    }
    else
    {
        stopBroker();
        ASSERT_EQ(kill(program.child().pid(), SIGTERM), 0);
    }
    const bool ended = program.child().wait(bound);
    const std::string output = Program::output();
    // what is left of the node (epmd, its watcher) goes before it comes back on its data
    harness.broker().kill();
    ASSERT_TRUE(harness.broker().restart()) << harness.broker().error;
    ASSERT_TRUE(ended) << "still running " << bound << " s after the signal\n" << output;
    // a death by signal would be the watchdog's abort, a crash or a sanitizer's report
    EXPECT_GE(program.child().status(), 0) << output;
    EXPECT_EQ(occurrences(output, "Failed to shut down"), 0u) << output;
}

/// Deterministic: the cluster link's broker stops answering (SIGSTOP) as the signal comes, so the link's close never
/// completes and ends in a lost connection; the link must end the leave, not reconnect.
TEST_F(Shutdown, EndsWithinItsBoundWhenTheClusterBrokerHangsAtTheSignal)
{
    Fixtures::RabbitMQ cluster;
    ASSERT_EQ(cluster.error, "");
    const char *const established = "[Cluster] Connection re-established";
    const size_t before = occurrences(Program::output(), established);
    Program program;
    program.start({"--cluster-address=" + cluster.url(false)});
    ASSERT_TRUE(program.ready()) << Program::output();
    ASSERT_TRUE(E2e::waitFor([&] { return occurrences(Program::output(), established) > before; }, 30))
        << Program::output();

    pid_t beam = std::stoi(Fixtures::readFile(cluster.dir + "/beam.pid"));
    ASSERT_EQ(kill(beam, SIGSTOP), 0);
    ASSERT_EQ(kill(program.child().pid(), SIGTERM), 0);
    const bool ended = program.child().wait(bound);
    kill(beam, SIGCONT);
    ASSERT_TRUE(ended) << "still running " << bound << " s after the signal\n" << Program::output();
    EXPECT_GE(program.child().status(), 0) << Program::output();
}

INSTANTIATE_TEST_SUITE_P(Orders, BrokerStops, testing::Bool(),
                         [](const auto &info) { return info.param ? "SignalFirst" : "BrokerFirst"; });

} // namespace
