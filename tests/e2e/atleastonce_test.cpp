/*
 * At least once: a few hundred records, each with its own id header, go through the program while the broker is
 * killed and started again on its data directory (the program ends by itself with "RabbitMQ error: ..." and is
 * started again) and while the program is killed with SIGKILL and started again. Afterwards every id has reached a
 * sink and has a result, and no queue but the outcomes' holds anything; what reached a sink twice is a duplicate,
 * which at-least-once allows: the counts of each round are printed.
 * A binary of its own (its own namespace, broker, sinks and settings), since it kills the broker under the program.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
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
using E2e::delivered;
using E2e::idHeader;
using E2e::idOf;
using E2e::outcomes;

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

/// The SMTP connections open to the sinks: at a kill, at most as many transactions are in flight.
size_t connections()
{
    return std::stoul(Fixtures::run("ss -Htn state established '( dport = :25 )' | wc -l"));
}

/// The sinks' transactions by file: a sink writes the file as the transaction goes, and removes it when the client
/// goes away before the end.
std::set<std::string> transactions()
{
    std::set<std::string> names;
    for (size_t index = 0; index < E2e::domains.size(); ++index)
        for (const auto &[name, dump] : Harness::instance().sink(index).transactions())
            names.insert(std::to_string(index) + "/" + name);
    return names;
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

    /// Starts the program and waits until it serves. Parking queues that a killed program leaves give their messages
    /// back to the outbox after ten seconds rather than an hour.
    void start()
    {
        program.start({"--temporary-expires=10"});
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

    /// Kills the broker under the program, which ends by itself; between the kill and its end the program starts no
    /// transaction (what a connection open at the kill began in the moment before it may still show).
    void killBroker(int errors)
    {
        Harness &harness = Harness::instance();
        open.push_back(connections());
        std::set<std::string> before = transactions();
        ASSERT_EQ(harness.broker().kill(), 0);
        ASSERT_TRUE(program.child().wait(60)) << "the program went on without its broker\n" << Program::output();
        size_t started = 0;
        for (const std::string &name : transactions())
            started += before.count(name) == 0;
        std::cout << "[at-least-once] broker killed with " << open.back() << " SMTP connections open; " << started
                  << " transactions began at a sink from just before the kill to the program's end" << std::endl;
        EXPECT_LE(started, open.back());
        // 1: the failure flag; a death by signal would be a crash, or the sanitizer finding what the teardown left
        EXPECT_EQ(program.child().status(), 1) << Program::output();
        EXPECT_EQ(occurrences(Program::output(), "RabbitMQ error: "), size_t(errors)) << Program::output();
        ASSERT_TRUE(harness.broker().restart()) << harness.broker().error;
    }

    Program program;
    /// The SMTP connections open at each kill.
    std::vector<size_t> open;
};

TEST_F(AtLeastOnce, EveryIdReachesASinkAndAResultThroughKillsOfTheBrokerAndTheProgram)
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
    killBroker(1);
    harness.sink(3).start();
    start();

    // The program dies at once, holding unacknowledged deliveries and connections in mid-transaction.
    harness.publish("outbox", records(round, round));
    partly(round, round / 5);
    open.push_back(connections());
    EXPECT_EQ(program.stop(SIGKILL), -SIGKILL);
    start();

    // Both at once: the broker dies while a fresh program takes in a round, and the program with it.
    harness.publish("outbox", records(2 * round, round));
    partly(2 * round, round / 10);
    killBroker(2);
    start();

    // Every id comes to a result, and no copy of one is left on its way: the queues other than the outcomes empty.
    const int total = 3 * round;
    E2e::Results outcome;
    bool done = E2e::waitFor([&] { return outcome.settled(total); }, 180);
    ASSERT_EQ(program.stop(), 0) << Program::output();

    // What any queue still holds after the stop is a copy on its way that nothing explains.
    std::map<int, int> sinks = delivered();
    std::map<int, std::set<std::string>> left;
    outcome.collect();
    std::map<int, int> &results = outcome.counts;
    for (const auto &[name, messages] : E2e::held())
        if (!outcomes(name) && messages != 0)
            for (const std::string &body : harness.drainRaw(name))
                if (int id = idOf(body); id >= 0) left[id].insert(name);

    std::vector<int> unreached, unresolved;
    for (int id = 0; id < total; ++id)
    {
        if (sinks.count(id) == 0) unreached.push_back(id);
        if (results.count(id) == 0) unresolved.push_back(id);
    }
    const char *const kills[] = {"the broker", "the program", "the broker under a fresh program"};
    size_t duplicates = 0;
    std::ostringstream rounds;
    for (int index = 0; index < 3; ++index)
    {
        // A copy delivered again after its result was confirmed was acknowledged too, and the broker's death forgot
        // the acknowledgement (it keeps those of its last fraction of a second in memory only); the others were in
        // flight at a kill, in the SMTP transaction or in the publication of the result.
        size_t copies = 0, ids = 0, forgotten = 0;
        std::string which;
        for (int id = index * round; id < (index + 1) * round; ++id)
            if (auto found = sinks.find(id); found != sinks.end() && found->second > 1)
            {
                copies += size_t(found->second - 1);
                forgotten += size_t(std::max(1, std::min(results[id], found->second)) - 1);
                ++ids;
                which += " " + std::to_string(id) + "x" + std::to_string(found->second);
            }
        std::cout << "[at-least-once] round " << index + 1 << " delivered more than once:" << which << std::endl;
        duplicates += copies;
        rounds << "round " << index + 1 << " (kill of " << kills[index] << "): " << copies
               << " duplicate deliveries of " << ids << " ids, " << forgotten << " after a confirmed result; ";
        RecordProperty("duplicates" + std::to_string(index + 1), int(copies));
    }
    std::ostringstream report;
    report << total << " ids: " << sinks.size() << " reached a sink, " << results.size() << " have a result, "
           << left.size() << " left in a queue; " << rounds.str() << duplicates
           << " in all; SMTP connections open at the kills:";
    for (size_t count : open)
        report << " " << count;
    std::cout << "[at-least-once] " << report.str() << std::endl;
    RecordProperty("duplicates", int(duplicates));

    auto list = [](const std::vector<int> &values)
    {
        std::string text;
        for (int value : values)
            text += " " + std::to_string(value);
        return text;
    };
    EXPECT_TRUE(done) << "not settled within three minutes\n" << harness.queues();
    EXPECT_TRUE(unreached.empty()) << "never at a sink:" << list(unreached) << "\n" << report.str();
    EXPECT_TRUE(unresolved.empty()) << "no result:" << list(unresolved) << "\n" << report.str();
    for (const auto &[id, names] : left)
        for (const std::string &name : names)
            ADD_FAILURE() << "id " << id << (sinks.count(id) ? " (also at a sink)" : "") << " left in " << name;
}

/// Sink transactions in all, counted by their files without reading them.
size_t dumped()
{
    size_t count = 0;
    for (size_t index = 0; index < E2e::domains.size(); ++index)
    {
        std::error_code failed;
        for (auto it = std::filesystem::directory_iterator(Harness::instance().sink(index).dumps(), failed);
             !failed && it != std::filesystem::directory_iterator(); it.increment(failed))
            ++count;
    }
    return count;
}

/**
 * The longer run, by hand only (not in CI): KESTROM_E2E_LONG_MESSAGES records (20,000 by default) in ten batches, each
 * followed, once a third of it reached the sinks (one domain's sink is slow), by a kill of the broker or of the program
 * in turn; afterwards every one has reached a sink and has a result, and no queue but the outcomes' holds anything.
 * Prints the duplicates and, for each kill, the seconds until the program serves again and until it delivers again.
 *   build/test/tests/e2e/e2e_atleastonce_test --gtest_also_run_disabled_tests --gtest_filter='*Long*'
 */
