/*
 * A stop with many parking queues: records of paused tags park into one parking queue per tag, which come at the
 * pace at which parking queues are declared (5 a second). SIGTERM comes once some of them are declared and hold
 * their records while the others still wait for their turn with theirs in memory. The program ends within its bound
 * with status 0, and every record is on the broker afterwards (in the outbox or in its parking queue, which hands it
 * back at its lifetime), none delivered.
 *
 * KESTROM_PARKING_QUEUES sets the number of tags (150 by default) and KESTROM_PARKING_ALL=1 waits until every one of
 * them is declared before the signal: bench/rabbitmq/parkingstop.sh measures the stop's time so, against the count.
 * A binary of its own: it pauses every tag it parks.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace
{

using E2e::Harness;
using E2e::Program;

/// The README's promise is 15 s; the rest is room for a loaded machine. KESTROM_PARKING_BOUND raises it, for a
/// measurement of a build that takes longer.
double bound()
{
    const char *set = std::getenv("KESTROM_PARKING_BOUND");
    return set != nullptr && std::atof(set) > 0 ? std::atof(set) : 25;
}

size_t tags()
{
    const char *set = std::getenv("KESTROM_PARKING_QUEUES");
    return set != nullptr && std::atoi(set) > 0 ? static_cast<size_t>(std::atoi(set)) : 150;
}

std::string record(size_t id)
{
    const std::string &domain = E2e::domains[id % 2];
    const std::string recipient = "id" + std::to_string(id) + "@" + domain;
    const std::string mime = "From: s@" + domain + "\r\nTo: " + recipient + "\r\n" + E2e::idHeader +
                             std::to_string(id) + "\r\nSubject: parked\r\n\r\nbody\r\n";
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + R"(","mime":")" + E2e::escaped(mime) +
           R"(","tags":["t)" + std::to_string(id) + R"("]})";
}

/// Whether a queue is a parking queue (its name ends in its key in brackets).
bool parking(const std::string &name)
{
    return name.ends_with(")") && name.find(" (") != std::string::npos;
}

/// The parking queues of the tags that hold a record.
size_t declared()
{
    size_t count = 0;
    for (const auto &[name, messages] : E2e::held())
        if (parking(name) && name.find(" tag:t") != std::string::npos && messages > 0) ++count;
    return count;
}

TEST(ParkingStop, ASigtermWithHundredsOfParkingQueuesEndsWithinTheBoundAndKeepsEveryRecord)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    const size_t count = tags();
    std::vector<std::string> rows;
    for (size_t tag = 0; tag < count; ++tag)
        rows.push_back("insert into paused (localip, target, tag, server, expire) values ('', '', 't" +
                       std::to_string(tag) + "', 0, 0)");
    Program::settings(rows);
    Program program;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();

    std::vector<std::string> records;
    for (size_t id = 0; id < count; ++id)
        records.push_back(record(id));
    harness.publish("outbox", records);
    // declared one after the other at the pace; the signal comes with the rest still waiting in memory
    const bool all = std::getenv("KESTROM_PARKING_ALL") != nullptr;
    const size_t wanted = all ? count : count / 2;
    ASSERT_TRUE(E2e::waitFor([&] { return declared() >= wanted; }, double(count) + 120)) << harness.queues();

    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(program.child().pid(), SIGTERM), 0);
    const bool ended = program.child().wait(bound());
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    std::printf("[parking stop] %zu tags, %zu parking queues declared: the program %s %.2f s after the signal\n", count,
                declared(), ended ? "ended" : "still ran", took);
    ASSERT_TRUE(ended) << "still running " << bound() << " s after the signal\n" << Program::output();
    EXPECT_EQ(program.child().status(), 0) << Program::output();

    // every record once on the broker: in the outbox, or in its parking queue; none delivered
    std::map<int, int> found;
    for (const auto &[name, messages] : E2e::held())
    {
        if (messages == 0 || (name != "outbox" && !parking(name))) continue;
        for (const std::string &body : harness.drainRaw(name))
            ++found[E2e::idOf(body)];
    }
    size_t missing = 0, twice = 0;
    for (size_t id = 0; id < count; ++id)
    {
        const auto at = found.find(static_cast<int>(id));
        if (at == found.end())
            ++missing;
        else if (at->second > 1)
            ++twice;
    }
    std::printf("[parking stop] %zu records missing, %zu more than once\n", missing, twice);
    EXPECT_EQ(missing, 0u) << harness.queues();
    EXPECT_EQ(found.count(-1), 0u);
    EXPECT_TRUE(E2e::delivered().empty());
    const std::string output = Program::output();
    for (const char *fault : {"RabbitMQ error", "problem with temporary queue", "flush failure", "Failed to shut down"})
        EXPECT_EQ(output.find(fault), std::string::npos) << output;
}

} // namespace
