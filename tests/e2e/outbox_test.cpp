/*
 * Bad records on the outbox, through the real consumer, among good ones: each ends in one clear result on the failure
 * queue and puts nothing on the wire, and one that comes back after its end (its result routed into the outbox) stops
 * by itself. One program for the suite, with a bound of 5 on such returns; the bodies go out as they are, with AMQP
 * message and correlation ids, through tests/fixtures/e2e-amqp.py.
 */
#include "e2e/harness.h"
#include "e2e/programsuite.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace
{

using E2e::escaped;
using E2e::Harness;
using E2e::Program;
using E2e::text;
using Norvander::JSON::Value;

/// The bound on the results of a record that comes back, as the suite's program has it.
constexpr size_t bound = 5;

/// A REST token of the suite's settings.
const char *const token = "e2e outbox token";

/// A message to `recipient`@d1.test that reached a sink carries the id header; this is its MIME text.
std::string mime(int id)
{
    return "From: s@d1.test\r\nTo: id" + std::to_string(id) + "@d1.test\r\nSubject: outbox " + std::to_string(id) +
           "\r\n" + E2e::idHeader + std::to_string(id) + "\r\n\r\nbody\r\n";
}

/// A record from s@d1.test to id<N>@d1.test; `members` (",..." text) replace nothing and come last.
std::string record(int id, const std::string &members = "", bool withMime = true)
{
    std::string result = R"({"envelope":"s@d1.test","recipient":"id)" + std::to_string(id) + R"(@d1.test")";
    if (withMime) result += R"(,"mime":")" + escaped(mime(id)) + "\"";
    return result + members + "}";
}

/// Publishes bodies as they are, each with the AMQP message-id "row-<index>" and a correlation-id "c-<index>".
void send(const std::vector<std::string> &bodies)
{
    Harness &harness = Harness::instance();
    std::string lines;
    for (size_t index = 0; index < bodies.size(); ++index)
    {
        Value message(fjson_type_object);
        message.set("body", Value(bodies[index]));
        message.set("message-id", Value("row-" + std::to_string(index)));
        message.set("correlation-id", Value("c-" + std::to_string(index)));
        lines += message.str() + "\n";
    }
    const std::string input = harness.dir + "/send.jsonl";
    Fixtures::writeFile(input, lines);
    Fixtures::run("/usr/bin/python3 " KESTROM_SOURCE_DIR "/tests/fixtures/e2e-amqp.py send '" + harness.url() +
                  "' outbox < " + input);
}

/// Takes the records of `queue` until `done` holds for what was taken so far (at most a minute).
std::vector<Value> collect(const std::string &queue, const std::function<bool(const std::vector<Value> &)> &done)
{
    std::vector<Value> records;
    E2e::waitFor(
        [&]
        {
            for (const Value &record : Harness::instance().drain(queue))
                records.push_back(record);
            return done(records);
        },
        60);
    return records;
}

Value last(const Value &record)
{
    const Value results = record["results"];
    return results.size() > 0 ? results.get(static_cast<int>(results.size() - 1)) : Value();
}

/// The transactions of every sink that name the recipient.
size_t reached(const std::string &recipient)
{
    size_t count = 0;
    for (size_t index = 0; index < E2e::domains.size(); ++index)
        for (const auto &[name, dump] : Harness::instance().sink(index).transactions())
            for (const std::string &to : E2e::parse(dump).recipients)
                if (to.find("<" + recipient + ">") != std::string::npos) ++count;
    return count;
}

/// The lines of send.log that hold `needle`.
std::vector<std::string> attempts(const std::string &needle)
{
    std::vector<std::string> lines;
    std::istringstream log(Fixtures::readFile(Program::sendLog()));
    for (std::string line; std::getline(log, line);)
        if (line.find(needle) != std::string::npos) lines.push_back(line);
    return lines;
}

/// Whether nothing but the outcome queues holds a message: the program has let go of everything.
bool idle()
{
    for (const auto &[name, messages] : E2e::held())
        if (!E2e::outcomes(name) && messages != 0) return false;
    return true;
}

class Outbox : public E2e::ProgramSuite<Outbox>
{
protected:
    static void SetUpTestSuite()
    {
        startProgram({E2e::tokenRow("script", token)}, {"--max-returns=" + std::to_string(bound)});
    }
};

