/*
 * Replies whose texts are not UTF-8, from a scripted receiver (tests/fixtures/replybytesreceiver.py) in place of
 * d1.test's sink, whose greeting names it with a byte 0xFF too: a refusal, an acceptance with NUL and ESC in its
 * text and a refusal for now. Every record that copies those texts (success, failure, the retried record waiting in
 * its delayed queue, both delivery status notifications) must be taken by a strict reader (json.loads of the body's
 * bytes, tests/fixtures/e2e-strict.py), with U+FFFD for each ill-formed sequence, and send.log must be UTF-8 with
 * one line per attempt.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace
{

using E2e::attempts;
using E2e::Harness;
using E2e::Program;
using Norvander::JSON::Value;

const std::string fffd = "\xEF\xBF\xBD";
/// The retried record waits in the delayed queue of its interval.
const char *const delayed = "outbox+1024";

std::string fixture(const std::string &name)
{
    return std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/" + name;
}

/// Bytes as the inside of a JSON string whose code points the receiver sends as bytes.
std::string latin1(const std::string &bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string result;
    for (char c : bytes)
    {
        const auto octet = static_cast<unsigned char>(c);
        if (octet >= 0x20 && octet < 0x7f && c != '"' && c != '\\')
            result.push_back(c);
        else
            result.append("\\u00").append(1, digits[octet >> 4]).append(1, digits[octet & 0xf]);
    }
    return result;
}

/// A record from s@d1.test to <name>@d1.test that asks for notifications.
std::string record(const std::string &name, const std::string &notify)
{
    std::string recipient = name + "@d1.test";
    std::string mime =
        "From: s@d1.test\r\nTo: " + recipient + "\r\nSubject: reply bytes\r\n\r\nto " + recipient + "\r\n";
    return R"({"envelope":"s@d1.test","recipient":")" + recipient + R"(","mime":")" + E2e::escaped(mime) +
           R"(","dsn":{"notify":")" + notify + R"("},"retries":[1024]})";
}

/// Every message the queue holds, as a strict reader takes them; a body it refuses fails the test.
std::vector<Value> strict(const std::string &queue)
{
    std::vector<Value> records;
    std::istringstream lines(Fixtures::run("/usr/bin/python3 " + fixture("e2e-strict.py") + " '" +
                                           Harness::instance().url() + "' '" + queue + "'"));
    for (std::string line; std::getline(lines, line);)
    {
        Value read = Norvander::JSON::parse(line.c_str());
        if (read.contains("record"))
            records.push_back(read["record"]);
        else
            ADD_FAILURE() << queue << ": not strict JSON: " << line;
    }
    return records;
}

/// The last result of a record.
Value last(const Value &record)
{
    Value results = record["results"];
    return results.size() > 0 ? results.get(int(results.size() - 1)) : Value();
}

TEST(ReplyBytes, EveryRecordAndLogLineIsUtf8WhateverTheServerSends)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    harness.sink(0).stop();
    const std::string config = harness.dir + "/replybytes.json", journal = harness.dir + "/replybytes.jsonl";
    Fixtures::writeFile(config, R"({"address":")" + harness.sink(0).address() + R"(","greeting":")" +
                                    latin1("220 mx\xff.test ESMTP") + R"(","data":{"refused":")" +
                                    latin1("550 5.7.1 bad \xff\xfe\xc3\x28\x80 text") + R"(","accepted":")" +
                                    latin1(std::string("250 2.0.0 \0 \xff \x1b queued", 22)) +
                                    R"("},"rcpt":{"later":")" +
                                    latin1("450 4.2.0 \xc0\xaf busy \xed\xa0\x80 \xf4\x90\x80\x80") + R"("}})");
    E2e::Child receiver;
    receiver.start({"/usr/bin/python3", fixture("replybytesreceiver.py"), config, journal},
                   harness.dir + "/replybytes.out", SIGTERM);
    ASSERT_TRUE(E2e::waitFor([&] { return !Fixtures::readFile(journal).empty() || !receiver.running(); }, 10) &&
                receiver.running())
        << Fixtures::readFile(harness.dir + "/replybytes.out");

    Program::settings({});
    Program program;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();
    harness.publish("outbox",
                    {record("refused", "FAILURE"), record("accepted", "SUCCESS"), record("later", "FAILURE")});

    std::map<std::string, std::vector<Value>> taken;
    auto settled = [&]
    {
        // the delayed queue is there once the first retry needs it
        auto held = E2e::held();
        for (const char *queue : {"success", "failure", "dsn", delayed})
            for (const Value &record : held.count(queue) != 0 ? strict(queue) : std::vector<Value>())
                taken[queue].push_back(record);
        return taken["success"].size() >= 1 && taken["failure"].size() >= 1 && taken["dsn"].size() >= 2 &&
               taken[delayed].size() >= 1;
    };
    ASSERT_TRUE(E2e::waitFor(settled, 60))
        << Program::output() << harness.queues() << Fixtures::readFile(Program::sendLog());

    const std::string mta = "mx" + fffd + ".test";
    struct Expected
    {
        const char *queue;
        std::string recipient;
        int64_t code;
        std::string status, description;
    } expected[] = {
        {"failure", "refused@d1.test", 550, "5.7.1", "bad " + fffd + fffd + fffd + "(" + fffd + " text"},
        {"success", "accepted@d1.test", 250, "2.0.0", std::string("\0 ", 2) + fffd + " \x1b queued"},
        {delayed, "later@d1.test", 450, "4.2.0",
         fffd + fffd + " busy " + fffd + fffd + fffd + " " + fffd + fffd + fffd + fffd},
    };
    for (const Expected &row : expected)
    {
        SCOPED_TRACE(row.recipient);
        ASSERT_EQ(taken[row.queue].size(), 1u);
        const Value &record = taken[row.queue][0];
        EXPECT_EQ(record["recipient"].str(), row.recipient);
        Value result = last(record);
        EXPECT_EQ(result["code"].numeric(), row.code);
        EXPECT_EQ(result["status"].str(), row.status);
        EXPECT_EQ(result["description"].str(), row.description);
        EXPECT_EQ(result["mta"].str(), mta);
    }

    // the refusal's notification quotes the reply as its result holds it; the acceptance's has no reply to quote
    ASSERT_EQ(taken["dsn"].size(), 2u);
    std::string failed, relayed;
    for (const Value &notification : taken["dsn"])
    {
        const std::string mime = notification["mime"].str();
        (mime.find("Action: failed") != std::string::npos ? failed : relayed) = mime;
    }
    EXPECT_NE(failed.find("Diagnostic-Code: smtp; 550 bad " + fffd + fffd + fffd + "(" + fffd + " text"),
              std::string::npos)
        << failed;
    EXPECT_NE(relayed.find("Action: relayed"), std::string::npos) << relayed;

    // one line per attempt, each UTF-8 with the controls written out; a line may follow its record
    const char *const recipients[] = {"refused@d1.test", "accepted@d1.test", "later@d1.test"};
    ASSERT_TRUE(E2e::waitFor(
        [&]
        {
            return std::all_of(std::begin(recipients), std::end(recipients),
                               [](const char *recipient) { return !attempts(recipient).empty(); });
        },
        30))
        << Fixtures::readFile(Program::sendLog());
    std::vector<std::string> lines;
    EXPECT_EQ(attempts("refused@d1.test").size(), 1u);
    EXPECT_EQ(attempts("later@d1.test").size(), 1u);
    ASSERT_EQ((lines = attempts("accepted@d1.test")).size(), 1u);
    EXPECT_NE(lines[0].find("\\x00 " + fffd + " \\x1b queued"), std::string::npos) << lines[0];
    EXPECT_NO_THROW(Fixtures::run("/usr/bin/python3 -c 'import sys; open(sys.argv[1], \"rb\").read().decode()' " +
                                  Program::sendLog()))
        << Fixtures::readFile(Program::sendLog());

    EXPECT_EQ(program.stop(), 0) << Program::output();
    receiver.stop();
    harness.sink(0).start();
}

} // namespace
