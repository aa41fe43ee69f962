/*
 * A stop while the broker has stopped answering (SIGSTOP) in the middle of deliveries, with heartbeats far apart, so
 * that the program cannot find out by them within its stop: SIGTERM still ends it within the bound with status 0,
 * without the broker's answer to any close. Once the broker runs again it takes back what the program's connections
 * held unsettled, so every record is on the broker or was delivered. A binary of its own: its broker proposes
 * heartbeats a minute apart.
 */
#include "e2e/harness.h"
#include "e2e/smtpclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>

namespace
{

using E2e::Harness;
using E2e::Program;
using E2e::SmtpClient;

/// The README's promise is 15 s; the rest is room for a loaded machine. Far below the minute and a half after which
/// the missed heartbeats would end the connections.
constexpr double bound = 25;

constexpr int records = 60;

std::string record(int id)
{
    const std::string &domain = E2e::domains[size_t(id) % E2e::domains.size()];
    const std::string recipient = "id" + std::to_string(id) + "@" + domain;
    const std::string mime = "From: s@" + domain + "\r\nTo: " + recipient + "\r\n" + E2e::idHeader +
                             std::to_string(id) + "\r\nSubject: hang\r\n\r\nbody\r\n";
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + R"(","mime":")" + E2e::escaped(mime) +
           R"("})";
}

TEST(BrokerHang, ASigtermEndsWithinTheBoundWhenTheBrokerStopsAnsweringAndLosesNoRecord)
{
    Harness::heartbeat = 60;
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    Program program;
    program.start({"--smtp-range=127.0.0.1/32", "--smtp-hostname=mx.hang.test", "--rabbitmq-inbox=inbox"});
    ASSERT_TRUE(program.ready()) << Program::output();
    SmtpClient client;
    ASSERT_TRUE(client.reply().rfind("220 ", 0) == 0 && client.command("EHLO client.test").rfind("250", 0) == 0 &&
                client.command("MAIL FROM:<s@src.test>").rfind("250 ", 0) == 0 &&
                client.command("RCPT TO:<r@d1.test>").rfind("250 ", 0) == 0 &&
                client.command("DATA").rfind("354 ", 0) == 0);

    std::vector<std::string> batch;
    for (int id = 0; id < records; ++id)
        batch.push_back(record(id));
    harness.publish("outbox", batch);
    // the broker stops in the middle: deliveries handed out, results and acknowledgements on their way
    ASSERT_TRUE(E2e::waitFor([] { return E2e::delivered().size() >= 10; }, 60)) << Program::output();
    const pid_t beam = std::stoi(Fixtures::readFile(harness.broker().dir + "/beam.pid"));
    ASSERT_EQ(kill(beam, SIGSTOP), 0);
    // and a message whose record the broker never confirms
    client.send("From: s@src.test\r\nTo: r@d1.test\r\nSubject: held\r\n\r\nbody\r\n.\r\n");

    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(program.child().pid(), SIGTERM), 0);
    const bool ended = program.child().wait(bound);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    std::printf("[broker hang] the program %s %.2f s after the signal\n", ended ? "ended" : "still ran", took);
    kill(beam, SIGCONT);
    if (!ended) program.stop(SIGKILL);
    ASSERT_TRUE(ended) << "still running " << bound << " s after the signal\n" << Program::output();
    EXPECT_EQ(program.child().status(), 0) << Program::output();
    // not stored as far as the program knows: a temporary failure, never a 250
    const std::string reply = client.reply(5);
    EXPECT_TRUE(reply == "452 4.3.1 Failed to store message" || reply == "421 4.3.2 Service shutting down") << reply;

    // the broker gives back what the closed connections held once it runs again: every record is in the outbox,
    // has its result, or reached its receiver (then perhaps still in the outbox too, as one in flight may)
    std::map<int, int> found = E2e::delivered();
    const auto take = [&]
    {
        for (const std::string queue : {"outbox", "success", "failure"})
            for (const std::string &body : harness.drainRaw(queue))
                ++found[E2e::idOf(body)];
        for (int id = 0; id < records; ++id)
            if (found.count(id) == 0) return false;
        return true;
    };
    EXPECT_TRUE(E2e::waitFor(take, 60)) << harness.queues();
    EXPECT_EQ(found.count(-1), 0u);
}

} // namespace
