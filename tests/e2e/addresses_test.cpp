/*
 * Addresses through the running program, read strictly and leniently: the SMTP server on 127.0.0.1:2525 with
 * "smtp-validate-address" strict and loose (its records kept in a queue "inbox" of their own), and records in the
 * outbox with "validate-recipient" strict and loose, delivered to the sink of d1.test. A text whose bytes are no
 * UTF-8 is refused, an encoded word is the mailbox it spells, and a quoted pair of TAB stays as written; what the
 * program took reads back unchanged in the inbox record and in the RCPT TO the sink saw.
 */
#include "e2e/harness.h"
#include "e2e/smtpclient.h"
#include "fixtures/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using E2e::Harness;
using E2e::Program;
using E2e::text;
using Norvander::JSON::Value;

struct Text
{
    const char *what;
    std::string address;
    /// Whether it is refused, and the local part the record's "extracted" form holds when it is not.
    bool refused;
    std::string strictLocal = {}, looseLocal = {};
};

const std::vector<Text> &texts()
{
    static const std::vector<Text> table = {
        {"a byte of 0xCA", "\xca@d1.test", true},
        {"a broken character before an encoded word's start", "a\xd7=?u@d1.test", true},
        {"a quoted local part with a byte of 0xD6", "\"\xd6..*<%\"@d1.test", true},
        {"an encoded word", "=?utf-8?q?admin?=@d1.test", false, "=?utf-8?q?admin?=", "=?utf-8?q?admin?="},
        {"a quoted pair of TAB", "\"a\\\tb\"@d1.test", false, "a\tb", "\"a\\\tb\""},
    };
    return table;
}

/// The inside of a JSON string: a TAB escaped too; bytes that are no UTF-8 go as they are.
std::string json(const std::string &address)
{
    std::string out;
    for (char c : E2e::escaped(address))
        out += c == '\t' ? std::string("\\t") : std::string(1, c);
    return out;
}

/// Sends the line and gives how the reply begins, as long as `expected`.
std::string answer(E2e::SmtpClient &client, const std::string &line, const std::string &expected)
{
    return client.command(line).substr(0, expected.size());
}

class Addresses : public testing::TestWithParam<bool>
{
protected:
    static void SetUpTestSuite()
    {
        Harness &harness = Harness::instance();
        ASSERT_EQ(harness.error, "");
        Program::settings({});
        // smtp-sink shows a control byte as "?": a receiver that records every byte takes d1.test's address
        harness.sink(0).stop();
        log = harness.dir + "/addresses.jsonl";
        Fixtures::writeFile(harness.dir + "/addresses.json",
                            R"({"listeners":[")" + harness.sink(0).address() + R"("],"record":true,"moods":{}})");
        receiver = std::make_unique<E2e::Child>();
        receiver->start({"/usr/bin/python3", std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/hostilereceiver.py",
                         harness.dir + "/addresses.json", log},
                        harness.dir + "/addresses.out", SIGTERM);
        ASSERT_TRUE(E2e::waitFor([] { return Fixtures::readFile(log).find("\"start\"") != std::string::npos; }, 10))
            << Fixtures::readFile(harness.dir + "/addresses.out");
    }
    static void TearDownTestSuite()
    {
        receiver.reset();
        Harness::instance().sink(0).start();
    }

    /// The RCPT TO lines the receiver has got so far, as they came without their CR LF.
    static std::vector<std::string> rcpts()
    {
        std::vector<std::string> lines;
        std::istringstream events(Fixtures::readFile(log));
        for (std::string event; std::getline(events, event);)
        {
            const Value parsed = Norvander::JSON::parse(event.c_str());
            if (text(parsed["event"]) != "line") continue;
            const std::string hex = text(parsed["hex"]);
            std::string line;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                line.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            if (line.rfind("RCPT TO:", 0) == 0) lines.push_back(line.substr(0, line.size() - 2));
        }
        return lines;
    }

    void SetUp() override
    {
        const std::string mode = GetParam() ? "strict" : "loose";
        Harness &harness = Harness::instance();
        program = std::make_unique<Program>();
        program->start({"--smtp-range=127.0.0.1/32", "--smtp-hostname=mx.addresses.test", "--rabbitmq-inbox=inbox",
                        "--smtp-validate-address=" + mode, "--validate-recipient=" + mode,
                        "--validate-envelope=" + mode});
        ASSERT_TRUE(program->ready()) << Program::output();
        ASSERT_TRUE(E2e::waitFor([] { return E2e::SmtpClient().connected(); }, 30)) << Program::output();
        // the program declared the inbox: what an earlier case left there goes
        harness.drainRaw("inbox");
    }

    void TearDown() override { program.reset(); }

    std::unique_ptr<Program> program;
    inline static std::unique_ptr<E2e::Child> receiver;
    inline static std::string log;
};

