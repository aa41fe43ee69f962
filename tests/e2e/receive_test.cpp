/*
 * Mail received over SMTP by the running program: swaks and smtp-source send from 127.0.0.1, inside "smtp-range",
 * to its port 2525. Without a login engine (suite Receive) the records stay in a queue "inbox" of their own, read
 * back here; with a login engine and the inbox left as the outbox (suite Relay) a client logs in over STARTTLS and
 * the program delivers what it took to the sink of the recipient's domain. The sessions of each suite's table
 * speak raw SMTP, one reply checked per step.
 */
#include "e2e/harness.h"
#include "e2e/smtpclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace
{

using E2e::Harness;
using E2e::Program;
using E2e::text;
using Norvander::JSON::Value;

/// The name the program greets with when the delivery state knows none for the address.
const char *const configuredHost = "mx.receive.test";

/// The host name of a greeting, "220 " host " Kestrom ESMTP"; the delivery state may name the address itself.
std::string greeted(const std::string &greeting)
{
    const size_t end = greeting.find(" Kestrom ESMTP");
    return greeting.rfind("220 ", 0) == 0 && end != std::string::npos ? greeting.substr(4, end - 4) : "";
}

using Client = E2e::SmtpClient;

/// One step of a session: what the client sends (CR LF included) and how the reply must begin.
struct Step
{
    std::string input;
    std::string reply;
};

/// A session of the table: the steps after the greeting; `tls` starts with EHLO, STARTTLS and the handshake.
struct Session
{
    std::string name;
    std::vector<Step> steps;
    bool tls = false;
};

Step line(const std::string &command, const std::string &reply)
{
    return {command + "\r\n", reply};
}

/// DATA and the message with its end marker, answered by `reply`.
std::vector<Step> data(const std::string &message, const std::string &reply)
{
    return {line("DATA", "354 "), {message + ".\r\n", reply}};
}

/// EHLO, MAIL FROM and RCPT TO of a transaction from s@src.test to `recipient`.
std::vector<Step> envelope(const std::string &recipient, const std::string &mail = "MAIL FROM:<s@src.test>")
{
    return {line("EHLO client.test", "250"), line(mail, "250 2.1.0 Sender OK"),
            line("RCPT TO:<" + recipient + ">", "250 2.1.5 Recipient OK")};
}

std::vector<Step> operator+(std::vector<Step> first, const std::vector<Step> &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

/// A short message with the subject, more header fields before it, and the body.
std::string message(const std::string &subject, const std::string &fields = "", const std::string &body = "body\r\n")
{
    return fields + "From: s@src.test\r\nTo: r@d1.test\r\nSubject: " + subject + "\r\n\r\n" + body;
}

/// Runs every session of the table on a connection of its own.
void run(const std::vector<Session> &table)
{
    for (const Session &session : table)
    {
        SCOPED_TRACE(session.name);
        Client client;
        // a session that cannot start fails alone: the others still run
        if (!client.connected() || client.reply().substr(0, 4) != "220 ")
        {
            ADD_FAILURE() << "no greeting";
            continue;
        }
        if (session.tls && (client.command("EHLO client.test").substr(0, 3) != "250" ||
                            client.command("STARTTLS").substr(0, 4) != "220 " || !client.handshake()))
        {
            ADD_FAILURE() << "no TLS";
            continue;
        }
        for (const Step &step : session.steps)
        {
            client.send(step.input);
            const std::string reply = client.reply();
            EXPECT_EQ(reply.substr(0, step.reply.size()), step.reply) << step.input.substr(0, 200);
        }
    }
}

/// The records the queue holds, taken; bodies above 256 KB only as their size (parsing them is not the point).
std::vector<Value> records(const std::string &queue, size_t *large = nullptr)
{
    std::vector<Value> result;
    for (const std::string &body : Harness::instance().drainRaw(queue))
    {
        if (body.size() > 256 * 1024)
        {
            if (large != nullptr) ++*large;
            continue;
        }
        result.push_back(Norvander::JSON::parse(body.c_str()));
    }
    return result;
}

/// Waits until the queue holds at least `count` messages.
bool queued(const std::string &queue, size_t count)
{
    return E2e::waitFor([&] { return Harness::instance().count(queue) >= count; }, 60);
}

/// The program with the options, on settings made once for the binary.
std::unique_ptr<Program> start(const std::vector<std::string> &options)
{
    static const bool made = []
    {
        Program::settings({});
        return true;
    }();
    (void)made;
    auto program = std::make_unique<Program>();
    std::vector<std::string> all = {"--smtp-range=127.0.0.1/32", "--smtp-hostname=" + std::string(configuredHost),
                                    "--smtp-maxsize=2MB"};
    all.insert(all.end(), options.begin(), options.end());
    program->start(all);
    if (!program->ready() || !E2e::waitFor([] { return Client().connected(); }, 30)) return nullptr;
    return program;
}

class Receive : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(Harness::instance().error, "");
        program = start({"--rabbitmq-inbox=inbox"}).release();
        ASSERT_NE(program, nullptr) << Program::output();
    }
    static void TearDownTestSuite()
    {
        delete program;
        program = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(program, nullptr);
        Harness::instance().drainRaw("inbox");
    }

    static inline Program *program = nullptr;
};

