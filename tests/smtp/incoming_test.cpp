// The records of received mail and their checks, end to end: a session on 127.0.75.4 publishing to the private
// broker, the records read back by python3-pika (tests/spool/inbox.py); SPF, DKIM, DMARC and ARC against unbound
// on 127.0.75.1 with keys made by openssl and messages signed and sealed by dkimpy; spamd on 127.0.75.3 and a
// stalled scripted spamd on 127.0.75.5; the Authentication-Results field read back by python3-authres.
#define KESTROM_SMTP_CHECK_NET "127.0.75"
#include "../foundation/toolbox/tempdir.h"
#include "database/rabbit.h"
#include "fixtures/command.h"
#include "fixtures/smtpcheckservers.h"
#include "fixtures/systemfiles.h"
#include "foundation/json/parsed.h"
#include "local/addresses.h"
#include "smtp/command.h"
#include "smtp/context.h"
#include "smtp/envelope.h"
#include "smtp/receiverbroker.h"
#include "smtp/recipients.h"
#include "spamassassin/client.h"
#include "sql/connection.h"
#include "sql/dsn.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

using namespace ReceiverTest;
using Fixtures::SmtpCheckServers;
using Norvander::JSON::Value;

constexpr const char *here = "127.0.75.4";
constexpr uint16_t listen = 10275;

class Resolver : public ::testing::Environment
{
public:
    // after the session header's own files: the workers ask unbound, and give up on it quickly
    void SetUp() override
    {
        Fixtures::SystemFiles::install("nameserver 127.0.75.1\noptions timeout:1 attempts:1\n",
                                       "127.0.0.1 localhost\n");
    }
};
const auto *const resolver = ::testing::AddGlobalTestEnvironment(new Resolver);

/// The text without the session's Received field, which stands on top or right under our Authentication-Results.
std::string untraced(const std::string &mime)
{
    auto end = [&](size_t at)
    {
        do
            at = mime.find('\n', at) + 1;
        while (at > 0 && at < mime.size() && (mime[at] == ' ' || mime[at] == '\t'));
        return at == 0 ? mime.size() : at;
    };
    const size_t at = mime.starts_with("Authentication-Results: mx.kestrom.test;") ? end(0) : 0;
    const std::string field = mime.substr(at, end(at) - at);
    const bool ours = field.starts_with("Received: from ") &&
                      field.find("\r\n\tby mx.kestrom.test (Kestrom) with ESMTP") != std::string::npos;
    EXPECT_TRUE(ours) << mime.substr(0, 300);
    return ours ? mime.substr(0, at) + mime.substr(at + field.size()) : mime;
}

std::string directory()
{
    static TempDir dir;
    return dir.path("");
}

/// The standard output of a shell command fed with `input`; fails the test when it does not succeed.
std::string output(const std::string &command, const std::string &input = "")
{
    const std::string in = directory() + "input";
    std::ofstream(in, std::ios::binary) << input;
    FILE *pipe = popen(("(" + command + ") <" + in).c_str(), "r");
    if (pipe == nullptr) return "";
    std::string text;
    char chunk[4096];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        text.append(chunk, got);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return text;
}

/// Exactly `count` records of the queue as pika reads them (acknowledged), else the test fails.
std::vector<Value> records(const std::string &queue, size_t count)
{
    const std::string text =
        output(std::string("/usr/bin/python3 ") + KESTROM_SOURCE_DIR + "/tests/spool/inbox.py " +
               std::to_string(PublishingTest::node().port) + " " + queue + " " + std::to_string(count));
    std::vector<Value> result;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(Norvander::JSON::parse(text.substr(start, end - start).c_str()));
    EXPECT_EQ(result.size(), count) << queue;
    return result;
}

/// A snapshot whose one local-delivery rule makes local@kestrom.test local, to the "rabbitmq-local" queue.
std::shared_ptr<Database::Snapshot> localRule(const Config::Rabbit &rabbit)
{
    const std::string file = directory() + "settings.sqlite";
    output("rm -f " + file + " && sqlite3 " + file +
           " \"create table locals (id integer primary key, type varchar(16), incoming varchar(100), "
           "routingkey varchar(100), queue integer); insert into locals values (1, 'exact', 'local@kestrom.test', '', "
           "0)\"");
    Norvander::Sql::Connection connection(Norvander::Sql::Dsn("sqlite://" + file));
    Database::Rabbit broker(rabbit);
    Database::Records settings;
    settings.addresses.store(std::make_shared<const Local::Addresses>(connection, broker));
    broker.run();
    return std::make_shared<Database::Snapshot>(settings);
}

