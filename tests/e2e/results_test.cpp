/*
 * What becomes of records with hostile fields and of results that no queue takes: every line of the logs keeps its
 * date whatever a record's fields hold, and a result routed to a queue that does not exist reaches the configured
 * queue of its kind with a warning, or, when that one is missing too, stays unacknowledged on the outbox, never
 * done. One program runs for the log and queue cases; the last case runs it again with a failure queue that is never
 * declared.
 */
#include "e2e/harness.h"
#include "e2e/programsuite.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

namespace
{

using E2e::escaped;
using E2e::Harness;
using E2e::Program;
using Norvander::JSON::Value;

/// A record from s@<domain> to `recipient` (written into the JSON as it is), with more members when given.
std::string record(const std::string &recipient, const std::string &domain, const std::string &members = "")
{
    const std::string mime = "From: s@" + domain + "\r\nTo: x@" + domain + "\r\nSubject: results\r\n\r\nbody\r\n";
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + R"(","mime":")" + escaped(mime) + "\"" +
           members + "}";
}

std::vector<std::string> lines(const std::string &path)
{
    std::vector<std::string> result;
    std::istringstream log(Fixtures::readFile(path));
    for (std::string line; std::getline(log, line);)
        result.push_back(line);
    return result;
}

/// Whether the line starts with `prefix` and then a date in brackets, "[2026-12-30 11:50:00] ".
bool dated(const std::string &line, const std::string &prefix = "")
{
    const std::string form = prefix + "[dddd-dd-dd dd:dd:dd] ";
    if (line.size() < form.size()) return false;
    for (size_t i = 0; i < form.size(); ++i)
        if (form[i] == 'd' && i >= prefix.size() ? !std::isdigit(static_cast<unsigned char>(line[i]))
                                                 : line[i] != form[i])
            return false;
    return true;
}

/// The records the queue gives out within `seconds`, until there are `count`.
std::vector<Value> collect(const std::string &queue, size_t count, double seconds = 60)
{
    std::vector<Value> taken;
    E2e::waitFor(
        [&]
        {
            for (const Value &value : Harness::instance().drain(queue))
                taken.push_back(value);
            return taken.size() >= count;
        },
        seconds);
    return taken;
}

class Results : public E2e::ProgramSuite<Results>
{
protected:
    static void SetUpTestSuite() { startProgram({}, {}); }
};

TEST_F(Results, ControlCharactersInFieldsLeaveEveryLogLineWithItsDate)
{
    Harness &harness = Harness::instance();
    // CR LF that would be a command of its own in the recipient, NUL and CR LF with a forged date in other fields
    harness.publish("outbox", {record(R"(b85@d1.test>\r\nRCPT TO:<inj-85@d1.test>)", "d1.test"),
                               record(R"(nul\u0000x@d2.test)", "d2.test",
                                      R"(,"tags":["t\r\n[2026-01-01 00:00:00] forged","z\u0000end"])"),
                               record("plain@d3.test", "d3.test", R"(,"tags":["a\rb"])")});
    const std::vector<Value> results = [&]
    {
        std::vector<Value> all = collect("failure", 2);
        for (const Value &value : collect("success", 1))
            all.push_back(value);
        return all;
    }();
    ASSERT_EQ(results.size(), 3u) << Program::output();
    // the attempt line comes after the result
    ASSERT_TRUE(E2e::waitFor([] { return lines(Program::sendLog()).size() >= 3; }, 30));

    // a page of the console with a control octet in its request line, as a client may send it
    Fixtures::run("/usr/bin/python3 -c \"import socket; s = socket.create_connection(('127.0.0.1', 8485)); "
                  "s.sendall(b'GET /x\\x01y\\x7f HTTP/1.1\\r\\nHost: a\\r\\nConnection: close\\r\\n\\r\\n'); "
                  "s.recv(65536)\"");
    ASSERT_TRUE(E2e::waitFor([] { return !lines(Harness::instance().dir + "/www.log").empty(); }, 30));

    for (const std::string &line : lines(Program::sendLog()))
        EXPECT_TRUE(dated(line)) << line;
    const std::string log = Fixtures::readFile(Program::sendLog());
    EXPECT_EQ(log.find('\r'), std::string::npos);
    EXPECT_EQ(log.find('\0'), std::string::npos);
    EXPECT_NE(log.find(R"(<b85@d1.test>\r\nRCPT TO:<inj-85@d1.test>>)"), std::string::npos) << log;
    // a NUL inside a tag neither ends the tag nor the line
    EXPECT_NE(log.find(R"(, "z\u0000end" ])"), std::string::npos) << log;

    const std::string www = Fixtures::readFile(harness.dir + "/www.log");
    for (const std::string &line : lines(harness.dir + "/www.log"))
        EXPECT_TRUE(dated(line, "127.0.0.1 ")) << line;
    EXPECT_NE(www.find(R"(GET /x\x01y\x7f)"), std::string::npos) << www;

    // the application log (standard error here): no line that a field started
    for (const std::string &line : lines(harness.dir + "/program.log"))
        EXPECT_EQ(line.rfind("RCPT TO:", 0), std::string::npos) << line;
}

TEST_F(Results, AResultForAMissingQueueArrivesInTheConfiguredQueueOfItsKindWithAWarning)
{
    Harness &harness = Harness::instance();
    E2e::Sink &refusing = harness.sink(2);
    refusing.start({"-f", "RCPT"});
    // no recipient: a failure at once; one is delivered; one is refused, with a notification for its sender
    harness.publish("outbox", {R"({"envelope":"s@d2.test","mime":"Subject: x\r\n\r\nx\r\n",)"
                               R"("queues":{"failure":"no-such-queue"}})",
                               record("kept@d1.test", "d1.test", R"(,"queues":{"success":"no-such-queue"})"),
                               record("refused@d3.test", "d3.test",
                                      R"(,"dsn":{"notify":"FAILURE"},"queues":{"dsn":"no-such-queue"})")});
    const std::vector<Value> failures = collect("failure", 2);
    ASSERT_EQ(failures.size(), 2u) << Program::output();
    const Value &unrouted = failures[0]["recipient"].type() == fjson_type_null ? failures[0] : failures[1];
    EXPECT_EQ(unrouted["queues"]["failure"].str(), "no-such-queue");
    const std::vector<Value> successes = collect("success", 1);
    ASSERT_EQ(successes.size(), 1u) << Program::output();
    EXPECT_EQ(successes[0]["recipient"].str(), "kept@d1.test");
    const std::vector<Value> reports = collect("dsn", 1);
    ASSERT_EQ(reports.size(), 1u) << Program::output();
    EXPECT_EQ(reports[0]["recipient"].str(), "s@d3.test");
    refusing.start();

    for (const auto &[kind, named] : {std::pair{"failure", "of message " + unrouted["message-id"].str()},
                                      std::pair{"success", "of message " + successes[0]["message-id"].str()},
                                      std::pair{"dsn", std::string("for s@d3.test")}})
    {
        const std::string warning = "No queue for the " + std::string(kind) + " result " + named +
                                    " on routing key \"no-such-queue\" (312 NO_ROUTE)" +
                                    ": published again to the configured " + kind + " queue \"" + kind + "\"";
        ASSERT_TRUE(E2e::waitFor([&] { return Program::output().find(warning) != std::string::npos; }, 30))
            << warning << "\n"
            << Program::output();
    }
    // nothing else of them anywhere: the outbox is settled
    ASSERT_TRUE(E2e::waitFor([] { return E2e::held()["outbox"] == 0; }, 30)) << harness.queues();
    EXPECT_EQ(harness.count("no-such-queue"), 0u);
}

TEST_F(Results, AResultWhoseConfiguredQueueIsMissingTooStaysOnTheOutbox)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(program->stop(), 0) << Program::output();
    // the queues exist from the first start; the configured failure queue is never declared
    program->start({"--rabbitmq-declare=false", "--rabbitmq-failure=failure-gone"});
    ASSERT_TRUE(program->ready()) << Program::output();
    harness.publish("outbox", {R"({"envelope":"s@d2.test","mime":"Subject: x\r\n\r\nx\r\n","message-id":"gone-1",)"
                               R"("queues":{"failure":"no-such-queue"}})"});
    const std::string republished = "No queue for the failure result of message gone-1 on routing key "
                                    "\"no-such-queue\" (312 NO_ROUTE): published again to the configured failure "
                                    "queue \"failure-gone\"";
    const std::string kept = "No queue for the failure result of message gone-1 on routing key \"failure-gone\" "
                             "(312 NO_ROUTE), which is the configured failure queue: its delivery stays "
                             "unacknowledged at the broker";
    ASSERT_TRUE(E2e::waitFor([&] { return Program::output().find(kept) != std::string::npos; }, 60))
        << Program::output();
    EXPECT_NE(Program::output().find(republished), std::string::npos) << Program::output();
    // not done: the delivery is still the broker's, handed out and unacknowledged
    EXPECT_EQ(E2e::held()["outbox"], 1u) << harness.queues();
    EXPECT_EQ(harness.count("failure"), 0u);

    // the stop does not wait for it, and the broker has it back, ready
    EXPECT_EQ(program->stop(), 0) << Program::output();
    std::vector<std::string> back = harness.drainRaw("outbox");
    ASSERT_EQ(back.size(), 1u) << harness.queues();
    EXPECT_NE(back[0].find("gone-1"), std::string::npos) << back[0];
}

} // namespace