TEST_F(Receive, SwaksAndSmtpSourceGiveOneInboxRecordPerRecipientWithTheWholeBody)
{
    Harness &harness = Harness::instance();
    // dot-stuffing on the wire, the longest line SMTP allows, and bytes beyond ASCII; swaks ends the last line
    const std::string body = ".leading dot\r\n..two dots\r\n" + std::string(998, 'x') + "\r\n\xc3\xa9t\xc3\xa9\r\nend";
    const std::string mime = message("from swaks", "Message-ID: <swaks@src.test>\r\n", body);
    const std::string file = harness.dir + "/swaks.eml";
    Fixtures::writeFile(file, mime);
    const std::string transcript =
        Fixtures::run("swaks --server 127.0.0.1 --port 2525 --helo client.test --from s@src.test "
                      "--to a@d1.test,b@d2.test --data " +
                      file + " 2>&1");
    EXPECT_NE(transcript.find("<-  250 2.0.0 "), std::string::npos) << transcript;
    const size_t greeting = transcript.find("<-  220 ");
    ASSERT_NE(greeting, std::string::npos) << transcript;
    const std::string host = greeted(transcript.substr(greeting + 4, transcript.find('\n', greeting) - greeting - 4));
    Fixtures::run("smtp-source -s 4 -m 10 -l 1024 -f s@src.test -t r@d3.test 127.0.0.1:2525");
    ASSERT_TRUE(queued("inbox", 12)) << harness.queues();

    std::map<std::string, Value> swaks;
    size_t sourced = 0;
    std::set<std::string> identifiers;
    for (const Value &record : records("inbox"))
    {
        identifiers.insert(text(record["message-id"]));
        const std::string stored = text(record["mime"]);
        // our trace field is on top of every message taken in
        EXPECT_EQ(stored.rfind("Received: from ", 0), 0u) << stored.substr(0, 300);
        EXPECT_NE(stored.find(" (Kestrom) with "), std::string::npos);
        EXPECT_EQ(text(record["envelope"]), "s@src.test");
        EXPECT_EQ(text(record["connection"]["remote-ip"]), "127.0.0.1");
        if (text(record["recipient"]) == "r@d3.test")
        {
            ++sourced;
            EXPECT_GE(stored.size(), 1024u);
        }
        else
            swaks[text(record["recipient"])] = record;
    }
    EXPECT_EQ(sourced, 10u);
    EXPECT_EQ(identifiers.size(), 12u);
    ASSERT_EQ(swaks.size(), 2u);
    for (const char *recipient : {"a@d1.test", "b@d2.test"})
    {
        SCOPED_TRACE(recipient);
        const std::string stored = text(swaks[recipient]["mime"]);
        // the message as sent, after our field and with the dot-stuffing undone
        const size_t start = stored.find("Message-ID: <swaks@src.test>");
        ASSERT_NE(start, std::string::npos) << stored;
        EXPECT_EQ(stored.substr(start), mime + "\r\n");
        // swaks greets with EHLO (smtp-source with HELO); with two recipients the field names none
        EXPECT_NE(stored.find("by " + host + " (Kestrom) with ESMTP; "), std::string::npos) << stored.substr(0, 300);
        EXPECT_EQ(text(swaks[recipient]["extracted"]["recipient"]["domain"]), std::string(recipient).substr(2));
    }
}

