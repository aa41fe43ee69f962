/*
 * At least once: a few hundred records, each with its own id header, go through the program while the broker is
 * killed and started again on its data directory (the program ends by itself with "RabbitMQ error: ..." and is
 * started again) and while the program is killed with SIGKILL and started again. Every id must reach a sink or sit
 * in a queue; what reached a sink twice is a duplicate, which at-least-once allows: the counts are printed.
 * A binary of its own (its own namespace, broker, sinks and settings), since it kills the broker under the program.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace
{

using E2e::Harness;
using E2e::Program;

/// Records per round; three rounds, one per kind of kill.
constexpr int round = 100;
const char *const idHeader = "X-E2e-Id: ";

std::string escaped(const std::string &text)
{
    std::string result;
    for (char c : text)
        if (c == '\r')
            result += "\\r";
        else if (c == '\n')
            result += "\\n";
        else
            result += c;
    return result;
}

/// Record `id`, to domain id % 4; a retry comes back after a second.
std::string record(int id)
{
    const std::string &domain = E2e::domains[size_t(id) % E2e::domains.size()];
    std::string recipient = "id" + std::to_string(id) + "@" + domain;
    std::string mime = "From: s@" + domain + "\r\nTo: " + recipient + "\r\n" + idHeader + std::to_string(id) +
                       "\r\nSubject: at least once\r\n\r\nmessage " + std::to_string(id) + "\r\n";
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + R"(","mime":")" + escaped(mime) +
           R"(","retries":[1]})";
}

std::vector<std::string> records(int first, int count)
{
    std::vector<std::string> result;
    for (int id = first; id < first + count; ++id)
        result.push_back(record(id));
    return result;
}

/// The ids that a message names in id headers.
std::vector<int> ids(const std::string &text)
{
    std::vector<int> result;
    for (size_t at = text.find(idHeader); at != std::string::npos; at = text.find(idHeader, at + 1))
        result.push_back(std::atoi(text.c_str() + at + strlen(idHeader)));
    return result;
}

/// The id of a queued record or result, by its recipient ("id<N>@..."); -1 for anything else.
int idOf(const std::string &body)
{
    Norvander::JSON::Value json = Norvander::JSON::parse(body.c_str());
    const char *recipient = json.type() == fjson_type_object ? json["recipient"].c_str() : nullptr;
    if (recipient == nullptr || std::strncmp(recipient, "id", 2) != 0) return -1;
    return std::atoi(recipient + 2);
}

/// How often each id reached a sink.
std::map<int, int> delivered()
{
    std::map<int, int> result;
    for (size_t index = 0; index < E2e::domains.size(); ++index)
        for (const auto &[name, dump] : Harness::instance().sink(index).transactions())
            for (int id : ids(E2e::parse(dump).message))
                ++result[id];
    return result;
}

/// How many of the ids [first, first + count) reached a sink.
size_t reached(int first, int count)
{
    auto seen = delivered();
    size_t result = 0;
    for (int id = first; id < first + count; ++id)
        result += seen.count(id);
    return result;
}

/// The names of the broker's queues (parking queues have blanks in their names: the columns are split at tabs).
std::vector<std::string> queues()
{
    std::vector<std::string> names;
    std::istringstream lines(Harness::instance().queues());
    for (std::string line; std::getline(lines, line);)
    {
        std::string name = line.substr(0, line.find('\t'));
        if (!name.empty() && name != "name") names.push_back(name);
    }
    return names;
}

size_t occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class AtLeastOnce : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(Harness::instance().error, "");
        Program::settings({});
    }

    /// Starts the program and waits until it serves.
    void start()
    {
        program.start();
        ASSERT_TRUE(program.ready()) << Program::output();
    }

    /// Waits until `wanted` of the round's ids reached a sink, so that the kill that follows meets the rest on
    /// their way.
    void partly(int first, size_t wanted)
    {
        ASSERT_TRUE(E2e::waitFor([&] { return reached(first, round) >= wanted; }, 90))
            << reached(first, round) << " of " << round << " delivered\n"
            << Harness::instance().queues() << Program::output();
    }

    Program program;
};

TEST_F(AtLeastOnce, EveryIdReachesASinkOrSitsInAQueueThroughKillsOfTheBrokerAndTheProgram)
{
    Harness &harness = Harness::instance();
    // The second domain's sink waits a second before it answers DATA, so that every kill meets transactions whose
    // message the sink may have taken while the program never heard the answer.
    harness.sink(1).start({"-w", "1"});
    start();

    // The broker dies under the program: it ends by itself with the broker's error, and starts again on the
    // broker that came back on its own data. The last domain's sink answers for now with 4xx meanwhile, so that
    // its messages wait in the delayed queue across the broker's death.
    harness.sink(3).start({"-r", "RCPT"});
    harness.publish("outbox", records(0, round));
    partly(0, round / 5);
    ASSERT_EQ(harness.broker().kill(), 0);
    harness.sink(3).start();
    ASSERT_TRUE(program.child().wait(60)) << "the program went on without its broker\n" << Program::output();
    // 1: the failure flag; a death by signal would be a crash, or the sanitizer finding what the teardown left
    EXPECT_EQ(program.child().status(), 1) << Program::output();
    EXPECT_EQ(occurrences(Program::output(), "RabbitMQ error: "), 1u) << Program::output();
    ASSERT_TRUE(harness.broker().restart()) << harness.broker().error;
    start();

    // The program dies at once, holding unacknowledged deliveries and connections in mid-transaction.
    harness.publish("outbox", records(round, round));
    partly(round, round / 5);
    EXPECT_EQ(program.stop(SIGKILL), -SIGKILL);
    start();

    // Both at once: the broker dies while a fresh program takes in a round, and the program with it.
    harness.publish("outbox", records(2 * round, round));
    partly(2 * round, round / 10);
    ASSERT_EQ(harness.broker().kill(), 0);
    ASSERT_TRUE(program.child().wait(60)) << "the program went on without its broker\n" << Program::output();
    EXPECT_EQ(program.child().status(), 1) << Program::output();
    EXPECT_EQ(occurrences(Program::output(), "RabbitMQ error: "), 2u) << Program::output();
    ASSERT_TRUE(harness.broker().restart()) << harness.broker().error;
    start();

    const int total = 3 * round;
    E2e::waitFor([] { return delivered().size() >= size_t(total); }, 120);
    ASSERT_EQ(program.stop(), 0) << Program::output();

    // Where the ids are now: at a sink, or still in some queue (the failure queue holds final failures).
    std::map<int, int> sinks = delivered();
    std::map<int, std::set<std::string>> queued;
    std::map<int, int> results;
    for (const std::string &queue : queues())
        for (const std::string &body : harness.drainRaw(queue))
        {
            int id = idOf(body);
            if (id < 0) continue;
            if (queue == "success")
                ++results[id];
            else
                queued[id].insert(queue);
        }

    std::vector<int> lost, unreported, duplicated;
    size_t duplicates = 0;
    for (int id = 0; id < total; ++id)
    {
        auto found = sinks.find(id);
        if (found == sinks.end())
        {
            if (queued.count(id) == 0) lost.push_back(id);
            continue;
        }
        if (found->second > 1)
        {
            duplicated.push_back(id);
            duplicates += size_t(found->second - 1);
        }
        // a copy still queued is a delivery whose answer the program never heard, waiting to go again
        if (results.count(id) == 0 && queued.count(id) == 0) unreported.push_back(id);
    }
    size_t waiting = 0;
    for (const auto &[id, names] : queued)
        waiting += sinks.count(id) == 0;
    std::ostringstream report;
    report << total << " ids: " << sinks.size() << " reached a sink, " << waiting << " wait in a queue, " << lost.size()
           << " lost; " << duplicates << " duplicate deliveries of " << duplicated.size() << " ids; "
           << unreported.size() << " delivered with neither a result on the success queue nor a copy in a queue";
    std::cout << "[at-least-once] " << report.str() << std::endl;
    RecordProperty("duplicates", int(duplicates));
    RecordProperty("lost", int(lost.size()));

    auto list = [](const std::vector<int> &values)
    {
        std::string text;
        for (int value : values)
            text += " " + std::to_string(value);
        return text;
    };
    EXPECT_TRUE(lost.empty()) << "lost:" << list(lost) << "\n" << report.str() << "\n" << Program::output();
    EXPECT_TRUE(unreported.empty()) << "no result:" << list(unreported);
    for (const auto &[id, names] : queued)
        for (const std::string &name : names)
            std::cout << "[at-least-once] id " << id << (sinks.count(id) ? " (also at a sink)" : "") << " waits in "
                      << name << std::endl;
}

} // namespace
