/*
 * What other mail servers read of the program, and what they get from it. Its SMTP server (on 127.0.0.1:2525)
 * names itself on the first line of its EHLO reply, and answers a message of 100 or 1,000 recipients within what
 * common clients read of a reply, every recipient's record queued once. Its SMTP client, towards
 * tests/fixtures/hostilereceiver.py in place of the sinks of d1.test to d3.test, recording every byte: ORCPT in the
 * type its address needs, with and without SMTPUTF8; a header without a body sent as it is; "required" delivered
 * over TLS to a server whose certificate is self-signed, even once that certificate is known, and "verified"
 * refused there.
 */
#include "e2e/harness.h"
#include "e2e/programsuite.h"
#include "e2e/smtpclient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace
{

using E2e::Harness;
using E2e::Program;
using Norvander::JSON::Value;

std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

std::string unhex(const std::string &hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

/// A record from s@`domain` to `local`@`domain`, one attempt; `members` (",..." text) come last.
std::string record(const std::string &local, const std::string &domain, const std::string &members,
                   const std::string &mime = "")
{
    const std::string recipient = local + "@" + domain;
    const std::string text =
        mime.empty() ? "From: s@" + domain + "\r\nTo: " + recipient + "\r\nSubject: peers\r\n\r\nhello\r\n" : mime;
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + R"(","mime":")" + E2e::escaped(text) +
           R"(","maxattempts":1)" + members + "}";
}

/// What the scripted receiver recorded: per session its command lines and data, in order.
struct Session
{
    std::vector<std::string> lines;
    bool tls = false;
    /// The data of each message, by the recipient of the RCPT TO before it.
    std::map<std::string, std::string> data;
    /// The RCPT TO lines, by recipient.
    std::map<std::string, std::string> rcpt;
};

std::map<int64_t, Session> sessions(const std::string &log)
{
    std::map<int64_t, Session> found;
    std::map<int64_t, std::string> recipient;
    for (const std::string &line : split(Fixtures::readFile(log), '\n'))
    {
        Value entry = Norvander::JSON::parse(line.c_str());
        if (!entry.contains("session")) continue;
        Session &session = found[entry["session"].numeric()];
        const std::string event = entry["event"].str();
        if (event == "tls") session.tls = true;
        if (event == "data") session.data[recipient[entry["session"].numeric()]] = unhex(entry["hex"].str());
        if (event != "line") continue;
        const std::string text = unhex(entry["hex"].str());
        session.lines.push_back(text);
        if (text.rfind("RCPT TO:<", 0) != 0) continue;
        const std::string address = text.substr(9, text.find('>') - 9);
        recipient[entry["session"].numeric()] = address;
        session.rcpt[address] = text;
    }
    return found;
}

class Peers : public E2e::HostileSuite<Peers>
{
protected:
    static void SetUpTestSuite()
    {
        Harness &harness = Harness::instance();
        if (!harness.error.empty()) return;
        // a certificate no one vouches for, under the exchanger's own name
        certificate = harness.dir + "/selfsigned.pem";
        key = harness.dir + "/selfsigned.key";
        Fixtures::run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=mx3.test -keyout " + key + " -out " +
                      certificate + " 2>&1");
        std::string moods;
        const char *kinds[] = {"dsn", "dsnascii", "selfsigned"};
        for (size_t index = 0; index < 3; ++index)
            for (const std::string &source : E2e::sources)
                moods += std::string(moods.empty() ? "" : ",") + "\"" + harness.sink(index).address() + " " + source +
                         "\":\"" + kinds[index] + "\"";
        startReceiver("peers", 3,
                      R"("record":true,"certificate":")" + certificate + R"(","key":")" + key + R"(","moods":{)" +
                          moods + "}");
        startProgram({}, {"--smtp-range=127.0.0.1/32", "--smtp-hostname=mx.peers.test", "--rabbitmq-inbox=inbox"});
    }

    inline static std::string certificate, key;
};