TEST_F(Receive, ClientsOutsideTheRangeAreDenied)
{
    Client client("127.0.0.9");
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.reply(), "554 5.7.1 Access denied");
    EXPECT_TRUE(client.closed());
}

TEST_F(Receive, FiveHundredClientsAtOnceAreAllGreeted)
{
    // a connect waits while the listener's queue is full: the time counts from the first one
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 500; ++i)
        clients.push_back(std::make_unique<Client>());
    size_t greeted = 0;
    for (auto &client : clients)
    {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        if (client->connected() && client->reply(left).rfind("220 ", 0) == 0) ++greeted;
    }
    EXPECT_EQ(greeted, 500u);
}

TEST_F(Receive, TheServersFaultsAsSessions)
{
    // the advertised size, to fill a message to exactly it
    uint64_t limit = 0;
    std::string host;
    {
        Client client;
        host = greeted(client.reply());
        ASSERT_NE(host, "");
        const std::string features = client.command("EHLO client.test");
        const size_t at = features.find("250-SIZE ");
        ASSERT_NE(at, std::string::npos) << features;
        limit = std::stoull(features.substr(at + 9));
    }
    const std::string head = "Subject: exact\r\n\r\n";
    auto sized = [&](uint64_t size) { return head + std::string(size - head.size() - 2, 'x') + "\r\n"; };
    // as many distinct names as a message may have fields (with From, To and Subject), and far more
    std::string names, flood;
    for (int i = 0; i < 40000; ++i)
        (i < 9997 ? names : flood) += "X-Flood-" + std::to_string(i) + ": v\r\n";
    flood = names + flood;
    std::string hops;
    for (int i = 0; i < 150; ++i)
        hops += "Received: from hop" + std::to_string(i) + ".test by relay.test\r\n";

    const std::vector<Session> table = {
        // each distinct header name used to cost a scan of all before it
        {"ten thousand header names", envelope("r@d1.test") + data(message("flood", names), "250")},
        // each field costs its tree many times its bytes: the client keeps a message of more
        {"forty thousand header fields",
         envelope("r@d1.test") + data(message("flood", flood), "552 5.3.4 Too many header fields")},
        // a NUL would have been stored as the message cut short there
        {"NUL in the body", envelope("r@d1.test") + data(message("nul", "", std::string("a\0b\r\n", 5)), "550 ")},
        {"NUL in a header field",
         envelope("r@d1.test") + data(message("nul", std::string("X-Nul: a\0b\r\n", 12)), "550 ")},
        {"second MAIL inside a transaction",
         envelope("r@d1.test") + std::vector<Step>{line("MAIL FROM:<other@src.test>", "503 5.5.1"), line("RSET", "250"),
                                                   line("MAIL FROM:<other@src.test>", "250 2.1.0 Sender OK")}},
        {"EHLO ends the transaction",
         envelope("r@d1.test") +
             std::vector<Step>{line("EHLO client.test", "250"), line("DATA", "503 5.5.1 Send Mail From: first")}},
        {"a loop of 150 Received fields", envelope("r@d1.test") + data(message("loop", hops), "554 5.4.6") +
                                              std::vector<Step>{line("DATA", "503 5.5.1 Send Mail From: first")}},
        {"a message of exactly the advertised size", envelope("r@d1.test") + data(sized(limit), "250")},
        {"a message one byte above it", envelope("r@d1.test") + data(sized(limit + 1), "552 5.3.4")},
        {"MAIL with SIZE= above the limit",
         {line("EHLO client.test", "250"),
          line("MAIL FROM:<s@src.test> SIZE=" + std::to_string(limit + 1), "552 5.3.4 Message size exceeded"),
          line("MAIL FROM:<s@src.test> SIZE=" + std::to_string(limit), "250 2.1.0 Sender OK")}},
        {"MAIL with SIZE= that is no number",
         {line("EHLO client.test", "250"), line("MAIL FROM:<s@src.test> SIZE=many", "501 5.5.4")}},
        {"postmaster without a domain and a source route",
         envelope("postmaster") +
             std::vector<Step>{line("RCPT TO:<@relay.test,@other.test:routed@d2.test>", "250 2.1.5 Recipient OK"),
                               line("RCPT TO:<POSTMASTER>", "250 2.1.5 Recipient OK")} +
             data(message("postmaster"), "250")},
        {"MAIL FROM:<postmaster> names no sender",
         {line("EHLO client.test", "250"), line("MAIL FROM:<postmaster>", "501 5.1.7 Invalid email address")}},
        {"RET, ENVID and NOTIFY of bad syntax",
         std::vector<Step>{line("EHLO client.test", "250"), line("MAIL FROM:<s@src.test> RET=ALL", "501 5.5.4"),
                           line("MAIL FROM:<s@src.test> ENVID=a=b", "501 5.5.4"),
                           line("MAIL FROM:<s@src.test> ENVID=a+2g", "501 5.5.4"),
                           line("MAIL FROM:<s@src.test> RET=hdrs ENVID=a+2Bb", "250 2.1.0 Sender OK"),
                           line("RCPT TO:<r@d1.test> NOTIFY=SOMETIMES", "501 5.5.4"),
                           line("RCPT TO:<r@d1.test> NOTIFY=NEVER,SUCCESS", "501 5.5.4"),
                           line("RCPT TO:<r@d1.test> NOTIFY=success,DELAY", "250 2.1.5 Recipient OK")} +
             data(message("dsn"), "250")},
    };
    const auto started = std::chrono::steady_clock::now();
    run(table);
    // the flood is answered well within a second in a release build; this one carries sanitizers
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 30);

    ASSERT_TRUE(queued("inbox", 5)) << Harness::instance().queues();
    size_t large = 0;
    std::map<std::string, Value> stored;
    for (const Value &record : records("inbox", &large))
        stored[text(record["recipient"])] = record;
    EXPECT_EQ(large, 1u); // the message of the advertised size
    ASSERT_EQ(stored.count("routed@d2.test"), 1u);
    EXPECT_EQ(stored.count("postmaster@" + host), 1u);
    // three recipients: the trace field names none of them
    const std::string trace = text(stored["routed@d2.test"]["mime"]);
    EXPECT_EQ(trace.rfind("Received: from client.test ([127.0.0.1])\r\n\tby " + host + " (Kestrom) with ESMTP;", 0), 0u)
        << trace.substr(0, 300);
    ASSERT_EQ(stored.count("r@d1.test"), 1u);
    EXPECT_EQ(text(stored["r@d1.test"]["dsn"]["notify"]), "success,DELAY");
    EXPECT_EQ(text(stored["r@d1.test"]["dsn"]["envid"]), "a+b");
}