TEST_F(Outbox, EachBadRecordEndsInOneClearFailureAndPutsNothingOnTheWire)
{
    const std::string smarthost = R"("smarthost":{"hostname":"ü)" + std::string(70, 'x') + R"(.example"})";
    struct Row
    {
        const char *what;
        std::string body;
        /// The recipient of the failure record; empty for a body that is no record.
        std::string recipient;
        const char *status;
        std::string description;
        /// What the program's log says of it, when it says something.
        std::string warning;
    };
    const std::string invalidMime = "Invalid mime data";
    const std::string noJson = "Message is not a valid JSON object";
    const std::string unreadable = "Message from consumer queue is not a JSON object: message-id \"row-";
    const std::vector<Row> rows = {
        {"a number mime", record(11, R"(,"mime":12345)", false), "id11@d1.test", "5.0.0", invalidMime, ""},
        {"a true mime", record(12, R"(,"mime":true)", false), "id12@d1.test", "5.0.0", invalidMime, ""},
        {"an array mime", record(13, R"(,"mime":[")" + escaped(mime(13)) + "\"]", false), "id13@d1.test", "5.0.0",
         invalidMime, ""},
        {"a number body without mime", record(14, R"(,"body":42)", false), "id14@d1.test", "5.0.0", invalidMime, ""},
        {"two records in one body", record(15) + record(16), "", "5.0.0", noJson, unreadable + "5\""},
        {"a record and a word", record(17) + " x", "", "5.0.0", noJson, unreadable + "6\""},
        {"no JSON, with control characters", "hello\r\n\x01world", "", "5.0.0", noJson,
         unreadable + "7\", correlation-id \"c-7\", 13 bytes starting \"hello\\x0d\\x0a\\x01world\""},
        {"an array", "[" + record(18) + "]", "", "5.0.0", noJson, unreadable + "8\""},
        {"a smarthost that cannot be, routed back into the outbox",
         record(19, "," + smarthost + R"(,"queues":{"failure":"outbox"})"), "id19@d1.test", "5.0.0",
         "Invalid \"smarthost\": ", "Failed to construct message from consumer queue: \"smarthost\": "},
    };
    // a good record first and last: the bad ones between them hold nothing up
    std::vector<std::string> bodies = {record(10)};
    for (const Row &row : rows)
        bodies.push_back(row.body);
    bodies.push_back(record(20));
    send(bodies);

    const std::vector<Value> failures =
        collect("failure", [&](const auto &taken) { return taken.size() >= rows.size(); });
    ASSERT_EQ(failures.size(), rows.size()) << Program::output();
    std::vector<Value> successes = collect("success", [](const auto &taken) { return taken.size() >= 2; });
    EXPECT_EQ(successes.size(), 2u);

    for (size_t index = 0; index < rows.size(); ++index)
    {
        const Row &row = rows[index];
        SCOPED_TRACE(row.what);
        const std::string id = "row-" + std::to_string(index + 1);
        // the failure of a record is found by its recipient, that of a body that is no record by its message-id
        const Value *found = nullptr;
        size_t matches = 0;
        for (const Value &failure : failures)
            if (row.recipient.empty() ? text(failure["delivery"]["message-id"]) == id
                                      : text(failure["recipient"]) == row.recipient)
            {
                found = &failure;
                ++matches;
            }
        ASSERT_EQ(matches, 1u);
        const Value result = last(*found);
        EXPECT_EQ(text(result["status"]), row.status) << text(result);
        EXPECT_EQ(text(result["description"]).substr(0, row.description.size()), row.description) << text(result);
        EXPECT_EQ((*found)["results"].size(), 1u) << found->str();
        if (row.recipient.empty() || row.warning.find("construct") != std::string::npos)
        {
            // what tells the delivery from the others, whatever its body was
            const Value delivery = (*found)["delivery"];
            EXPECT_EQ(text(delivery["message-id"]), id) << found->str();
            EXPECT_EQ(text(delivery["correlation-id"]), "c-" + std::to_string(index + 1));
            EXPECT_EQ(delivery["size"].numeric(), static_cast<int64_t>(row.body.size()));
            EXPECT_NE(text(delivery["prefix"]), "");
        }
        if (!row.warning.empty())
        {
            EXPECT_NE(Program::output().find(row.warning), std::string::npos) << row.warning;
        }
    }
    // the record that could not be built keeps the sender's members, but not the member nor its own routes
    for (const Value &failure : failures)
        if (text(failure["recipient"]) == "id19@d1.test")
        {
            EXPECT_FALSE(failure.contains("smarthost"));
            EXPECT_EQ(text(failure["delivery"]["member"]), "smarthost");
            EXPECT_EQ(text(failure["envelope"]), "s@d1.test");
        }
    const std::string log = Fixtures::readFile(Program::sendLog());
    EXPECT_NE(log.find("Invalid mime data"), std::string::npos) << log;

    // the good ones went out once each, the bad ones not at all
    EXPECT_EQ(reached("id10@d1.test"), 1u);
    EXPECT_EQ(reached("id20@d1.test"), 1u);
    for (int id : {11, 12, 13, 14, 15, 16, 17, 18, 19})
        EXPECT_EQ(reached("id" + std::to_string(id) + "@d1.test"), 0u) << id;
    EXPECT_TRUE(E2e::waitFor(idle, 30)) << Harness::instance().queues();
}