/// Reads the replies up to the one to DATA; false when it did not come.
bool data(Client &client)
{
    for (std::string line; !(line = client.read(1)).empty();)
        if (line.starts_with("354 ")) return true;
    return false;
}

/// A session on 127.0.75.4 with the queues of every kind, emptied, and the local-delivery rule.
class Incoming
{
public:
    explicit Incoming(std::vector<std::string> options)
    {
        // queues of their own, so that nothing an earlier session left is read
        static int sessions = 0;
        suffix = "-" + std::to_string(++sessions);
        for (const char *kind : {"inbox", "local", "reports", "refused", "dsn"})
            options.push_back(std::string("--rabbitmq-") + kind + "=incoming-" + kind + suffix);
        ConfigTest::Build build;
        auto config = build(Broker::withBroker(options));
        broker = std::make_unique<Broker>(options, here, listen, localRule(config->rabbit()));
    }

    /// One transaction on a new connection; the whole reply to the message.
    std::string send(const std::string &envelope, const std::string &message, const char *source = nullptr)
    {
        Client client(source, here, listen);
        EXPECT_EQ(client.read(1), greeting);
        client.send(envelope);
        EXPECT_TRUE(data(client));
        client.send(message + ".\r\nQUIT\r\n");
        return client.read(100, 15000ms);
    }

    /// The records of one of its queues ("inbox", "local", ...).
    std::vector<Value> records(const std::string &kind, size_t count) const
    {
        return ::records("incoming-" + kind + suffix, count);
    }

    std::string suffix;
    std::unique_ptr<Broker> broker;
};

const std::string message = "From: Sender <sender@example.test>\r\nTo: local@kestrom.test\r\nSubject: table\r\n"
                            "X-KS-Tag: t1\r\n\r\nbody\r\n";