// A command line over the limit is answered however its bytes arrive, and the session goes on: one write of 70 KB,
// or 20 KB in pieces of 1 KB, which the server had once taken as a command and once answered with a bare reset.
TEST_F(Receive, AnOverlongCommandLineIsAnsweredAndTheSessionGoesOn)
{
    Client client;
    ASSERT_EQ(client.reply().substr(0, 4), "220 ");
    client.send("NOOP" + std::string(70 * 1024, ' ') + "\r\n");
    EXPECT_EQ(client.reply(), "500 5.5.2 Line too long");
    EXPECT_EQ(client.command("NOOP"), "250 2.0.0 Ok");
    const std::string line = "NOOP" + std::string(20 * 1024, 'x') + "\r\n";
    for (size_t at = 0; at < line.size(); at += 1024)
    {
        client.send(line.substr(at, 1024));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(client.reply(), "500 5.5.2 Line too long");
    EXPECT_EQ(client.command("NOOP"), "250 2.0.0 Ok");
    EXPECT_EQ(client.command("QUIT"), "221 2.0.0 Bye");
}

class Relay : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(Harness::instance().error, "");
        program = start(E2e::logins(configuredHost)).release();
        ASSERT_NE(program, nullptr) << Program::output();
    }
    static void TearDownTestSuite()
    {
        delete program;
        program = nullptr;
    }
    void SetUp() override { ASSERT_NE(program, nullptr); }

    static inline Program *program = nullptr;
};

