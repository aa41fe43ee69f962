/*
 * The main road: records on the outbox reach the sinks of their domains' mail exchangers through the program, from
 * an address of their pool, DKIM-signed with the keys of the settings; results go to the success, failure and dsn
 * queues, attempts to send.log and send.bin. One program runs for the whole suite, on settings with the key of
 * every domain and a pool "single" of 127.0.0.2; records without a pool go out from the default addresses 127.0.0.2-5.
 * Messages handed in through the spool directory name their pool with a header.
 */
#include "e2e/harness.h"
#include "ferrolyn/input.h"
#include "ferrolyn/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace
{

using E2e::attempts;
using E2e::escaped;
using E2e::Harness;
using E2e::Program;
using E2e::text;
using Norvander::JSON::Value;

/// The body of every message: dot-stuffing cases and the longest line SMTP allows (998 bytes before CRLF).
const std::string body = ".leading dot\r\n..two dots\r\n.\r\n" + std::string(998, 'x') + "\r\nlast line\r\n";

/// A record from s@<domain> to `recipient`@<domain>, with more members when given (",..." text).
std::string record(const std::string &recipient, const std::string &domain, const std::string &members = "")
{
    std::string mime = "From: s@" + domain + "\r\nTo: " + recipient + "@" + domain + "\r\nSubject: road " + recipient +
                       "\r\nMessage-ID: <" + recipient + "@" + domain + ">\r\n\r\n" + body;
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + "@" + domain + R"(","mime":")" +
           escaped(mime) + "\"" + members + "}";
}

/// The transactions of a sink by recipient.
std::map<std::string, E2e::Transaction> received(E2e::Sink &sink)
{
    std::map<std::string, E2e::Transaction> result;
    for (const auto &[name, dump] : sink.transactions())
    {
        E2e::Transaction transaction = E2e::parse(dump);
        for (const std::string &recipient : transaction.recipients)
            result[recipient.substr(1, recipient.find('>') - 1)] = transaction;
    }
    return result;
}

/// dkimpy's verdict on a message as a sink received it.
std::string verified(const std::string &message, const std::string &name)
{
    std::string crlf;
    for (char c : message)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string path = Harness::instance().dir + "/" + name + ".eml";
    Fixtures::writeFile(path, crlf);
    std::string verdict =
        Fixtures::run("/usr/bin/python3 " + std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/e2e-dkim.py " + path);
    return verdict.substr(0, verdict.find('\n'));
}

class Delivery : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Harness &harness = Harness::instance();
        ASSERT_EQ(harness.error, "");
        std::vector<std::string> rows = {"insert into pools (id, name, description) values (1, 'single', '')",
                                         "insert into pool_ips (pool_id, localip) values (1, '127.0.0.2')"};
        for (const std::string &domain : E2e::domains)
        {
            std::string key = harness.key(domain);
            ASSERT_NE(key, "") << domain;
            rows.push_back("insert into dkim_keys (domain, selector, privatekey, headers, algorithm, "
                           "canonicalization) values ('" +
                           domain + "', '" + E2e::selector + "', '" + key +
                           "', 'from:to:subject:message-id', 'rsa-sha256', 'relaxed/relaxed')");
        }
        Program::settings(rows);
        std::filesystem::create_directories(spool());
        program = new Program();
        program->start({"--spool-directory=" + spool()});
        ASSERT_TRUE(program->ready()) << Program::output();
    }
    static void TearDownTestSuite()
    {
        delete program;
        program = nullptr;
    }

    /// The directory whose files the program takes in as messages.
    static std::string spool() { return Harness::instance().dir + "/spool"; }

    static inline Program *program = nullptr;
};