/// Equal as JSON, whatever the spacing.
::testing::AssertionResult same(const Value &value, const std::string &json)
{
    if (value.equals(Norvander::JSON::parse(json.c_str()))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << value.str() << " is not " << json;
}

bool stamped(const std::string &text)
{
    return text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':';
}

std::set<std::string> names(const Value &record)
{
    std::set<std::string> found;
    record.members([&](const char *name, const Value &) { found.insert(name); });
    return found;
}

// Local, inbox, reports and refused records member by member, with the DSN parameters and the one notification.
TEST(IncomingRecords, EveryKindMemberByMember)
{
    Incoming incoming({"--smtp-default-ips=192.0.2.7"});
    const std::string reply =
        incoming.send("EHLO client.test\r\nMAIL FROM:<sender@example.test> RET=HDRS ENVID=a+2Bb\r\n"
                      "RCPT TO:<local@kestrom.test> NOTIFY=SUCCESS,FAILURE ORCPT=rfc822;l+2Bx@kestrom.test\r\n"
                      "RCPT TO:<b@example.net> NOTIFY=NEVER\r\nDATA\r\n",
                      message);
    ASSERT_TRUE(reply.starts_with("250-2.0.0 Ok, your message has been queued")) << reply;

    Value local = incoming.records("local", 1).at(0);
    EXPECT_EQ(names(local),
              (std::set<std::string>{"hostname", "received", "mime", "tags", "extracted", "envelope", "connection",
                                     "mta", "report", "ips", "message-id", "recipient", "dsn"}));
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(local["hostname"].str(), host);
    EXPECT_TRUE(stamped(local["received"].str())) << local["received"].str();
    EXPECT_EQ(untraced(local["mime"].str()),
              "From: Sender <sender@example.test>\r\nTo: local@kestrom.test\r\nSubject: table\r\n"
              "\r\nbody\r\n");
    EXPECT_TRUE(same(local["tags"], R"(["t1"])"));
    const Value extracted = local["extracted"];
    EXPECT_EQ(extracted["subject"].str(), "table");
    EXPECT_EQ(extracted["from"].str(), "Sender <sender@example.test>");
    EXPECT_TRUE(same(extracted["recipient"], R"({"domain":"kestrom.test","local":"local"})"));
    EXPECT_TRUE(same(extracted["envelope"], R"({"domain":"example.test","local":"sender"})"));
    EXPECT_TRUE(extracted.contains("headers"));
    EXPECT_EQ(local["envelope"].str(), "sender@example.test");
    EXPECT_TRUE(same(local["connection"],
                     R"({"local-ip":"127.0.75.4","local-port":10275,"remote-ip":"127.0.0.1","remote-port":)" +
                         std::to_string(local["connection"]["remote-port"].numeric()) + R"(,"secure":false})"));
    EXPECT_EQ(local["mta"].str(), "mx.kestrom.test");
    EXPECT_FALSE(local["report"].boolean());
    EXPECT_TRUE(same(local["ips"], R"(["192.0.2.7"])"));
    EXPECT_NE(reply.find(local["message-id"].str() + " for local@kestrom.test"), std::string::npos) << reply;
    EXPECT_EQ(local["recipient"].str(), "local@kestrom.test");
    EXPECT_TRUE(
        same(local["dsn"], R"({"notify":"SUCCESS,FAILURE","orcpt":"l+x@kestrom.test","ret":"HDRS","envid":"a+b"})"));

    Value inbox = incoming.records("inbox", 1).at(0);
    EXPECT_EQ(names(inbox), names(local));
    EXPECT_TRUE(same(inbox["dsn"], R"({"notify":"NEVER","ret":"HDRS","envid":"a+b"})"));
    EXPECT_TRUE(same(inbox["extracted"]["recipient"], R"({"domain":"example.net","local":"b"})"));
    EXPECT_NE(inbox["message-id"].str(), local["message-id"].str());

    // the local recipient asked for SUCCESS: one notification to the sender, whatever the other asked
    Value notification = incoming.records("dsn", 1).at(0);
    EXPECT_NE(notification["mime"].str().find("multipart/report"), std::string::npos);

    // a bounce: the local recipient's record is a report, the other one's goes to the inbox all the same
    const std::string bounce =
        "From: MAILER-DAEMON@example.test\r\nTo: local@kestrom.test\r\nSubject: failure\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/report; report-type=delivery-status; boundary=\"b\"\r\n\r\n--b\r\n"
        "Content-Type: text/plain\r\n\r\nIt failed.\r\n--b\r\nContent-Type: message/delivery-status\r\n\r\n"
        "Reporting-MTA: dns; mx.example.test\r\n\r\nFinal-Recipient: rfc822; gone@example.test\r\nAction: failed\r\n"
        "Status: 5.1.1\r\n\r\n--b--\r\n";
    ASSERT_TRUE(incoming
                    .send("EHLO client.test\r\nMAIL FROM:<>\r\nRCPT TO:<local@kestrom.test>\r\n"
                          "RCPT TO:<b@example.net>\r\nDATA\r\n",
                          bounce)
                    .starts_with("250-2.0.0 Ok"));
    Value report = incoming.records("reports", 1).at(0);
    EXPECT_TRUE(report["report"].boolean());
    EXPECT_EQ(report["envelope"].type(), fjson_type_null);
    EXPECT_TRUE(same(report["extracted"]["envelope"], "{}"));
    EXPECT_TRUE(incoming.records("inbox", 1).at(0)["report"].boolean());

    // text that is no message (none at all): every recipient refused with the raw text, nothing else learnt from it
    const std::string garbage;
    EXPECT_EQ(incoming.send("EHLO client.test\r\nMAIL FROM:<sender@example.test>\r\nRCPT TO:<local@kestrom.test>\r\n"
                            "RCPT TO:<b@example.net>\r\nDATA\r\n",
                            garbage),
              "550 5.6.0 Sorry, your input data could not be recognized\r\n221 2.0.0 Bye\r\n");
    for (const Value &refused : incoming.records("refused", 2))
    {
        EXPECT_EQ(names(refused), (std::set<std::string>{"mime", "received", "envelope", "connection", "mta", "ips",
                                                         "message-id", "recipient"}));
        EXPECT_EQ(untraced(refused["mime"].str()), garbage);
        EXPECT_TRUE(stamped(refused["received"].str()));
    }
}

// "ips" by the client's range, and a pool from an x-ks- header keeps its own.
TEST(IncomingRecords, SendingIpsByClientRange)
{
    struct Row
    {
        const char *shows;
        std::vector<std::string> options;
        const char *source;
        const char *header;
        const char *ips;
    } rows[] = {
        {"loopback is unmappable by default", {"--smtp-default-ips=192.0.2.7"}, nullptr, "", R"(["192.0.2.7"])"},
        {"a mappable client gets the local address",
         {"--smtp-default-ips=192.0.2.7", "--smtp-unmappable-ips=127.0.0.1/32"},
         "127.0.75.6",
         "",
         R"(["127.0.75.4"])"},
        {"outside both ranges",
         {"--smtp-default-ips=192.0.2.7", "--smtp-unmappable-ips=127.0.0.1/32", "--smtp-mappable-ips=10.0.0.0/8"},
         "127.0.75.6",
         "",
         R"(["192.0.2.7"])"},
        {"no default ips", {}, nullptr, "", R"(["127.0.75.4"])"},
        {"a pool of the message's own", {"--smtp-default-ips=192.0.2.7"}, nullptr, "X-KS-pool: p1\r\n", nullptr},
    };
    for (const Row &row : rows)
    {
        Incoming incoming(row.options);
        incoming.send("EHLO c.test\r\nMAIL FROM:<a@example.test>\r\nRCPT TO:<b@example.net>\r\nDATA\r\n",
                      std::string(row.header) + message, row.source);
        Value record = incoming.records("inbox", 1).at(0);
        if (row.ips != nullptr)
            EXPECT_TRUE(same(record["ips"], row.ips)) << row.shows;
        else
        {
            EXPECT_FALSE(record.contains("ips")) << row.shows;
            EXPECT_EQ(record["pool"].str(), "p1") << row.shows;
        }
    }
}

// "dsn" only with DSN advertised; one set by an x-ks- header stays as it is.
TEST(IncomingRecords, DsnMembers)
{
    const std::string envelope = "EHLO c.test\r\nMAIL FROM:<a@example.test> ENVID=e\r\n"
                                 "RCPT TO:<b@example.net> NOTIFY=NEVER\r\nDATA\r\n";
    {
        Incoming incoming({"--dsn-advertise=0"});
        incoming.send(envelope, message);
        EXPECT_FALSE(incoming.records("inbox", 1).at(0).contains("dsn"));
    }
    Incoming incoming({});
    incoming.send(envelope, "X-KS-Dsn-Notify: SUCCESS\r\n" + message);
    EXPECT_TRUE(same(incoming.records("inbox", 1).at(0)["dsn"], R"({"notify":"SUCCESS"})"));
}

// x-ks- headers steer only what an authenticated client sends; the others' are removed unused.
TEST(IncomingRecords, PropertyHeadersOnlyFromAuthenticatedClients)
{
    TempDir dir;
    const std::string users = dir.path("users");
    std::ofstream(users) << "";
    for (bool engine : {true, false})
    {
        Incoming incoming(engine ? std::vector<std::string>{"--smtp-auth=file://" + users}
                                 : std::vector<std::string>{});
        incoming.send("EHLO c.test\r\nMAIL FROM:<a@example.test>\r\nRCPT TO:<local@kestrom.test>\r\nDATA\r\n",
                      "X-KS-pool: p1\r\n" + message);
        Value record = incoming.records("local", 1).at(0);
        EXPECT_EQ(record.contains("pool"), !engine);
        EXPECT_EQ(record.contains("ips"), engine);
        EXPECT_EQ(record["mime"].str().find("X-KS-"), std::string::npos);
        EXPECT_EQ(record["extracted"]["subject"].str(), "table");
    }
}

// The text after DATA in the same packet is the message's, an empty first line included.
TEST(IncomingRecords, EmptyFirstLineInTheDataPacket)
{
    Incoming incoming({});
    Client client(nullptr, here, listen);
    EXPECT_EQ(client.read(1), greeting);
    client.send("EHLO c.test\r\nMAIL FROM:<a@example.test>\r\nRCPT TO:<b@example.net>\r\n");
    client.read(9);
    client.send("DATA\r\n\r\nbody\r\n.\r\n");
    const std::string reply = client.read(2);
    ASSERT_TRUE(reply.starts_with("354 ")) << reply;
    // an empty header is a message; the record holds the text as it came
    const bool parsed = reply.find("\r\n250") != std::string::npos;
    Value record = incoming.records(parsed ? "inbox" : "refused", 1).at(0);
    EXPECT_EQ(untraced(record["mime"].str()), "\r\nbody\r\n");
}

// Shallow copies: the records of one transaction share "checks" and "connection", and the decoded ORCPT forms.
TEST(IncomingRecords, RecordsOfOneTransaction)
{
    class Owner : public Smtp::RecordOwner
    {
    public:
        void onReceived(size_t index, Smtp::Recipient &recipient, Value &record) override
        {
            (void)recipient;
            received.emplace_back(index, record);
        }
        void onRejected(size_t index, Value &record) override { rejected.emplace_back(index, record); }
        std::vector<std::pair<size_t, Value>> received, rejected;
    } owner;
    Smtp::Recipients recipients(true);
    const char *lines[] = {"RCPT TO:<a@example.test> ORCPT=rfc822;a+2Bb@example.test",
                           "RCPT TO:<b@example.test> ORCPT=UTF-8;l\\x{E9}@example.test",
                           "RCPT TO:<c@example.test> ORCPT=utf-8;x+2By@example.test",
                           "RCPT TO:<d@example.test> NOTIFY=NEVER"};
    for (const char *text : lines)
    {
        std::string line = text;
        Smtp::Command command(line.data(), line.size(), true);
        ASSERT_NE(recipients.add("id", command, nullptr, nullptr), nullptr) << text;
    }
    Value record(fjson_type_object);
    record.set("connection", Value(fjson_type_object));
    record.set("checks", Value(fjson_type_array));
    record.set("extracted", Value(fjson_type_object));
    Smtp::Envelope envelope(nullptr);
    recipients.accept(owner, false, record, Value(), Value(), envelope);
    ASSERT_EQ(owner.received.size(), 4U);
    const char *orcpts[] = {R"({"orcpt":"a+b@example.test"})", "{\"orcpt\":\"l\xc3\xa9@example.test\"}",
                            R"({"orcpt":"x+2By@example.test"})", R"({"notify":"NEVER"})"};
    for (size_t i = 0; i < 4; ++i)
    {
        const Value &copy = owner.received[i].second;
        EXPECT_EQ(owner.received[i].first, i);
        EXPECT_TRUE(same(copy["dsn"], orcpts[i])) << i;
        EXPECT_EQ(copy["connection"].object(), record["connection"].object());
        EXPECT_EQ(copy["checks"].object(), record["checks"].object());
        EXPECT_NE(copy["extracted"].object(), record["extracted"].object());
        EXPECT_TRUE(same(copy["extracted"]["envelope"], "{}"));
    }
    EXPECT_FALSE(record.contains("recipient")) << "the message's own record stays as it was";
    // a refused transaction keeps the message's "extracted"
    recipients.reject(owner, false, record, Value("FULL"), Value());
    ASSERT_EQ(owner.rejected.size(), 4U);
    EXPECT_EQ(owner.rejected[0].second["extracted"].object(), record["extracted"].object());
    EXPECT_TRUE(same(owner.rejected[3].second["dsn"], R"({"notify":"NEVER","ret":"FULL"})"));
}

// The checks: keys made by openssl for this run, served by unbound with the SPF and DMARC records.
class IncomingChecks : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        output("openssl genrsa -out " + directory() + "one.pem 2048 2>/dev/null");
        const std::string key =
            output("openssl rsa -in " + directory() + "one.pem -pubout -outform DER 2>/dev/null | base64 -w0");
        std::string text = "v=DKIM1; k=rsa; p=" + key, strings;
        for (size_t at = 0; at < text.size(); at += 200)
            strings += " \"" + text.substr(at, 200) + "\"";
        SmtpCheckServers::dns("  local-data: 'sel._domainkey.example.test 60 IN TXT" + strings + "'\n" +
                              "  local-data: 'example.test 60 IN TXT \"v=spf1 ip4:127.0.0.0/8 -all\"'\n"
                              "  local-data: '_dmarc.example.test 60 IN TXT \"v=DMARC1; p=reject; adkim=s; aspf=s\"'\n"
                              "  local-data: 'helo.test 60 IN TXT \"v=spf1 -all\"'\n");
    }

    /// Signed by dkimpy with d=example.test, s=sel, then sealed by one ARC hop of relay.test.
    static std::string signedMessage()
    {
        const std::string signer = "/usr/bin/python3 " KESTROM_SOURCE_DIR "/tests/smtp/signer.py ";
        const std::string plain = "From: Sender <sender@example.test>\r\nTo: local@kestrom.test\r\n"
                                  "Subject: checks\r\n\r\nThe body that the signatures cover.\r\n";
        const std::string signature = output(signer + "dkim " + directory() + "one.pem example.test sel", plain);
        return output(signer + "arc " + directory() + "one.pem example.test:sel:relay.test", signature);
    }

    static constexpr const char *both = "EHLO client.test\r\nMAIL FROM:<sender@example.test>\r\n"
                                        "RCPT TO:<local@kestrom.test>\r\nRCPT TO:<b@example.net>\r\nDATA\r\n";
};

