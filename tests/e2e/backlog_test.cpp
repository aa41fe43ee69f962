/*
 * A backlog of parked mail on the program's default quorum parking queues:
 * - records parked until after their deadline fail with "Message expired before delivery" within seconds of it,
 *   though nobody takes them from their parking queue;
 * - 500 parking queues (one per paused tag) that empty at once when their pauses are lifted are all flushed, without
 *   an error in the broker's log and with every record delivered (quorum queues are then left to their lifetimes);
 * - the broker's connection failing (every channel of the node killed, which ends the program's connections with
 *   INTERNAL_ERROR or leaves them silent past their heartbeats) while parking queues hold
 *   handed-out records that 451 refusals keep cycling through the attempt log: the program ends with status 1, and
 *   under the sanitizers without a report.
 * A binary of its own: it lifts pauses, refuses recipients and breaks the program's broker connection.
 */
#include "e2e/harness.h"
#include "fixtures/command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <iostream>

namespace
{

using E2e::Harness;
using E2e::idHeader;
using E2e::now;
using E2e::Program;

/// Tags paused at the start, one parking queue each; lifted together by the drain case.
constexpr int tags = 500;

std::string record(int id, const std::string &domain, const std::string &extra = "")
{
    const std::string recipient = "id" + std::to_string(id) + "@" + domain;
    const std::string mime = "From: s@" + domain + "\r\nTo: " + recipient + "\r\n" + idHeader + std::to_string(id) +
                             "\r\nSubject: backlog\r\n\r\nmessage " + std::to_string(id) + "\r\n";
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + R"(","mime":")" + E2e::escaped(mime) +
           R"(")" + extra + "}";
}

/// The parking queues (their names end in the key in brackets) whose name holds `part`, with their records.
std::map<std::string, size_t> parking(const std::string &part)
{
    std::map<std::string, size_t> found;
    for (const auto &[name, messages] : E2e::held())
        if (name.ends_with(")") && name.find(" (") != std::string::npos && name.find(part) != std::string::npos)
            found[name] = messages;
    return found;
}

/// The lines of the broker's own logs that report an error or a crashed process, but for the refused passive
/// declarations with which `E2e::held` counts quorum queues that may have gone since they were listed.
std::string brokerErrors()
{
    std::string errors;
    for (const auto &entry : std::filesystem::directory_iterator(Harness::instance().broker().dir + "/log"))
    {
        if (entry.path().extension() != ".log") continue;
        std::istringstream lines(Fixtures::readFile(entry.path().string()));
        for (std::string line; std::getline(lines, line);)
        {
            if (line.find("Channel error on connection") != std::string::npos ||
                line.find("queue.declare caused a channel exception not_found") != std::string::npos)
                continue;
            if (line.find("[error]") != std::string::npos || line.find("crash") != std::string::npos)
                errors += line + "\n";
        }
    }
    // A channel's supervisor that reports a plain shutdown of its child: a side channel closed by the broker's own
    // refusal, no fault of the broker's.
    if (errors.find("errorContext: shutdown_error") != std::string::npos &&
        errors.find("reason: shutdown\n") != std::string::npos && errors.find("crash") == std::string::npos &&
        errors.find("INTERNAL_ERROR") == std::string::npos && errors.find("rabbit_channel_sup") != std::string::npos &&
        errors.find("ra_") == std::string::npos)
        return "";
    return errors;
}

/// What a sanitizer reported in the program's output since `from`.
std::string reports(size_t from)
{
    const std::string output = Program::output().substr(from);
    for (const char *mark : {"Sanitizer", "runtime error:", "corrupted", "double free"})
        if (output.find(mark) != std::string::npos) return output;
    return "";
}

class Backlog : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Beside the sanitizers on a busy machine, the program's threads that work through hundreds of queues at
        // once may not send within the two seconds that a heartbeat of one second leaves, and the broker closes
        // their connection; the last case's silent connections are still found out within its wait.
        Harness::heartbeat = 10;
        Harness &harness = Harness::instance();
        ASSERT_EQ(harness.error, "");
        std::vector<std::string> rows = {"insert into paused (localip, target, tag, server, expire) values "
                                         "('', 'd3.test', '', 0, 0)"};
        for (int tag = 0; tag < tags; ++tag)
            rows.push_back("insert into paused (localip, target, tag, server, expire) values ('', '', 't" +
                           std::to_string(tag) + "', 0, 0)");
        Program::settings(rows);
        program = new Program();
        program->start();
        ASSERT_TRUE(program->ready()) << Program::output();
        // A reload announced before the program's own queue is bound to the cluster exchange never comes back to it.
        ASSERT_TRUE(E2e::waitFor(
            [] { return Program::output().find("[Cluster] Connection re-established") != std::string::npos; }, 30))
            << Program::output();
    }

    static void TearDownTestSuite()
    {
        if (program != nullptr && program->child().running()) program->stop();
        delete program;
        program = nullptr;
    }

    static Program *program;
};

Program *Backlog::program = nullptr;

