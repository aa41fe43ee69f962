/*
 * Receiving servers that misbehave, through the program: tests/fixtures/hostilereceiver.py in place of the four
 * sinks, with a mood per pair of mail exchanger and sending address, so that every row has a pair of its own and the
 * rows run at once. Every record comes back on the success or failure queue, read by a strict JSON reader
 * (tests/fixtures/e2e-strict.py), and its first result is the attempt that met the server's behaviour: no reply out
 * of its turn makes a success, a session the client cannot use ends with a result and a handful of connections, a
 * refused STARTTLS where TLS is required fails as "STARTTLS not supported", and a huge reply keeps the record small.
 */
#include "e2e/harness.h"
#include "e2e/programsuite.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace
{

using E2e::Harness;
using E2e::Program;
using Norvander::JSON::Value;

struct Row
{
    const char *mood;
    /// The mail exchanger (d1.test to d4.test) and the sending address, by index.
    size_t domain;
    size_t source;
    /// Members the record adds.
    std::string members;
    /// The queue its record ends on, and what its first result says.
    const char *queue;
    const char *state;
    const char *result;
    int code;
    const char *status;
    /// A part of the first result's description.
    const char *description;
    /// The most connections the server gets from the row's pair.
    size_t connections;
};

/// One attempt, and no second one.
const std::string once = R"(,"maxattempts":1)";
/// Three attempts a second apart: the retry road, not an immediate reconnect, decides the connections.
const std::string retried = R"(,"maxattempts":3,"retries":1)";

std::string record(const Row &row)
{
    const std::string domain = E2e::domains[row.domain];
    std::string body = "hello\r\n";
    if (std::string(row.mood) == "earlybig")
    {
        // two megabytes the server does not read while it answers early
        body.clear();
        for (int line = 0; line < 2 * 1024 * 1024 / 64; ++line)
            body += std::string(62, 'a' + line % 26) + "\r\n";
    }
    const std::string mime =
        "From: s@" + domain + "\r\nTo: " + row.mood + "@" + domain + "\r\nSubject: hostile\r\n\r\n" + body;
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + row.mood + "@" + domain + R"(","mime":")" +
           E2e::escaped(mime) + R"(","ips":[")" + E2e::sources[row.source] + "\"]" + row.members + "}";
}

/// VmHWM and VmRSS of a process in kB.
std::pair<long, long> memory(pid_t pid)
{
    return {E2e::statusKb(pid, "VmHWM:"), E2e::statusKb(pid, "VmRSS:")};
}

class HostileServers : public E2e::ProgramSuite<HostileServers>
{
protected:
    static void SetUpTestSuite() { startProgram({}, {}); }
};

TEST_F(HostileServers, EveryServerBehaviourEndsInItsResultRecord)
{
    const Row table[] = {
        // a well-behaved server first: the receiver's own script works
        {"good", 0, 0, once, "success", "message", "accepted", 250, "2.0.0", "Ok: queued", 1},
        // refused but sent, three ways: each reply was read before its command was written
        {"early354", 0, 1, once, "failure", "data", "invalid", 0, "4.5.0", "out of turn", 1},
        {"earlybig", 0, 2, once, "failure", "message", "invalid", 0, "4.5.0", "out of turn", 1},
        {"flood", 0, 3, once, "failure", "mailfrom", "invalid", 0, "4.5.0", "out of turn", 1},
        // canned lines: a result, and the retry road's few connections
        {"cannedgreeting", 1, 0, retried, "failure", "intro", "invalid", 0, "4.5.0", "out of turn", 3},
        {"cannedehlo", 1, 1, retried, "failure", "ehlo", "invalid", 0, "4.5.0", "out of turn", 3},
        // TLS required, STARTTLS refused
        {"starttls454", 1, 2, once + R"(,"security":"required")", "failure", "process", "error", 0, "5.7.4",
         "STARTTLS not supported", 1},
        // bounded replies
        {"hugercpt", 1, 3, once, "failure", "rcptto", "error", 550, "5.1.1", "xxxxxxxx", 1},
        {"longrcpt", 2, 0, once, "failure", "rcptto", "invalid", 0, "", "550 yyyyyyyy", 1},
        // reply texts that are not UTF-8
        {"badutf8", 2, 1, once, "failure", "message", "error", 550, "5.7.1", "bad ", 1},
        {"controls250", 2, 2, once, "success", "message", "accepted", 250, "2.0.0", "Ok ", 1},
    };

    Harness &harness = Harness::instance();
    std::string moods;
    for (const Row &row : table)
        moods += std::string(moods.empty() ? "" : ",") + "\"" + harness.sink(row.domain).address() + " " +
                 E2e::sources[row.source] + "\":\"" + row.mood + "\"";
    std::string listeners;
    for (size_t index = 0; index < E2e::domains.size(); ++index)
    {
        harness.sink(index).stop();
        listeners += std::string(listeners.empty() ? "" : ",") + "\"" + harness.sink(index).address() + "\"";
    }
    const std::string config = harness.dir + "/hostile.json";
    const std::string log = harness.dir + "/hostile.jsonl";
    Fixtures::writeFile(config, R"({"listeners":[)" + listeners + R"(],"moods":{)" + moods + "}}");
    E2e::Child receiver;
    receiver.start(
        {"/usr/bin/python3", std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/hostilereceiver.py", config, log},
        harness.dir + "/hostile.out", SIGTERM);
    ASSERT_TRUE(E2e::waitFor([&] { return Fixtures::readFile(log).find("\"start\"") != std::string::npos; }, 10))
        << Fixtures::readFile(harness.dir + "/hostile.out");

    const auto before = memory(program->child().pid());
    std::vector<std::string> records;
    for (const Row &row : table)
        records.push_back(record(row));
    harness.publish("outbox", records);

    // the records as a strict consumer reads them, by recipient, with the size of each as written again in ASCII
    std::map<std::string, Value> results;
    std::map<std::string, std::string> queues;
    std::map<std::string, size_t> sizes;
    size_t taken = 0;
    auto collect = [&]
    {
        for (const char *queue : {"success", "failure"})
        {
            std::istringstream lines(Fixtures::run("/usr/bin/python3 " KESTROM_SOURCE_DIR
                                                   "/tests/fixtures/e2e-strict.py '" +
                                                   harness.url() + "' " + queue));
            for (std::string line; std::getline(lines, line);)
            {
                Value read = Norvander::JSON::parse(line.c_str());
                ++taken;
                if (!read.contains("record"))
                {
                    ADD_FAILURE() << "not strict JSON on " << queue << ": " << line;
                    continue;
                }
                std::string recipient = read["record"]["recipient"].str();
                results[recipient] = read["record"];
                queues[recipient] = queue;
                sizes[recipient] = line.size();
            }
        }
        return taken >= std::size(table);
    };
    // a pair taken offline by a row holds its retries back for a while
    bool settled = E2e::waitFor(collect, 240);
    const auto after = memory(program->child().pid());
    std::cout << "program memory (kB): VmHWM " << before.first << " -> " << after.first << ", VmRSS " << before.second
              << " -> " << after.second << std::endl;

    std::map<std::string, size_t> accepted;
    {
        std::istringstream lines(Fixtures::readFile(log));
        for (std::string line; std::getline(lines, line);)
        {
            Value entry = Norvander::JSON::parse(line.c_str());
            if (entry["event"].str() == "accept") ++accepted[entry["mood"].str()];
        }
    }
    for (const Row &row : table)
    {
        SCOPED_TRACE(row.mood);
        const std::string recipient = std::string(row.mood) + "@" + E2e::domains[row.domain];
        if (results.count(recipient) == 0)
        {
            ADD_FAILURE() << "no strict record";
            continue;
        }
        EXPECT_EQ(queues[recipient], row.queue);
        const Value &found = results[recipient];
        Value steps = found["results"];
        if (steps.size() == 0)
        {
            ADD_FAILURE() << found.str();
            continue;
        }
        const Value first = steps.get(0);
        EXPECT_EQ(first["state"].str(), row.state) << found.str().substr(0, 2000);
        EXPECT_EQ(first["result"].str(), row.result) << found.str().substr(0, 2000);
        EXPECT_EQ(first.contains("code") ? int(first["code"].numeric()) : 0, row.code);
        EXPECT_EQ(first.contains("status") ? first["status"].str() : "", row.status);
        EXPECT_NE(first["description"].str().find(row.description), std::string::npos) << first.str().substr(0, 400);
        // nothing but the good servers' final replies is ever a delivery
        size_t deliveries = 0;
        for (size_t index = 0; index < steps.size(); ++index)
            deliveries += steps.get(int(index))["result"].str() == "accepted";
        EXPECT_EQ(deliveries, std::string(row.queue) == "success" ? 1u : 0u) << found.str().substr(0, 2000);
        EXPECT_GE(accepted[row.mood], 1u);
        EXPECT_LE(accepted[row.mood], row.connections);
        // a reply of 48 MB keeps its first 64 KiB
        EXPECT_LT(sizes[recipient], 128u * 1024);
    }
    std::cout << "record of the 1,000,000-line reply: " << sizes["hugercpt@" + E2e::domains[1]] << " bytes"
              << std::endl;
    for (const auto &[mood, count] : accepted)
        std::cout << "connections " << mood << ": " << count << std::endl;
    EXPECT_TRUE(settled) << Program::output();
    receiver.stop();
    for (size_t index = 0; index < E2e::domains.size(); ++index)
        harness.sink(index).start();
}

} // namespace