TEST_F(Relay, SwaksLogsInOverStartTlsAndTheMessageReachesTheSinkUnderOurTraceField)
{
    Harness &harness = Harness::instance();
    E2e::Sink &sink = harness.sink(0);
    sink.clear();
    const std::string transcript =
        Fixtures::run("swaks --server 127.0.0.1 --port 2525 --helo client.test --tls --auth LOGIN --auth-user alice "
                      "--auth-password secret --from s@src.test --to relayed@d1.test --header 'Subject: relayed' "
                      "--body 'over the relay' 2>&1");
    ASSERT_NE(transcript.find("<~  235 Welcome back"), std::string::npos) << transcript;
    ASSERT_NE(transcript.find("<~  250 2.0.0 "), std::string::npos) << transcript;
    const size_t greeting = transcript.find("<-  220 ");
    ASSERT_NE(greeting, std::string::npos) << transcript;
    const std::string host = greeted(transcript.substr(greeting + 4, transcript.find('\n', greeting) - greeting - 4));
    // the dump is complete once the message's last line is in it
    E2e::Transaction transaction;
    ASSERT_TRUE(E2e::waitFor(
        [&]
        {
            const auto dumps = sink.transactions();
            if (dumps.empty()) return false;
            transaction = E2e::parse(dumps.begin()->second);
            return transaction.message.find("over the relay") != std::string::npos;
        },
        60))
        << Program::output();
    ASSERT_EQ(transaction.recipients.size(), 1u);
    EXPECT_EQ(transaction.recipients[0].substr(0, 17), "<relayed@d1.test>");
    // the sink's own field comes first, then ours
    const std::string &received = transaction.message;
    const size_t ours = received.find("Received: from client.test ([127.0.0.1])");
    ASSERT_NE(ours, std::string::npos) << received.substr(0, 400);
    EXPECT_EQ(received.rfind("Received: ", 0), 0u);
    EXPECT_EQ(received.find("Received: ", 1), ours) << received.substr(0, 400);
    EXPECT_NE(received.find("by " + host + " (Kestrom) with ESMTPSA id "), std::string::npos)
        << received.substr(0, 400);
    EXPECT_NE(received.find("for <relayed@d1.test>;"), std::string::npos) << received.substr(0, 400);
    EXPECT_NE(received.find("over the relay"), std::string::npos);
}

TEST_F(Relay, TheServersAuthFaultsAsSessions)
{
    const std::string login = "AUTH PLAIN " + std::string("AGFsaWNlAHNlY3JldA=="); // \0alice\0secret
    const std::vector<Session> table = {
        {"relay without a login, but to our postmaster",
         {line("EHLO client.test", "250"), line("MAIL FROM:<s@src.test>", "250"),
          line("RCPT TO:<r@d1.test>", "554 5.7.1 Relay access denied"),
          line("RCPT TO:<postmaster>", "250 2.1.5 Recipient OK")}},
        {"a mechanism named by its prefix only",
         {line("EHLO client.test", "250"),
          line("AUTH LOGINX", "502 5.5.4 Sorry, I don't support this authentication mechanism"),
          line("AUTH PLAINLY", "502 5.5.4")},
         true},
        {"a second AUTH after a successful one",
         {line("EHLO client.test", "250"), line(login, "235 Welcome back"), line(login, "503 5.5.1"),
          line("AUTH LOGIN", "503 5.5.1")},
         true},
    };
    run(table);
}