/// The Authentication-Results fields of a message as python3-authres reads them: the identifier, then the results.
std::string authres(const std::string &mime)
{
    return output("/usr/bin/python3 -c '\n"
                  "import sys, email, authres\n"
                  "message = email.message_from_bytes(sys.stdin.buffer.read())\n"
                  "for field in message.get_all(\"Authentication-Results\") or []:\n"
                  "    parsed = authres.AuthenticationResultsHeader.parse(\"Authentication-Results: \" + field)\n"
                  "    print(parsed.authserv_id, \" \".join(r.method + \"=\" + r.result for r in parsed.results))\n"
                  "'",
                  mime);
}

// SPF, DKIM and ARC in the order they finish, DMARC last; the same in our field, which only the second pass has.
TEST_F(IncomingChecks, EntriesAndTheirOrder)
{
    const std::string message = signedMessage();
    Incoming incoming({"--smtp-check=spf, dkim,dmarc ,arc,other", "--smtp-auth-results=local"});
    ASSERT_TRUE(incoming.send(both, message).starts_with("250-2.0.0 Ok"));
    Value local = incoming.records("local", 1).at(0);
    Value inbox = incoming.records("inbox", 1).at(0);
    // the non-local record went first, with the text as it came
    EXPECT_EQ(untraced(inbox["mime"].str()), message);
    EXPECT_TRUE(inbox["checks"].equals(local["checks"]));

    const Value checks = local["checks"];
    ASSERT_EQ(checks.size(), 4U) << checks.str();
    EXPECT_TRUE(same(checks.get(3), R"({"dmarc":"pass","header.from":"example.test"})"));
    std::set<std::string> first;
    for (int i = 0; i < 3; ++i)
    {
        Value entry = checks.get(i);
        if (entry.contains("dkim"))
        {
            // the whole b= value, as the message carries it (folded there)
            EXPECT_GT(entry["header.b"].str().size(), 300U);
            EXPECT_NE(message.find(entry["header.b"].str().substr(0, 40)), std::string::npos);
            entry.remove("header.b");
            entry.remove("header.i");
        }
        first.insert(Norvander::JSON::parse(entry.str().c_str()).c_str());
    }
    std::set<std::string> expected;
    for (const char *json : {R"({"spf":"pass","smtp.mailfrom":"sender@example.test"})",
                             R"({"dkim":"pass","domain":"example.test","selector":"sel"})", R"({"arc":"pass","i":1})"})
        expected.insert(Norvander::JSON::parse(json).c_str());
    EXPECT_EQ(first, expected);

    const std::string mime = local["mime"].str();
    ASSERT_TRUE(mime.starts_with("Authentication-Results: mx.kestrom.test;")) << mime.substr(0, 200);
    EXPECT_TRUE(mime.ends_with("\r\n" + message)) << "the message follows unchanged";
    const std::string fields = authres(mime);
    const std::string ours = fields.substr(0, fields.find('\n'));
    EXPECT_TRUE(ours.starts_with("mx.kestrom.test ")) << fields;
    EXPECT_TRUE(ours.ends_with(" dmarc=pass")) << fields;
    for (const char *result : {"spf=pass", "dkim=pass", "arc=pass"})
        EXPECT_NE(ours.find(result), std::string::npos) << fields;
    EXPECT_NE(fields.find("\nrelay.test spf=pass"), std::string::npos) << "the relay's own field stays";
}