TEST_F(AtLeastOnce, DISABLED_LongRunThroughTenAlternatingKills)
{
    Harness &harness = Harness::instance();
    const char *configured = getenv("KESTROM_E2E_LONG_MESSAGES");
    const int count = configured != nullptr ? std::atoi(configured) : 20000;
    const int first = 100000, kills = 10;
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); };
    const Clock::time_point begin = Clock::now();
    // the second domain's sink answers DATA after a second, so that each kill meets its messages in flight and
    // waiting while the other domains' part of the batch is delivered
    harness.sink(1).start({"-w", "1"});
    start();

    std::ostringstream recoveries;
    for (int kill = 0; kill < kills; ++kill)
    {
        // a batch, and the kill once a third of it reached the sinks, so that it meets the rest in flight
        const int from = first + count * kill / kills, to = first + count * (kill + 1) / kills;
        const size_t before = dumped();
        for (int offset = from; offset < to; offset += 1000)
            harness.publish("outbox", records(offset, std::min(1000, to - offset)));
        ASSERT_TRUE(E2e::waitFor([&] { return dumped() >= before + size_t(to - from) / 3; }, 600))
            << dumped() - before << " of the batch delivered before kill " << kill + 1 << "\n"
            << harness.queues();
        const bool broker = kill % 2 == 0;
        const size_t reached = dumped() - before;
        const Clock::time_point killed = Clock::now();
        if (broker)
        {
            ASSERT_EQ(harness.broker().kill(), 0);
            ASSERT_TRUE(program.child().wait(60)) << "the program went on without its broker";
            ASSERT_TRUE(harness.broker().restart()) << harness.broker().error;
        }
        else
            EXPECT_EQ(program.stop(SIGKILL), -SIGKILL);
        start();
        const double serving = since(killed);
        const size_t ready = dumped();
        ASSERT_TRUE(E2e::waitFor([&] { return dumped() > ready; }, 120)) << "no delivery after kill " << kill + 1;
        std::cout << "[at-least-once long] kill " << kill + 1 << (broker ? " (broker)" : " (program)") << " once "
                  << reached << " of its batch of " << to - from << " had reached the sinks" << std::endl;
        recoveries << " " << kill + 1 << (broker ? " (broker)" : " (program)") << ": serving after " << serving
                   << " s, delivering after " << since(killed) << " s;";
    }

    std::map<int, int> results;
    auto collect = [&]
    {
        for (const char *queue : {"success", "failure"})
            for (const std::string &body : harness.drainRaw(queue))
                if (int id = idOf(body); id >= first && id < first + count) ++results[id];
    };
    auto settled = [&]
    {
        collect();
        if (results.size() < size_t(count)) return false;
        for (const auto &[name, messages] : E2e::held())
            if (!outcomes(name) && messages != 0) return false;
        return true;
    };
    bool done = E2e::waitFor(settled, 900);
    ASSERT_EQ(program.stop(), 0) << Program::output();
    collect();

    std::map<int, int> sinks = delivered();
    size_t unreached = 0, unresolved = 0, duplicates = 0, twice = 0;
    std::vector<size_t> batches(kills, 0);
    for (int id = first; id < first + count; ++id)
    {
        auto found = sinks.find(id);
        if (found == sinks.end())
            ++unreached;
        else if (found->second > 1)
        {
            duplicates += size_t(found->second - 1);
            batches[size_t((id - first) * kills / count)] += size_t(found->second - 1);
            ++twice;
        }
        unresolved += results.count(id) == 0;
    }
    std::ostringstream perbatch;
    for (size_t copies : batches)
        perbatch << " " << copies;
    size_t left = 0;
    for (const auto &[name, messages] : E2e::held())
        if (!outcomes(name)) left += messages;
    std::cout << "[at-least-once long] " << count << " records, " << kills << " kills in " << since(begin)
              << " s: " << unreached << " never at a sink, " << unresolved << " without a result, " << left
              << " left in a queue; " << duplicates << " duplicate deliveries of " << twice
              << " ids (by batch:" << perbatch.str() << "); after each kill:" << recoveries.str() << std::endl;
    EXPECT_TRUE(done) << harness.queues();
    EXPECT_EQ(unreached, 0u);
    EXPECT_EQ(unresolved, 0u);
    EXPECT_EQ(left, 0u) << harness.queues();
}

} // namespace