/// A name server on 127.0.184.53 that holds every question until released, then answers each, held or later, with
/// NXDOMAIN: the program's reverse lookup of its own address ends when the case says, and fails.
class HeldNameServer
{
public:
    HeldNameServer()
    {
        _fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        inet_pton(AF_INET, "127.0.184.53", &address.sin_addr);
        listening = bind(_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        _thread = std::thread([this] { run(); });
    }
    ~HeldNameServer()
    {
        _done = true;
        _thread.join();
        ::close(_fd);
    }

    bool listening = false;
    void release() { _released = true; }
    /// Whether a question for `name` (lower case, without the last dot) came.
    bool asked(const std::string &name) const
    {
        std::lock_guard lock(_lock);
        return _names.count(name) != 0;
    }

private:
    struct Question
    {
        std::string packet;
        sockaddr_in from;
    };

    void run()
    {
        std::vector<Question> held;
        while (!_done)
        {
            pollfd wanted{_fd, POLLIN, 0};
            if (poll(&wanted, 1, 50) > 0)
            {
                char packet[1500];
                Question question{};
                socklen_t size = sizeof question.from;
                const ssize_t got =
                    recvfrom(_fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&question.from), &size);
                if (got > 12)
                {
                    question.packet.assign(packet, size_t(got));
                    note(question.packet);
                    held.push_back(question);
                }
            }
            if (!_released) continue;
            for (const Question &question : held)
                answer(question);
            held.clear();
        }
    }

    /// The name asked, from its labels.
    void note(const std::string &packet)
    {
        std::string name;
        for (size_t at = 12; at < packet.size() && packet[at] != 0;)
        {
            const size_t length = static_cast<unsigned char>(packet[at]);
            if (!name.empty()) name += '.';
            for (size_t i = at + 1; i <= at + length && i < packet.size(); ++i)
                name += static_cast<char>(std::tolower(static_cast<unsigned char>(packet[i])));
            at += length + 1;
        }
        std::lock_guard lock(_lock);
        _names.insert(name);
    }

    /// NXDOMAIN with the question alone.
    void answer(const Question &question)
    {
        size_t end = 12;
        while (end < question.packet.size() && question.packet[end] != 0)
            end += static_cast<unsigned char>(question.packet[end]) + 1;
        end = std::min(end + 5, question.packet.size());
        std::string reply = question.packet.substr(0, end);
        reply[2] = static_cast<char>(0x80 | (reply[2] & 0x79));
        reply[3] = static_cast<char>(0x83);
        for (size_t at = 6; at < 12; ++at)
            reply[at] = 0;
        (void)sendto(_fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr *>(&question.from),
                     sizeof question.from);
    }

    int _fd = -1;
    std::atomic<bool> _done{false};
    std::atomic<bool> _released{false};
    mutable std::mutex _lock;
    std::set<std::string> _names;
    std::thread _thread;
};

/// The host name of the first line of an EHLO reply, "250-" host.
std::string named(const std::string &reply)
{
    const size_t end = reply.find('\n');
    return reply.rfind("250-", 0) == 0 ? reply.substr(4, end == std::string::npos ? end : end - 4) : "";
}

TEST(ReceiveName, TheConfiguredNameStandsForASendingAddressWhoseReverseLookupFailsBeforeAndAfterItEnds)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    HeldNameServer names;
    ASSERT_TRUE(names.listening);
    // 127.0.0.1, where the program listens, is one of its sending addresses (the "loopback" switch)
    auto program =
        start({"--rabbitmq-inbox=inbox", "--dns-nameserver=127.0.184.53", "--dns-timeout=120", "--dns-attempts=1"});
    ASSERT_NE(program, nullptr) << Program::output();
    ASSERT_TRUE(E2e::waitFor([&] { return names.asked("1.0.0.127.in-addr.arpa"); }, 30));
    // delivery waits for the sending addresses' lookups: the outbox is taken only once they have all ended
    harness.drainRaw("outbox");
    harness.publish("outbox", {R"({"envelope":"s@d1.test","recipient":"r@d1.test","mime":"Subject: s\r\n\r\nb\r\n"})"});
    auto check = [&](const char *when)
    {
        SCOPED_TRACE(when);
        Client client;
        EXPECT_EQ(greeted(client.reply()), configuredHost);
        EXPECT_EQ(named(client.command("EHLO client.test")), configuredHost);
        EXPECT_EQ(client.command("QUIT").substr(0, 4), "221 ");
    };
    check("while the lookup runs");
    EXPECT_EQ(harness.count("outbox"), 1u) << "the lookups ended already";

    names.release();
    ASSERT_TRUE(E2e::waitFor([&] { return harness.count("outbox") == 0; }, 60)) << harness.queues();
    check("after the lookup failed");
    EXPECT_EQ(program->stop(), 0) << Program::output();
    // the record failed or waits for a retry: none of the other cases reads those queues
}

} // namespace