// Only the first signatures in header order are verified; the others are recorded as left unchecked, with no lookup.
TEST_F(IncomingChecks, TheBoundOnSignaturesVerified)
{
    const std::string signer =
        "/usr/bin/python3 " KESTROM_SOURCE_DIR "/tests/smtp/signer.py dkim " + directory() + "one.pem example.test sel";
    const std::string plain = "From: Sender <sender@example.test>\r\nTo: local@kestrom.test\r\n"
                              "Subject: bound\r\n\r\nThe body that the signatures cover.\r\n";
    // the outer one with an identity of its own, so that the two (which dkimpy makes deterministically) differ
    const std::string message = output(signer + " sender@example.test", output(signer, plain));
    const std::string envelope =
        "EHLO client.test\r\nMAIL FROM:<sender@example.test>\r\nRCPT TO:<local@kestrom.test>\r\nDATA\r\n";
    struct Row
    {
        const char *option;
        const char *results; // of the two signatures, in header order
    } rows[] = {
        {"--smtp-dkim-signatures=5", "pass pass"},
        {"--smtp-dkim-signatures=1", "pass policy"},
        {"--smtp-dkim-signatures=0", "policy policy"},
    };
    for (const Row &row : rows)
    {
        Incoming incoming({"--smtp-check=dkim", "--smtp-auth-results=yes", row.option});
        EXPECT_TRUE(incoming.send(envelope, message).starts_with("250")) << row.option;
        Value record = incoming.records("local", 1).at(0);
        const Value &checks = record["checks"];
        ASSERT_EQ(checks.size(), 2U) << row.option;
        // entries come as checks finish, the unchecked ones at once: order them by the signature they name
        std::map<size_t, std::string> results;
        for (size_t k = 0; k < checks.size(); ++k)
        {
            const Value &entry = checks.get(k);
            // the outer signature, first in header order, is the one with the sender's identity
            results[entry["header.i"].str() == "sender@example.test" ? 0 : 1] = entry["dkim"].str();
            if (entry["dkim"].str() == "policy")
            {
                EXPECT_EQ(entry["reason"].str(), "too many signatures");
            }
        }
        std::string joined;
        for (const auto &[at, result] : results)
            joined += (joined.empty() ? "" : " ") + result;
        EXPECT_EQ(joined, row.results) << row.option << checks.str();
        const std::string fields = authres(record["mime"].str());
        const bool unchecked = std::string(row.results).find("policy") != std::string::npos;
        EXPECT_EQ(fields.find("dkim=policy") != std::string::npos, unchecked) << fields;
    }
}

