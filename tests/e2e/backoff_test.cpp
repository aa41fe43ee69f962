/*
 * Backoff that recovers and limits that hold, against a scripted receiver of the tests' own
 * (tests/fixtures/backoffreceiver.py) in place of the sinks of d1.test to d3.test:
 * - d1.test answers 421 to every connection for a while: afterwards every message arrives once within the pair's
 *   offline time and a few seconds, and no connection greeted with 220 goes without a MAIL;
 * - d2.test answers 450 "rate limited" above a rate: the flood response's lowered rate holds for its whole
 *   duration, measured per sending address at the receiver;
 * - d3.test has every message on a connection of its own: never more connections from one address at accept than
 *   the capacity allows;
 * - d4.test answers 421 to every connection for longer than its records may wait, and the pair stays offline for
 *   minutes after each: every record fails at its deadline, the one the destination holds in memory as well as
 *   those parked.
 * The zone's records have a TTL of 0 and the program looks them up again every two seconds, so the destinations'
 * domain groups are replaced while the cases run.
 */
#include "e2e/harness.h"
#include "foundation/json/function.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace
{

using E2e::capacity;
using E2e::Harness;
using E2e::Program;
using E2e::text;
using Norvander::JSON::Value;

/// Connections per sending address and remote IP that every capacity here allows.
constexpr int maxconnections = 2;
/// d1.test: how long the receiver refuses, and the pair's offline time after a failure (seconds).
constexpr int refusal = 8;
constexpr int offlinetime = 5;
/// d2.test: the receiver's rate (messages per window of seconds per client address) and the flood response.
constexpr int rate = 4;
constexpr int window = 2;
constexpr int floodPause = 3;
constexpr int floodDuration = 20;
constexpr int floodPerMinute = 12;

std::string fixture(const std::string &name)
{
    return std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/" + name;
}

/// A record from s@<domain> to <name>@<domain>; a failed attempt is retried after a second.
std::string record(const std::string &name, const std::string &domain, const std::string &extra = "")
{
    std::string recipient = name + "@" + domain;
    std::string mime =
        "From: s@" + domain + "\r\nTo: " + recipient + "\r\nSubject: backoff\r\n\r\nto " + recipient + "\r\n";
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + R"(","mime":")" + E2e::escaped(mime) +
           R"(","retries":1)" + extra + "}";
}

std::vector<std::string> records(const std::string &prefix, const std::string &domain, int count)
{
    std::vector<std::string> result;
    for (int index = 0; index < count; ++index)
        result.push_back(record(prefix + std::to_string(index), domain));
    return result;
}

double seconds(const Value &value)
{
    return Norvander::JSON::function::get_double(value.object());
}

/// What the receiver wrote: every line parsed.
struct Journal
{
    double start = 0;
    size_t accepted = 0;
    std::vector<Value> connections;
    std::vector<Value> messages;
    std::vector<Value> limited;

    /// Connections accepted and not ended yet.
    size_t open() const { return accepted - connections.size(); }

    /// How often each recipient arrived.
    std::map<std::string, int> arrivals() const
    {
        std::map<std::string, int> result;
        for (const Value &message : messages)
        {
            Value recipients = message["recipients"];
            for (size_t index = 0; index < recipients.size(); ++index)
                ++result[text(recipients.get(int(index)))];
        }
        return result;
    }
};

/// One receiver process for one destination, started by the test that uses it.
class Receiver
{
public:
    /// Takes over the address of the sink with this index.
    Receiver(size_t sink, const std::string &settings) : _sink(sink)
    {
        Harness &harness = Harness::instance();
        harness.sink(sink).stop();
        std::string name = "receiver" + std::to_string(sink + 1);
        _log = harness.dir + "/" + name + ".jsonl";
        std::string config = harness.dir + "/" + name + ".json";
        Fixtures::writeFile(config,
                            R"({"listeners":[{"address":")" + harness.sink(sink).address() + "\"" + settings + "}]}");
        _child.start({"/usr/bin/python3", fixture("backoffreceiver.py"), config, _log},
                     harness.dir + "/" + name + ".out", SIGTERM);
    }
    ~Receiver()
    {
        _child.stop();
        Harness::instance().sink(_sink).start();
    }

    bool ready()
    {
        return E2e::waitFor([this] { return read().start > 0 || !_child.running(); }, 10) && _child.running();
    }

    Journal read() const
    {
        Journal journal;
        std::istringstream lines(Fixtures::readFile(_log));
        for (std::string line; std::getline(lines, line);)
        {
            Value entry = Norvander::JSON::parse(line.c_str());
            std::string event = text(entry["event"]);
            if (event == "start")
                journal.start = seconds(entry["time"]);
            else if (event == "accept")
                ++journal.accepted;
            else if (event == "connection")
                journal.connections.push_back(entry);
            else if (event == "message")
                journal.messages.push_back(entry);
            else if (event == "limited")
                journal.limited.push_back(entry);
        }
        return journal;
    }

    std::string output() const { return Fixtures::readFile(_log); }