TEST_F(Delivery, EveryDomainAndBothPoolsReachTheirSinksSignedAndUnchanged)
{
    ASSERT_NE(program, nullptr);
    Harness &harness = Harness::instance();
    std::vector<std::string> records;
    for (const std::string &domain : E2e::domains)
    {
        records.push_back(record("default", domain));
        records.push_back(record("single", domain, R"(,"pool":"single")"));
    }
    harness.publish("outbox", records);

    for (size_t index = 0; index < E2e::domains.size(); ++index)
    {
        const std::string &domain = E2e::domains[index];
        SCOPED_TRACE(domain);
        E2e::Sink &sink = harness.sink(index);
        ASSERT_TRUE(E2e::waitFor([&] { return received(sink).size() >= 2; }, 60)) << Program::output();
        auto transactions = received(sink);
        for (const char *name : {"default", "single"})
        {
            SCOPED_TRACE(name);
            const E2e::Transaction &transaction = transactions[std::string(name) + "@" + domain];
            if (std::string(name) == "single")
                EXPECT_EQ(transaction.client, "127.0.0.2");
            else
                EXPECT_NE(std::find(E2e::sources.begin(), E2e::sources.end(), transaction.client), E2e::sources.end())
                    << transaction.client;
            EXPECT_EQ(transaction.mail.substr(0, transaction.mail.find('>') + 1), "<s@" + domain + ">");
            // the sink undid the dot-stuffing and wrote lines ending in LF, and ends the dump with one more
            std::string expected;
            for (char c : body)
                if (c != '\r') expected += c;
            size_t start = transaction.message.find("\n\n");
            ASSERT_NE(start, std::string::npos) << transaction.message;
            std::string arrived = transaction.message.substr(start + 2);
            EXPECT_EQ(arrived.substr(0, expected.size()), expected);
            EXPECT_EQ(arrived.find_first_not_of('\n', expected.size()), std::string::npos) << arrived;
            EXPECT_NE(transaction.message.find("DKIM-Signature:"), std::string::npos);
            EXPECT_NE(transaction.message.find("d=" + domain), std::string::npos);
            EXPECT_EQ(verified(transaction.message, std::string(name) + "-" + domain), "pass");
        }
    }

    // one result per message on the success queue
    std::map<std::string, int> results;
    ASSERT_TRUE(E2e::waitFor(
        [&]
        {
            for (const Value &result : harness.drain("success"))
                ++results[text(result["recipient"])];
            return results.size() >= records.size();
        },
        30))
        << results.size();
    for (const auto &[recipient, count] : results)
        EXPECT_EQ(count, 1) << recipient;
    // and an attempt line each in send.log
    for (const std::string &domain : E2e::domains)
        for (const char *name : {"default", "single"})
        {
            auto lines = attempts(std::string(name) + "@" + domain);
            ASSERT_EQ(lines.size(), 1u) << name << "@" << domain;
            EXPECT_NE(lines[0].find(" 1 <s@" + domain + ">"), std::string::npos) << lines[0];
        }
}

TEST_F(Delivery, AMessageHandedInWithAPoolHeaderLeavesFromThatPool)
{
    ASSERT_NE(program, nullptr);
    Harness &harness = Harness::instance();
    // One per domain: a choice among the four default addresses would meet the pool's by chance once in 256.
    for (const std::string &domain : E2e::domains)
    {
        // the intake takes a file when it is closed after writing: written whole at once
        Fixtures::writeFile(spool() + "/pooled-" + domain + ".eml",
                            "From: s@" + domain + "\r\nTo: pooled@" + domain +
                                "\r\nX-KS-Pool: single\r\nSubject: pool by header\r\n\r\nbody\r\n");
    }
    for (size_t index = 0; index < E2e::domains.size(); ++index)
    {
        const std::string recipient = "pooled@" + E2e::domains[index];
        SCOPED_TRACE(recipient);
        E2e::Sink &sink = harness.sink(index);
        ASSERT_TRUE(E2e::waitFor([&] { return received(sink).count(recipient) == 1; }, 60)) << Program::output();
        const E2e::Transaction transaction = received(sink)[recipient];
        EXPECT_EQ(transaction.client, "127.0.0.2");
        EXPECT_EQ(transaction.message.find("X-KS-Pool"), std::string::npos) << transaction.message;
    }
    // their results, so that later cases count only their own
    E2e::waitFor([&] { return harness.count("success") >= E2e::domains.size(); }, 30);
    harness.drain("success");
}