// What each check gives in the cases around it, one session per row.
TEST_F(IncomingChecks, Cases)
{
    const std::string body = "To: local@kestrom.test\r\nSubject: cases\r\n\r\nbody\r\n";
    struct Row
    {
        const char *shows;
        const char *checks;
        const char *envelope;
        std::string message;
        const char *entries;
        const char *field;
    } rows[] = {
        {"the null sender is judged by its HELO name", "spf",
         "EHLO helo.test\r\nMAIL FROM:<>\r\nRCPT TO:<local@kestrom.test>\r\nDATA\r\n",
         "From: sender@example.test\r\n" + body, R"([{"spf":"fail","smtp.helo":"helo.test"}])",
         "mx.kestrom.test spf=fail"},
        {"no From, no DMARC entry", "spf,dmarc",
         "EHLO client.test\r\nMAIL FROM:<sender@example.test>\r\nRCPT TO:<local@kestrom.test>\r\nDATA\r\n", body,
         R"([{"spf":"pass","smtp.mailfrom":"sender@example.test"}])", "mx.kestrom.test spf=pass"},
        {"a From domain without DMARC record", "dmarc",
         "EHLO client.test\r\nMAIL FROM:<sender@example.test>\r\nRCPT TO:<local@kestrom.test>\r\nDATA\r\n",
         "From: a@nodmarc.test\r\n" + body, nullptr, "mx.kestrom.test dmarc=permerror"},
        {"DKIM without signatures", "dkim",
         "EHLO client.test\r\nMAIL FROM:<sender@example.test>\r\nRCPT TO:<local@kestrom.test>\r\nDATA\r\n",
         "From: sender@example.test\r\n" + body, "[]", "mx.kestrom.test "},
        {"malformed ARC sets", "arc",
         "EHLO client.test\r\nMAIL FROM:<sender@example.test>\r\nRCPT TO:<local@kestrom.test>\r\nDATA\r\n",
         "ARC-Seal: i=1; a=rsa-sha256; cv=none; d=example.test; s=sel; b=AAAA\r\nFrom: sender@example.test\r\n" + body,
         nullptr, "mx.kestrom.test arc=fail"},
    };
    for (const Row &row : rows)
    {
        Incoming incoming({std::string("--smtp-check=") + row.checks, "--smtp-auth-results=yes"});
        EXPECT_TRUE(incoming.send(row.envelope, row.message).starts_with("250")) << row.shows;
        Value record = incoming.records("local", 1).at(0);
        if (row.entries != nullptr)
        {
            EXPECT_TRUE(same(record["checks"], row.entries)) << row.shows;
        }
        EXPECT_EQ(authres(record["mime"].str()).substr(0, std::strlen(row.field)), row.field) << row.shows;
        if (std::string(row.checks) == "dmarc")
        {
            ASSERT_EQ(record["checks"].size(), 1U);
            EXPECT_EQ(record["checks"].get(0)["dmarc"].str(), "permerror");
            EXPECT_EQ(record["checks"].get(0)["header.from"].str(), "nodmarc.test");
            EXPECT_FALSE(record["checks"].get(0)["reason"].str().empty());
        }
        if (std::string(row.checks) == "arc")
        {
            ASSERT_EQ(record["checks"].size(), 1U) << "reported once, though inside the start";
            EXPECT_EQ(record["checks"].get(0)["arc"].str(), "fail");
        }
        if (std::string(row.checks) == "dkim")
        {
            EXPECT_TRUE(record["mime"].str().starts_with("Authentication-Results: mx.kestrom.test; none\r\n"));
        }
    }
    // no checks: no "checks" and no field, whatever "smtp-auth-results" says
    Incoming incoming({"--smtp-auth-results=yes"});
    incoming.send(rows[1].envelope, rows[1].message);
    Value record = incoming.records("local", 1).at(0);
    EXPECT_FALSE(record.contains("checks"));
    EXPECT_EQ(untraced(record["mime"].str()), rows[1].message);
}