private:
    size_t _sink;
    std::string _log;
    E2e::Child _child;
};

/// Every recipient <prefix><index>@<domain> arrived exactly once.
void expectOnce(const Journal &journal, const std::string &prefix, const std::string &domain, int count)
{
    auto arrivals = journal.arrivals();
    for (int index = 0; index < count; ++index)
    {
        std::string recipient = prefix + std::to_string(index) + "@" + domain;
        EXPECT_EQ(arrivals[recipient], 1) << recipient;
    }
}

/// Never more than the allowed connections from one address at once, counted at accept.
void expectConcurrency(const Journal &journal)
{
    std::map<std::string, int> most;
    for (const Value &connection : journal.connections)
    {
        std::string client = text(connection["client"]);
        most[client] = std::max(most[client], int(connection["concurrent"].numeric()));
    }
    for (const auto &[client, count] : most)
        EXPECT_LE(count, maxconnections) << client;
}

/// The program's results on the success queue for the prefix, one per recipient.
void expectResults(const std::string &prefix, int count)
{
    static std::map<std::string, int> results;
    auto mine = [&]
    {
        int found = 0;
        for (const auto &[recipient, times] : results)
            if (recipient.compare(0, prefix.size(), prefix) == 0) ++found;
        return found;
    };
    ASSERT_TRUE(E2e::waitFor(
        [&]
        {
            for (const Value &result : Harness::instance().drain("success"))
                ++results[text(result["recipient"])];
            return mine() >= count;
        },
        30))
        << mine();
    for (const auto &[recipient, times] : results)
        if (recipient.compare(0, prefix.size(), prefix) == 0)
        {
            EXPECT_EQ(times, 1) << recipient;
        }
}

class Backoff : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // answers that expire as they arrive, so that the lookups below replace the domain groups
        Harness::ttl = 0;
        Harness &harness = Harness::instance();
        ASSERT_EQ(harness.error, "");
        std::vector<std::string> rows;
        auto add = [&rows](const std::vector<std::string> &more) { rows.insert(rows.end(), more.begin(), more.end()); };
        add(capacity(1, "d1.test", {{"ip_maxconnections", maxconnections}, {"connection_offlinetime", offlinetime}}));
        add(capacity(2, "d2.test", {{"ip_maxconnections", maxconnections}, {"connection_offlinetime", 1}}));
        add(capacity(3, "d3.test", {{"ip_maxconnections", maxconnections}, {"connection_maxmessages", 1}}));
        add(capacity(4, "d4.test", {{"connection_offlinetime", 600}}));
        rows.push_back(E2e::limitsRow("flood_responses", "id, pattern, name, type, pause, duration",
                                      "1, 'rate limited', 'slow down', 'substr', " + std::to_string(floodPause) + ", " +
                                          std::to_string(floodDuration),
                                      {{"ip_maxmessages", floodPerMinute}}));
        Program::settings(rows);
        program = new Program();
        // every destination looked up again every two seconds: with the zone's TTL of 0 that replaces the domain
        // groups while a pair is offline or reduced
        program->start({"--dns-min-ttl=2"});
        ASSERT_TRUE(program->ready()) << Program::output();
    }
    static void TearDownTestSuite()
    {
        // connections and reductions still in their phases go with a clean end
        if (program != nullptr)
        {
            EXPECT_EQ(program->stop(), 0) << Program::output();
        }
        delete program;
        program = nullptr;
    }

    static inline Program *program = nullptr;
};

TEST_F(Backoff, ADestinationBackFrom421GetsEveryMessageOnceWithoutEmptyConnections)
{
    ASSERT_NE(program, nullptr);
    constexpr int count = 30;
    Receiver receiver(0, R"(,"refuse":)" + std::to_string(refusal));
    ASSERT_TRUE(receiver.ready()) << receiver.output();
    Harness::instance().publish("outbox", records("back", "d1.test", count));

    double deadline = refusal + offlinetime + 5;
    ASSERT_TRUE(E2e::waitFor([&] { return int(receiver.read().arrivals().size()) >= count; }, deadline + 20))
        << Program::output() << Harness::instance().queues();
    Journal journal = receiver.read();
    expectOnce(journal, "back", "d1.test", count);
    double last = 0;
    for (const Value &message : journal.messages)
        last = std::max(last, seconds(message["time"]));
    EXPECT_LE(last - journal.start, deadline);

    // the connections still open end within their idle time; then each one greeted 220 must have carried a MAIL
    EXPECT_TRUE(E2e::waitFor([&] { return receiver.read().open() == 0; }, 10));
    journal = receiver.read();
    size_t refused = 0, empty = 0;
    for (const Value &connection : journal.connections)
    {
        if (connection["greeting"].numeric() == 421)
            ++refused;
        else if (connection["mails"].numeric() == 0)
            ++empty;
    }
    EXPECT_GT(refused, 0u);
    EXPECT_EQ(empty, 0u) << "connections greeted with 220 and closed without a MAIL, of " << journal.connections.size();
    expectConcurrency(journal);
    expectResults("back", count);
}