TEST_F(Peers, TheServerNamesItselfFirstAndAnswersManyRecipientsWithinWhatClientsRead)
{
    Harness &harness = Harness::instance();
    E2e::SmtpClient client;
    ASSERT_TRUE(client.connected());
    // the sending MTA of the local address may name it, else the configured name does
    const std::string greeting = client.reply();
    ASSERT_TRUE(greeting.starts_with("220 ") && greeting.ends_with(" Kestrom ESMTP")) << greeting;
    const std::string host = greeting.substr(4, greeting.size() - 4 - std::strlen(" Kestrom ESMTP"));
    const auto ehlo = split(client.command("EHLO client.test"), '\n');
    ASSERT_GE(ehlo.size(), 3u);
    // the greeting's name, then the keywords, the last one ending the reply
    EXPECT_EQ(ehlo.front(), "250-" + host);
    EXPECT_EQ(ehlo[1], "250-PIPELINING");
    EXPECT_EQ(ehlo.back(), "250 DSN");
    for (size_t i = 0; i + 1 < ehlo.size(); ++i)
        EXPECT_EQ(ehlo[i].substr(0, 4), "250-") << ehlo[i];

    for (size_t count : {100, 1000})
    {
        SCOPED_TRACE(count);
        harness.drainRaw("inbox");
        // pipelined, as a relay sends them
        std::string block = "MAIL FROM:<s@src.test>\r\n";
        for (size_t i = 0; i < count; ++i)
            block += "RCPT TO:<r" + std::to_string(i) + "@d4.test>\r\n";
        client.send(block + "DATA\r\n");
        EXPECT_EQ(client.reply(), "250 2.1.0 Sender OK");
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(client.reply(), "250 2.1.5 Recipient OK") << i;
        EXPECT_EQ(client.reply().substr(0, 4), "354 ");
        client.send("From: s@src.test\r\nTo: many@d4.test\r\nSubject: many\r\n\r\nmany\r\n.\r\n");
        const auto lines = split(client.reply(120), '\n');
        size_t bytes = 0;
        for (const std::string &line : lines)
        {
            bytes += line.size() + 2;
            EXPECT_LE(line.size() + 2, 512u) << line.substr(0, 80);
        }
        EXPECT_LE(bytes, 2048u);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), "250-2.0.0 Ok, your message has been queued using the following identifiers:");
        // the first recipients with their identifiers, in order, then how many more
        std::map<std::string, std::string> listed;
        for (size_t i = 1; i + 1 < lines.size(); ++i)
        {
            const std::string line = lines[i];
            const size_t at = line.find(" for ");
            ASSERT_EQ(line.substr(0, 10), "250-2.0.0 ") << line;
            ASSERT_NE(at, std::string::npos) << line;
            EXPECT_EQ(line.substr(at + 5), "r" + std::to_string(i - 1) + "@d4.test");
            listed[line.substr(at + 5)] = line.substr(10, at - 10);
        }
        const size_t more = count - listed.size();
        EXPECT_EQ(lines.back(), "250 2.0.0 Also queued for " + std::to_string(more) +
                                    " more recipients, each under an identifier of its own");

        const auto records = harness.drain("inbox", count, 120);
        std::set<std::string> recipients;
        for (const Value &record : records)
        {
            const std::string recipient = E2e::text(record["recipient"]);
            recipients.insert(recipient);
            if (listed.count(recipient) != 0)
            {
                EXPECT_EQ(E2e::text(record["message-id"]), listed[recipient]);
            }
        }
        EXPECT_EQ(records.size(), count);
        EXPECT_EQ(recipients.size(), count) << "each recipient's record once";
        EXPECT_EQ(harness.count("inbox"), 0u);
    }
    EXPECT_EQ(client.command("QUIT"), "221 2.0.0 Bye");
}

struct Orcpt
{
    const char *what;
    /// The local part and domain of the recipient (d1.test offers SMTPUTF8, d2.test not).
    const char *local, *domain;
    const char *orcpt;
    /// The RCPT TO line on the wire.
    const char *line;
};