// Fields under our own name are gone, above and below ours, in any case and quoted; the others stay.
TEST_F(IncomingChecks, ForgedResultsUnderOurName)
{
    const std::string message =
        "Authentication-Results: mx.kestrom.test; spf=pass smtp.mailfrom=forged@example.test\r\n"
        "From: sender@example.test\r\n"
        "Authentication-Results: (forged) \"MX.Kestrom.TEST\"; dkim=pass header.d=example.test\r\n"
        "Authentication-Results: relay.test; spf=fail smtp.mailfrom=sender@example.test\r\n"
        "To: local@kestrom.test\r\nSubject: fake\r\n\r\nbody\r\n";
    for (const char *checks : {"spf", ""})
    {
        Incoming incoming({std::string("--smtp-check=") + checks, "--smtp-auth-results=yes"});
        incoming.send("EHLO client.test\r\nMAIL FROM:<sender@example.test>\r\nRCPT TO:<local@kestrom.test>\r\nDATA\r\n",
                      message);
        const std::string mime = incoming.records("local", 1).at(0)["mime"].str();
        EXPECT_EQ(mime.find("forged"), std::string::npos) << mime;
        EXPECT_NE(mime.find("Authentication-Results: relay.test; spf=fail"), std::string::npos) << mime;
        EXPECT_EQ(authres(mime),
                  *checks != '\0' ? "mx.kestrom.test spf=pass\nrelay.test spf=fail\n" : "relay.test spf=fail\n");
    }
}