TEST_F(Outbox, AFailureRoutedIntoTheOutboxEndsAtTheBound)
{
    // no recipient: it fails at once, and its failure record is a record of the outbox again
    send(
        {R"({"envelope":"loop-failure@d2.test","mime":")" + escaped(mime(30)) + R"(","queues":{"failure":"outbox"}})"});
    const std::vector<Value> failures = collect("failure", [](const auto &taken) { return !taken.empty(); });
    ASSERT_EQ(failures.size(), 1u) << Program::output();
    const Value results = failures[0]["results"];
    // a failure for each of the rounds the bound allows, then the end
    ASSERT_EQ(results.size(), bound + 1) << failures[0].str();
    for (size_t index = 0; index < bound; ++index)
        EXPECT_EQ(text(results.get(static_cast<int>(index))["status"]), "5.1.0");
    const Value end = last(failures[0]);
    EXPECT_EQ(text(end["status"]), "5.4.6");
    EXPECT_NE(text(end["description"]).find("looping"), std::string::npos) << text(end);
    EXPECT_TRUE(E2e::waitFor(idle, 30)) << Harness::instance().queues();
    EXPECT_TRUE(Harness::instance().drain("failure").empty());
    // the attempt log has every round, the end with its reason
    const std::vector<std::string> lines = attempts("<loop-failure@d2.test>");
    EXPECT_EQ(lines.size(), bound + 1) << Fixtures::readFile(Program::sendLog());
    EXPECT_TRUE(!lines.empty() && lines.back().find("5.4.6") != std::string::npos &&
                lines.back().find("looping") != std::string::npos)
        << (lines.empty() ? "" : lines.back());
}

TEST_F(Outbox, AKeptSuccessRoutedIntoTheOutboxReachesTheRecipientAtMostBoundTimes)
{
    send({record(40, R"(,"keepmime":true,"queues":{"success":"outbox"})")});
    const std::vector<Value> failures = collect("failure", [](const auto &taken) { return !taken.empty(); });
    ASSERT_EQ(failures.size(), 1u) << Program::output();
    EXPECT_EQ(text(failures[0]["recipient"]), "id40@d1.test");
    EXPECT_EQ(text(last(failures[0])["status"]), "5.4.6");
    EXPECT_EQ(failures[0]["results"].size(), bound + 1) << failures[0].str();
    EXPECT_TRUE(E2e::waitFor(idle, 30)) << Harness::instance().queues();
    EXPECT_EQ(reached("id40@d1.test"), bound);
    EXPECT_TRUE(Harness::instance().drain("success").empty());
}

TEST_F(Outbox, ANotificationThroughTheOutboxIsMadeOnceAndItsFailureMakesNone)
{
    Harness &harness = Harness::instance();
    // the notification to s@d4.test is refused for good there: a failure of its own, and no notification of it
    E2e::Sink &sink = harness.sink(3);
    sink.start({"-f", "RCPT"});
    const std::string members = R"(","dsn":{"notify":"FAILURE"},"queues":{"dsn":"outbox"}})";
    send({R"({"envelope":"s@d3.test","mime":")" + escaped(mime(50)) + members,
          R"({"envelope":"s@d4.test","mime":")" + escaped(mime(51)) + members});
    // the two records' own failures, and that of the second one's notification
    const std::vector<Value> failures = collect("failure", [](const auto &taken) { return taken.size() >= 3; });
    EXPECT_TRUE(E2e::waitFor(idle, 30)) << harness.queues();
    EXPECT_TRUE(E2e::waitFor([] { return reached("s@d3.test") >= 1; }, 30));
    sink.start();
    ASSERT_EQ(failures.size(), 3u) << Program::output();
    size_t notifications = 0;
    for (const Value &failure : failures)
        if (text(failure["recipient"]) == "s@d4.test") ++notifications;
    EXPECT_EQ(notifications, 1u);
    EXPECT_TRUE(harness.drain("failure").empty());
    EXPECT_EQ(reached("s@d3.test"), 1u);
    const std::vector<Value> successes = harness.drain("success");
    ASSERT_EQ(successes.size(), 1u);
    EXPECT_EQ(text(successes[0]["recipient"]), "s@d3.test");
}

TEST_F(Outbox, ARestBodyIsOneJsonTextToo)
{
    // the same reading as the outbox's: a second text after the first makes the body no JSON
    const std::string answer = E2e::curl(
        {"-H", std::string("Authorization: Bearer ") + token, "-H", "Content-Type: application/json", "--data-binary",
         R"({"to": "a@example.com"}{"to": "b@example.com"})", "http://127.0.0.1:8485/v1/inject"});
    EXPECT_EQ(answer.substr(answer.size() - 4), " 400") << answer;
    EXPECT_EQ(Harness::instance().count("outbox"), 0u);
}

} // namespace