TEST_P(Addresses, TheSmtpServerRefusesOrKeepsEachAsWritten)
{
    const bool strict = GetParam();
    size_t accepted = 0;
    for (const Text &t : texts())
    {
        SCOPED_TRACE(t.what);
        E2e::SmtpClient client;
        ASSERT_EQ(client.reply().substr(0, 4), "220 ");
        ASSERT_EQ(answer(client, "EHLO client.test", "250"), "250");
        if (t.refused)
        {
            EXPECT_EQ(answer(client, "MAIL FROM:<" + t.address + ">", "501 5.1.7"), "501 5.1.7");
            EXPECT_EQ(answer(client, "MAIL FROM:<s@src.test>", "250 "), "250 ");
            EXPECT_EQ(answer(client, "RCPT TO:<" + t.address + ">", "501 5.1.3"), "501 5.1.3");
            continue;
        }
        EXPECT_EQ(answer(client, "MAIL FROM:<" + t.address + ">", "250 2.1.0"), "250 2.1.0");
        EXPECT_EQ(answer(client, "RCPT TO:<" + t.address + ">", "250 2.1.5"), "250 2.1.5");
        EXPECT_EQ(answer(client, "DATA", "354"), "354");
        EXPECT_EQ(answer(client, "From: s@src.test\r\nSubject: address\r\n\r\nbody\r\n.", "250"), "250");
        ++accepted;
    }
    ASSERT_TRUE(E2e::waitFor([&] { return Harness::instance().count("inbox") >= accepted; }, 60))
        << Harness::instance().queues();
    std::map<std::string, Value> stored;
    for (const Value &record : Harness::instance().drain("inbox"))
        stored[text(record["recipient"])] = record;
    EXPECT_EQ(stored.size(), accepted);
    for (const Text &t : texts())
    {
        if (t.refused) continue;
        SCOPED_TRACE(t.what);
        ASSERT_EQ(stored.count(t.address), 1u);
        const Value &record = stored[t.address];
        EXPECT_EQ(text(record["envelope"]), t.address);
        EXPECT_EQ(text(record["extracted"]["recipient"]["local"]), strict ? t.strictLocal : t.looseLocal);
        EXPECT_EQ(text(record["extracted"]["envelope"]["local"]), strict ? t.strictLocal : t.looseLocal);
        EXPECT_EQ(text(record["extracted"]["recipient"]["domain"]), "d1.test");
    }
}

TEST_P(Addresses, AnOutboxRecordIsRefusedOrDeliveredToTheMailboxItNames)
{
    // the RCPT TO lines of earlier cases, whose deliveries have all ended
    const size_t before = rcpts().size();
    const auto accepted =
        static_cast<size_t>(std::count_if(texts().begin(), texts().end(), [](const Text &t) { return !t.refused; }));
    const bool strict = GetParam();
    const std::string mime = "From: <s@e2e.test>\\r\\nTo: r@d1.test\\r\\nSubject: address\\r\\n\\r\\nbody\\r\\n";
    std::vector<std::string> records;
    for (size_t i = 0; i < texts().size(); ++i)
        records.push_back(R"({"case":")" + std::to_string(i) + R"(","envelope":"s@e2e.test","recipient":")" +
                          json(texts()[i].address) + R"(","mime":")" + mime + "\"}");
    Harness &harness = Harness::instance();
    harness.publish("outbox", records);

    std::map<std::string, Value> failures;
    std::map<std::string, Value> successes;
    ASSERT_TRUE(E2e::waitFor(
        [&]
        {
            for (const Value &record : harness.drain("success"))
                successes[text(record["case"])] = record;
            for (const Value &record : harness.drain("failure"))
                failures[text(record["case"])] = record;
            return successes.size() + failures.size() >= texts().size();
        },
        90))
        << successes.size() << " successes, " << failures.size() << " failures\n"
        << Program::output();

    // the receiver's log may lag a moment behind the outcomes
    E2e::waitFor([&] { return rcpts().size() >= before + accepted; }, 30);
    const std::vector<std::string> lines = rcpts();
    for (size_t i = 0; i < texts().size(); ++i)
    {
        const Text &t = texts()[i];
        SCOPED_TRACE(t.what);
        const std::string key = std::to_string(i);
        if (t.refused)
        {
            ASSERT_EQ(failures.count(key), 1u);
            const Value &record = failures[key];
            if (strict)
            {
                // read strictly, a recipient that does not parse is no destination
                const Value results = record["results"];
                EXPECT_EQ(text(results.get(int(results.size() - 1))["description"]),
                          "Bad destination mailbox address syntax")
                    << record.str();
            }
            else
            {
                // read leniently, the reader's error ends the record, which says why
                EXPECT_EQ(text(record["delivery"]["member"]), "recipient") << record.str();
                EXPECT_EQ(text(record["delivery"]["error"]), "\"recipient\": invalid local part") << record.str();
            }
            continue;
        }
        ASSERT_EQ(successes.count(key), 1u) << (failures.count(key) ? failures[key].str() : "");
        EXPECT_EQ(text(successes[key]["recipient"]), t.address);
        const size_t named =
            static_cast<size_t>(std::count(lines.begin() + before, lines.end(), "RCPT TO:<" + t.address + ">"));
        EXPECT_EQ(named, 1u) << "the receiver got the mailbox as written: " << testing::PrintToString(lines);
    }
    EXPECT_EQ(lines.size(), before + accepted);
}

INSTANTIATE_TEST_SUITE_P(Readers, Addresses, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Strict" : "Loose"; });

} // namespace