const std::string gtube = "From: sender@example.test\r\nTo: local@kestrom.test\r\nSubject: spam\r\n\r\n"
                          "XJS*C4JDBQADN1.NSBN3*2IDNEN*GTUBE-STANDARD-ANTI-UBE-TEST-EMAIL*C.34X\r\n";
const std::string one =
    "EHLO client.test\r\nMAIL FROM:<sender@example.test>\r\nRCPT TO:<local@kestrom.test>\r\nDATA\r\n";

TEST(IncomingSpam, Gtube)
{
    SmtpCheckServers::spamassassin();
    Incoming incoming({"--smtp-check=spam", "--spamassassin-host=127.0.75.3"});
    ASSERT_TRUE(incoming.send(one, gtube).starts_with("250"));
    const Value checks = incoming.records("local", 1).at(0)["checks"];
    ASSERT_EQ(checks.size(), 1U) << checks.str();
    EXPECT_TRUE(checks.get(0)["spam"].boolean());
    EXPECT_GE(checks.get(0)["score"].decimal(), checks.get(0)["limit"].decimal());
}

/// A spamd that takes connections and never answers, on 127.0.75.5:783; stopped by pid.
class Stalled
{
public:
    Stalled()
    {
        _pid = fork();
        if (_pid == 0)
        {
            execl("/usr/bin/python3", "python3", "-c",
                  "import socket, time\n"
                  "s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                  "s.bind(('127.0.75.5', 783)); s.listen(16); held = []\n"
                  "while True: held.append(s.accept()[0])\n",
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        // listening before the pool's probe connection
        for (int i = 0; i < 200 && !ready(); ++i)
            usleep(20000);
    }
    ~Stalled() { stop(); }
    void stop()
    {
        if (_pid <= 0) return;
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
        _pid = 0;
    }
    static bool ready()
    {
        Client probe(nullptr, "127.0.75.5", 783);
        return probe.connected;
    }

private:
    pid_t _pid;
};

// A spamd that never answers ends the checks once, after the client's limit; one that is gone fails at once.
TEST(IncomingSpam, StalledAndUnreachable)
{
    Stalled stalled;
    ASSERT_TRUE(Stalled::ready());
    Incoming incoming({"--smtp-check=spam", "--spamassassin-host=127.0.75.5"});
    incoming.broker->session.pool->context(0)->spamassassin()->limit(0.5);
    {
        Client client(nullptr, here, listen);
        EXPECT_EQ(client.read(1), greeting);
        client.send(one);
        ASSERT_TRUE(data(client));
        client.send(gtube + ".\r\nNOOP\r\n");
        const std::string reply = client.read(3, 10000ms);
        EXPECT_TRUE(reply.starts_with("250-2.0.0 Ok")) << reply;
        EXPECT_TRUE(reply.ends_with("250 2.0.0 Ok\r\n")) << reply;
        // well within the session's 1-s idle limit
        EXPECT_EQ(client.read(1, 700ms), "") << "one final reply only";
    }
    EXPECT_TRUE(same(incoming.records("local", 1).at(0)["checks"],
                     R"([{"spam":"failed","error":"spamd did not answer in time"}])"));
    stalled.stop();
    ASSERT_TRUE(incoming.send(one, gtube).starts_with("250"));
    EXPECT_TRUE(same(incoming.records("local", 1).at(0)["checks"],
                     R"([{"spam":"failed","error":"Unable to connect to spamassassin"}])"));
}

} // namespace