TEST_F(Delivery, ARefusedRecipientFailsWithADeliveryStatusNotification)
{
    ASSERT_NE(program, nullptr);
    Harness &harness = Harness::instance();
    E2e::Sink &sink = harness.sink(2);
    sink.start({"-f", "RCPT"});
    harness.publish("outbox", {record("refused", "d3.test", R"(,"dsn":{"notify":"FAILURE"})")});

    const std::vector<Value> failures = harness.drain("failure", 1, 60);
    ASSERT_EQ(failures.size(), 1u) << Program::output();
    EXPECT_EQ(text(failures[0]["recipient"]), "refused@d3.test");
    Value results = failures[0]["results"];
    ASSERT_EQ(results.type(), fjson_type_array);
    ASSERT_GT(results.size(), 0u);
    Value last = results.get(int(results.size() - 1));
    EXPECT_EQ(text(last["code"]).substr(0, 1), "5") << text(last);
    std::string description = text(last["description"]);
    EXPECT_NE(description, "");

    const std::vector<Value> reports = harness.drain("dsn", 1, 30);
    ASSERT_EQ(reports.size(), 1u);
    // a record of its own, from the postmaster to the envelope sender, with the report as its content
    EXPECT_EQ(text(reports[0]["recipient"]), "s@d3.test");
    const std::string report = text(reports[0]["mime"]);
    EXPECT_NE(report.find("multipart/report"), std::string::npos) << report;
    EXPECT_NE(report.find("Status: 5."), std::string::npos) << report;
    EXPECT_NE(report.find(description), std::string::npos) << description << "\n" << report;
    sink.start();
}

TEST_F(Delivery, ADeferredRecipientIsDeliveredFromTheDelayedQueueOnceTheSinkAccepts)
{
    ASSERT_NE(program, nullptr);
    Harness &harness = Harness::instance();
    E2e::Sink &sink = harness.sink(3);
    sink.start({"-r", "RCPT"});
    harness.publish("outbox", {record("later", "d4.test", R"(,"retries":[1])")});
    ASSERT_TRUE(E2e::waitFor([] { return !attempts("later@d4.test").empty(); }, 60)) << Program::output();
    sink.start();
    ASSERT_TRUE(E2e::waitFor([&] { return received(sink).count("later@d4.test") > 0; }, 60))
        << Fixtures::readFile(Program::sendLog()) << harness.queues();
    // the sink has the message before the program has its answer, and the attempt line follows that answer
    std::vector<std::string> lines;
    E2e::waitFor([&] { return (lines = attempts("later@d4.test")).size() >= 2; }, 30);
    ASSERT_EQ(lines.size(), 2u) << Fixtures::readFile(Program::sendLog());
    EXPECT_NE(lines[0].find(" 1 <s@d4.test> <later@d4.test>"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" 4"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" 2 <s@d4.test> <later@d4.test>"), std::string::npos) << lines[1];
}

TEST_F(Delivery, ARefusingNameServerIsAskedAgainNotTakenForTheDomain)
{
    // The name server answers REFUSED for every name outside test.: that tells
    // of the server, not of the domain, so the message is tried again and fails
    // only when its attempts are used up, each one a temporary lookup failure.
    ASSERT_NE(program, nullptr);
    Harness &harness = Harness::instance();
    harness.publish("outbox", {record("asked", "refused.example", R"(,"retries":[1],"maxattempts":2)")});
    const std::vector<Value> failures = harness.drain("failure", 1, 60);
    ASSERT_EQ(failures.size(), 1u) << Program::output();
    EXPECT_EQ(text(failures[0]["recipient"]), "asked@refused.example");
    Value results = failures[0]["results"];
    ASSERT_EQ(results.type(), fjson_type_array);
    size_t lookups = 0;
    for (int i = 0; i < int(results.size()); ++i)
    {
        Value result = results.get(i);
        if (text(result["state"]) != "dns") continue;
        ++lookups;
        EXPECT_EQ(text(result["status"]), "4.4.3") << text(result);
        EXPECT_EQ(text(result["description"]), "Lookup failure: servfail") << text(result);
    }
    EXPECT_EQ(lookups, 2u) << text(results);
}

TEST_F(Delivery, TheBinaryLogHoldsAnAttemptRecordPerLine)
{
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->stop(), 0) << Program::output();
    std::map<std::string, int> records;
    Ferrolyn::Input input(Program::sendBin());
    for (const Ferrolyn::Record &entry : input)
        if (entry.identifier() == 1000 && entry.count() > 5 && entry.scalar(5).data() != nullptr)
            ++records[entry.scalar(5).data()];
    for (const std::string &domain : E2e::domains)
        for (const char *name : {"default", "single"})
            EXPECT_EQ(records[std::string(name) + "@" + domain], 1) << name << "@" << domain;
    EXPECT_EQ(records["later@d4.test"], 2);
    EXPECT_GE(records["refused@d3.test"], 1);
}

} // namespace