TEST_F(Backoff, TheFloodResponsesLoweredRateHoldsForItsWholeDuration)
{
    ASSERT_NE(program, nullptr);
    // about what the first burst and the reduced phase carry, so that the case ends with the reduction
    constexpr int count = 32;
    Receiver receiver(1, R"(,"rate":)" + std::to_string(rate) + R"(,"window":)" + std::to_string(window));
    ASSERT_TRUE(receiver.ready()) << receiver.output();
    Harness::instance().publish("outbox", records("flood", "d2.test", count));

    ASSERT_TRUE(
        E2e::waitFor([&] { return int(receiver.read().arrivals().size()) >= count; }, floodPause + floodDuration + 60))
        << Program::output() << Harness::instance().queues();
    Journal journal = receiver.read();
    expectOnce(journal, "flood", "d2.test", count);
    ASSERT_FALSE(journal.limited.empty());

    // per sending address: from the end of the pause to the end of the duration, the lowered spacing
    std::map<std::string, double> hit;
    for (const Value &limited : journal.limited)
        if (std::string client = text(limited["client"]); hit.count(client) == 0)
            hit[client] = seconds(limited["time"]);
    double spacing = 60.0 / floodPerMinute;
    size_t measured = 0;
    for (const auto &[client, first] : hit)
    {
        SCOPED_TRACE(client);
        std::vector<double> times;
        for (const Value &message : journal.messages)
        {
            double time = seconds(message["time"]);
            if (text(message["client"]) == client && time >= first + floodPause + 1 &&
                time <= first + floodPause + floodDuration - 1)
                times.push_back(time);
        }
        std::sort(times.begin(), times.end());
        for (size_t index = 1; index < times.size(); ++index)
            EXPECT_GE(times[index] - times[index - 1], spacing * 0.8)
                << "at " << times[index] - first << " s after the flood reply";
        measured += times.size();
    }
    // the reduction slows delivery down, it does not stop it
    EXPECT_GE(measured, hit.size() * size_t(floodDuration / spacing / 2)) << receiver.output();
    expectConcurrency(journal);
    expectResults("flood", count);
}

TEST_F(Backoff, AConnectionCountsUntilItsSocketIsClosed)
{
    ASSERT_NE(program, nullptr);
    constexpr int count = 80;
    Receiver receiver(2, "");
    ASSERT_TRUE(receiver.ready()) << receiver.output();
    Harness::instance().publish("outbox", records("churn", "d3.test", count));
    ASSERT_TRUE(E2e::waitFor([&] { return int(receiver.read().arrivals().size()) >= count; }, 60)) << Program::output();
    Journal journal = receiver.read();
    expectOnce(journal, "churn", "d3.test", count);
    expectConcurrency(journal);
    expectResults("churn", count);
}

TEST_F(Backoff, WhatAnOfflineDestinationHoldsFailsAtItsDeadline)
{
    ASSERT_NE(program, nullptr);
    constexpr int count = 5;
    Receiver receiver(3, R"(,"refuse":3600)");
    ASSERT_TRUE(receiver.ready()) << receiver.output();
    // ahead enough for the first refused connection and the parking queue's declaration
    const std::time_t deadline = static_cast<std::time_t>(std::ceil(E2e::now())) + 20;
    std::vector<std::string> held;
    for (int index = 0; index < count; ++index)
        held.push_back(record("late" + std::to_string(index), "d4.test",
                              R"(,"maxdelivertime":")" + E2e::recordDate(deadline) + R"(")"));
    Harness &harness = Harness::instance();
    harness.publish("outbox", held);
    ASSERT_TRUE(E2e::waitFor([&] { return receiver.read().accepted > 0; }, 15)) << Program::output();

    std::vector<Value> failed = harness.drain("failure", count, 90);
    const double late = E2e::now() - double(deadline);
    ASSERT_EQ(failed.size(), size_t(count)) << harness.queues();
    EXPECT_LE(late, 10.0) << "the last failed this late";
    for (const Value &result : failed)
    {
        const Value results = result["results"];
        ASSERT_EQ(results.type(), fjson_type_array) << result.str();
        EXPECT_EQ(text(results.get(static_cast<int>(results.size()) - 1)["description"]),
                  "Message expired before delivery")
            << result.str();
    }
    EXPECT_TRUE(receiver.read().messages.empty());
}

} // namespace