TEST_F(Peers, TheClientsParametersAndDataAreWhatPeersRead)
{
    const Orcpt table[] = {
        {"ASCII, with SMTPUTF8", "ascii", "d1.test", "rfc822;orig-dsn@os.test",
         "RCPT TO:<ascii@d1.test> NOTIFY=FAILURE ORCPT=rfc822;orig-dsn@os.test\r\n"},
        {"ASCII, without SMTPUTF8, its type given as utf-8", "ascii", "d2.test", "utf-8;orig+dsn@os.test",
         "RCPT TO:<ascii@d2.test> NOTIFY=FAILURE ORCPT=rfc822;orig+2Bdsn@os.test\r\n"},
        {"UTF-8 in a transaction that declares SMTPUTF8", "j\xc3\xb6rg", "d1.test", "utf-8;j\xc3\xb6rg@os.test",
         "RCPT TO:<j\xc3\xb6rg@d1.test> NOTIFY=FAILURE ORCPT=utf-8;j\xc3\xb6rg@os.test\r\n"},
        {"UTF-8 without SMTPUTF8", "utf8", "d2.test", "j\xc3\xb6rg@os.test",
         "RCPT TO:<utf8@d2.test> NOTIFY=FAILURE ORCPT=utf-8;j\\x{F6}rg@os.test\r\n"},
    };
    std::vector<std::string> records;
    for (const Orcpt &row : table)
        records.push_back(
            record(row.local, row.domain, R"(,"dsn":{"notify":"FAILURE","orcpt":")" + std::string(row.orcpt) + "\"}"));
    // a header and no body: nothing is added but the end of the data
    const std::string header =
        "From: s@d1.test\r\nTo: empty@d1.test\r\nSubject: no body\r\nMessage-ID: <empty@d1.test>\r\n\r\n";
    records.push_back(record("empty", "d1.test", "", header));
    Harness::instance().publish("outbox", records);
    auto results = finals(records.size());
    ASSERT_EQ(results.size(), records.size()) << Program::output() << Harness::instance().queues();
    for (const auto &[recipient, result] : results)
        EXPECT_EQ(result["results"].get(int(result["results"].size() - 1))["result"].str(), "accepted")
            << result.str().substr(0, 1000);

    std::map<std::string, std::string> lines, data;
    for (const auto &[number, session] : sessions(log))
    {
        lines.insert(session.rcpt.begin(), session.rcpt.end());
        data.insert(session.data.begin(), session.data.end());
    }
    for (const Orcpt &row : table)
        EXPECT_EQ(lines[row.local + std::string("@") + row.domain], row.line) << row.what;
    EXPECT_EQ(data["empty@d1.test"], header + ".\r\n");
}

TEST_F(Peers, RequiredTakesAnyCertificateVerifiedASoundOne)
{
    // first "verified", whose connection leaves the certificate known to its pair; then "required" all the same,
    // from the same sending address (each pair has a memory of its own)
    const std::string pair = R"(,"ips":[")" + E2e::sources[0] + "\"]";
    Harness::instance().publish("outbox", {record("verified", "d3.test", R"(,"security":"verified")" + pair)});
    auto verified = finals(1);
    ASSERT_EQ(verified.count("verified@d3.test"), 1u) << Program::output();
    const Value refusal = verified["verified@d3.test"]["results"].get(0);
    EXPECT_EQ(refusal["status"].str(), "5.7.4") << refusal.str();
    EXPECT_EQ(refusal["description"].str(), "STARTTLS supported but with insufficient security");

    Harness::instance().publish("outbox", {record("required", "d3.test", R"(,"security":"required")" + pair)});
    auto required = finals(1);
    ASSERT_EQ(required.count("required@d3.test"), 1u) << Program::output();
    const Value &found = required["required@d3.test"];
    const Value delivery = found["results"].get(int(found["results"].size() - 1));
    EXPECT_EQ(delivery["result"].str(), "accepted") << found.str().substr(0, 2000);
    bool encrypted = false;
    for (const auto &[number, session] : sessions(log))
        if (session.data.count("required@d3.test") != 0) encrypted = session.tls;
    EXPECT_TRUE(encrypted) << "the message went over TLS";
}

} // namespace