TEST_F(Backlog, ParkedRecordsFailWithinSecondsOfTheirDeadline)
{
    Harness &harness = Harness::instance();
    ASSERT_TRUE(program->child().running());
    constexpr int count = 20;
    // far enough ahead for the parking queue's declaration at its turn and its first seconds
    const std::time_t deadline = static_cast<std::time_t>(std::ceil(now())) + 30;
    std::vector<std::string> records;
    for (int id = 0; id < count; ++id)
        records.push_back(record(id, "d3.test", R"(,"maxdelivertime":")" + E2e::recordDate(deadline) + R"(")"));
    harness.publish("outbox", records);
    ASSERT_TRUE(E2e::waitFor(
        [&]
        {
            size_t parked = 0;
            for (const auto &[name, messages] : parking("to:d3.test"))
                parked += messages;
            return parked == size_t(count);
        },
        25))
        << harness.queues();
    ASSERT_LT(now(), double(deadline)) << "parked only after the deadline; nothing shown";

    std::vector<Norvander::JSON::Value> failed = harness.drain("failure", count, 90);
    const double late = now() - double(deadline);
    std::cout << "[backlog] " << failed.size() << " parked records failed by " << late << " s after their deadline"
              << std::endl;
    ASSERT_EQ(failed.size(), size_t(count)) << harness.queues();
    EXPECT_LE(late, 10.0);
    for (const auto &result : failed)
    {
        const Norvander::JSON::Value results = result["results"];
        ASSERT_EQ(results.type(), fjson_type_array) << result.str();
        EXPECT_EQ(E2e::text(results.get(static_cast<int>(results.size()) - 1)["description"]),
                  "Message expired before delivery")
            << result.str();
    }
    EXPECT_TRUE(E2e::delivered().empty());
}

TEST_F(Backlog, FiveHundredParkingQueuesEmptiedAtOnceAreFlushedWithoutABrokerError)
{
    Harness &harness = Harness::instance();
    ASSERT_TRUE(program->child().running());
    std::vector<std::string> records;
    for (int tag = 0; tag < tags; ++tag)
    {
        const int id = 1000 + tag;
        records.push_back(record(id, E2e::domains[size_t(tag) % 2], R"(,"tags":["t)" + std::to_string(tag) + R"("])"));
    }
    harness.publish("outbox", records);
    // one declaration after the other: the broker sees a few a second
    ASSERT_TRUE(E2e::waitFor(
        [&]
        {
            auto found = parking(" tag:t");
            size_t parked = 0;
            for (const auto &[name, messages] : found)
                parked += messages;
            return found.size() == size_t(tags) && parked == size_t(tags);
        },
        600))
        << harness.queues();

    const std::string before = brokerErrors();
    const double lifted = now();
    E2e::edit("delete from paused");
    E2e::Results outcome;
    bool done = E2e::waitFor(
        [&]
        {
            outcome.collect();
            if (outcome.counts.size() < size_t(tags)) return false;
            for (const auto &[name, messages] : parking(" tag:t"))
                if (messages != 0) return false;
            return true;
        },
        600);
    std::cout << "[backlog] " << outcome.counts.size() << " results and the parking queues empty " << now() - lifted
              << " s after the pauses were lifted" << std::endl;
    ASSERT_TRUE(done) << harness.queues();
    EXPECT_EQ(brokerErrors(), before);
    EXPECT_EQ(harness.broker().ctl("status"), 0);
    EXPECT_TRUE(program->child().running());
    size_t reached = 0;
    for (const auto &[id, times] : E2e::delivered())
        if (id >= 1000) ++reached;
    EXPECT_EQ(reached, size_t(tags));
    const std::string output = Program::output();
    for (const char *fault : {"RabbitMQ error", "problem with temporary queue", "flush failure"})
        EXPECT_EQ(output.find(fault), std::string::npos) << output;
}

TEST_F(Backlog, ABrokerConnectionLostUnderHeldParkingQueuesEndsWithStatusOneAndNoReport)
{
    Harness &harness = Harness::instance();
    ASSERT_TRUE(program->child().running());
    const size_t from = Program::output().size();
    // every recipient refused for now: each record cycles through an attempt, the attempt log and a retry a
    // second later, while what a pair cannot hold in memory parks and comes back at the pair's flow
    harness.sink(0).start({"-r", "RCPT"});
    harness.sink(1).start({"-r", "RCPT"});
    std::vector<std::string> records;
    for (int id = 2000; id < 4000; ++id)
        records.push_back(record(id, E2e::domains[size_t(id) % 2], R"(,"retries":1)"));
    harness.publish("outbox", records);
    ASSERT_TRUE(E2e::waitFor(
        [&]
        {
            std::istringstream lines(harness.queues());
            size_t handed = 0;
            for (std::string line; std::getline(lines, line);)
            {
                std::istringstream columns(line);
                std::string name, ready, unacknowledged;
                std::getline(columns, name, '\t');
                std::getline(columns, ready, '\t');
                std::getline(columns, unacknowledged, '\t');
                if (name.ends_with(")") && name.find(" to:d") != std::string::npos && !unacknowledged.empty() &&
                    std::isdigit(static_cast<unsigned char>(unacknowledged[0])))
                    handed += std::stoul(unacknowledged);
            }
            return handed > 0 && E2e::attempts("id2000@d1.test").size() + E2e::attempts("id2001@d2.test").size() > 2;
        },
        120))
        << harness.queues() << "\n"
        << E2e::attempts("id2000@d1.test").size() << " and " << E2e::attempts("id2001@d2.test").size() << " attempts\n"
        << Program::output().substr(from);

    // every channel of the node dies, and with them the program's broker connections
    ASSERT_EQ(harness.broker().ctl("eval '[exit(P, kestrom_test) || P <- rabbit_channel:list_local()], ok.'"), 0);
    ASSERT_TRUE(program->child().wait(60)) << "still running 60 s after the broker's failure\n"
                                           << Program::output().substr(from);
    const std::string output = Program::output().substr(from);
    EXPECT_EQ(program->child().status(), 1) << output;
    const size_t error = output.find("RabbitMQ error: ");
    ASSERT_NE(error, std::string::npos) << output;
    std::cout << "[backlog] " << output.substr(error, output.find('\n', error) - error) << std::endl;
    EXPECT_EQ(reports(from), "");
    harness.sink(0).start();
    harness.sink(1).start();
}

} // namespace
