/*
 * A stop while the broker goes away, as at a machine's shutdown: the program has delivered, then gets SIGTERM in
 * the same instant as its broker dies (signal first, and broker first). Whatever the broker does, the program ends
 * by itself within the bound, without the teardown watchdog and without reconnecting. And a stop that its peers
 * cannot hold up: SMTP clients that keep their sessions open, in the middle of a message or after a failure, a
 * receiver that never answers the end of a message, console streams whose browsers never answer the close; the
 * program still ends within the bound, with status 0 after SIGTERM and 1 after the loss of its broker, and every
 * message it answered with 250 is in its queue. And an end by a crash signal sent from outside. A binary of its own,
 * since it kills the broker under the program.
 */
#include "e2e/browser.h"
#include "e2e/harness.h"
#include "e2e/smtpclient.h"
#include "fixtures/crashes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace
{

using E2e::Browser;
using E2e::Harness;
using E2e::Program;
using E2e::SmtpClient;

/// What the test allows for the end after the signal: a link that retries every 10 s would take longer. The
/// README promises 15 s; the rest is room for a loaded machine.
constexpr double bound = 25;

/// The console's REST token of the case whose browsers never answer the close.
const char *const token = "e2e stop token";

std::string record(int id)
{
    const std::string &domain = E2e::domains[size_t(id) % E2e::domains.size()];
    std::string recipient = "stop" + std::to_string(id) + "@" + domain;
    std::string mime = "From: s@" + domain + "\r\nTo: " + recipient + "\r\nSubject: stop\r\n\r\nbody\r\n";
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + R"(","mime":")" + E2e::escaped(mime) +
           R"("})";
}

size_t delivered()
{
    size_t count = 0;
    for (size_t index = 0; index < E2e::domains.size(); ++index)
        count += Harness::instance().sink(index).transactions().size();
    return count;
}

/// Stops the broker as a machine's shutdown does: SIGTERM, on which it closes every client connection itself.
void stopBroker()
{
    pid_t pid = std::stoi(Fixtures::readFile(Harness::instance().broker().dir + "/beam.pid"));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
}

size_t occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class Shutdown : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(Harness::instance().error, "");
        Program::settings({E2e::tokenRow("stop", token)});
    }
};

class BrokerStops : public Shutdown, public testing::WithParamInterface<bool>
{
};

TEST_P(BrokerStops, EndsWithinItsBoundWhenTheBrokerStopsAtTheSignal)
{
    const bool signalFirst = GetParam();
    Harness &harness = Harness::instance();
    for (size_t index = 0; index < E2e::domains.size(); ++index)
        harness.sink(index).clear();
    Program program;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();

    std::vector<std::string> records;
    for (int id = 0; id < 8; ++id)
        records.push_back(record(id));
    harness.publish("outbox", records);
    ASSERT_TRUE(E2e::waitFor([] { return delivered() >= 8; }, 60)) << delivered() << "\n" << Program::output();
    // the success records are out too, so that the publishers have worked
    ASSERT_TRUE(E2e::waitFor([&] { return harness.count("success") >= 8; }, 30)) << Program::output();
    harness.drain("success");

    if (signalFirst)
    {
        ASSERT_EQ(kill(program.child().pid(), SIGTERM), 0);
        stopBroker();
    }
    else
    {
        stopBroker();
        ASSERT_EQ(kill(program.child().pid(), SIGTERM), 0);
    }
    const bool ended = program.child().wait(bound);
    const std::string output = Program::output();
    // what is left of the node (epmd, its watcher) goes before it comes back on its data
    harness.broker().kill();
    ASSERT_TRUE(harness.broker().restart()) << harness.broker().error;
    ASSERT_TRUE(ended) << "still running " << bound << " s after the signal\n" << output;
    // a death by signal would be the watchdog's abort, a crash or a sanitizer's report
    EXPECT_GE(program.child().status(), 0) << output;
    EXPECT_EQ(occurrences(output, "Failed to shut down"), 0u) << output;
}

/// Deterministic: the cluster link's broker stops answering (SIGSTOP) as the signal comes, so the link's close never
/// completes and ends in a lost connection; the link must end the leave, not reconnect.
TEST_F(Shutdown, EndsWithinItsBoundWhenTheClusterBrokerHangsAtTheSignal)
{
    Fixtures::RabbitMQ cluster;
    ASSERT_EQ(cluster.error, "");
    const char *const established = "[Cluster] Connection re-established";
    const size_t before = occurrences(Program::output(), established);
    Program program;
    program.start({"--cluster-address=" + cluster.url(false)});
    ASSERT_TRUE(program.ready()) << Program::output();
    ASSERT_TRUE(E2e::waitFor([&] { return occurrences(Program::output(), established) > before; }, 30))
        << Program::output();

    pid_t beam = std::stoi(Fixtures::readFile(cluster.dir + "/beam.pid"));
    ASSERT_EQ(kill(beam, SIGSTOP), 0);
    ASSERT_EQ(kill(program.child().pid(), SIGTERM), 0);
    const bool ended = program.child().wait(bound);
    kill(beam, SIGCONT);
    ASSERT_TRUE(ended) << "still running " << bound << " s after the signal\n" << Program::output();
    EXPECT_GE(program.child().status(), 0) << Program::output();
}

/// What the program's SMTP sessions are told at a stop.
const std::string shuttingDown = "421 4.3.2 Service shutting down";

/// The options of a program that takes mail on 127.0.0.1:2525 into the queue "inbox".
std::vector<std::string> receiving()
{
    return {"--smtp-range=127.0.0.1/32", "--smtp-hostname=mx.stop.test", "--rabbitmq-inbox=inbox"};
}

/// The program started with `options`, once it takes SMTP connections.
bool started(Program &program, const std::vector<std::string> &options)
{
    program.start(options);
    return program.ready() && E2e::waitFor([] { return SmtpClient().connected(); }, 30);
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// SIGTERM, and the end within the bound with status 0.
void terminated(Program &program)
{
    const auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(kill(program.child().pid(), SIGTERM), 0);
    const bool ended = program.child().wait(bound);
    std::printf("%s %.1f s after the signal\n", ended ? "ended" : "still running", since(signalled));
    ASSERT_TRUE(ended) << Program::output();
    EXPECT_EQ(program.child().status(), 0) << Program::output();
}

/// A message whose Subject carries `subject`, with its end marker.
std::string message(const std::string &subject)
{
    return "From: s@src.test\r\nTo: r@d1.test\r\nSubject: " + subject + "\r\n\r\nbody\r\n.\r\n";
}

/// A session greeted and through EHLO, MAIL FROM and RCPT TO; false when a reply was not the expected one.
bool transaction(SmtpClient &client)
{
    return client.reply().rfind("220 ", 0) == 0 && client.command("EHLO client.test").rfind("250", 0) == 0 &&
           client.command("MAIL FROM:<s@src.test>").rfind("250 ", 0) == 0 &&
           client.command("RCPT TO:<r@d1.test>").rfind("250 ", 0) == 0;
}

/// The identifier of a queued reply, "" for any other.
std::string identifier(const std::string &reply)
{
    const size_t last = reply.rfind("\n250 2.0.0 ");
    if (reply.rfind("250-", 0) != 0 || last == std::string::npos) return "";
    const size_t start = last + 11;
    return reply.substr(start, reply.find(' ', start) - start);
}

/// The "message-id" of every record the queue holds, taken.
std::set<std::string> identifiers(const std::string &queue)
{
    std::set<std::string> result;
    for (const std::string &body : Harness::instance().drainRaw(queue))
    {
        const Norvander::JSON::Value record = Norvander::JSON::parse(body.c_str());
        if (const char *id = record["message-id"].c_str()) result.insert(id);
    }
    return result;
}

TEST_F(Shutdown, ASigtermAnswersEverySessionAndTheMessageInProgressFirst)
{
    Harness &harness = Harness::instance();
    Program program;
    ASSERT_TRUE(started(program, receiving())) << Program::output();
    harness.drainRaw("inbox");

    // sessions as sending servers leave them: greeted only, after EHLO, inside a transaction
    SmtpClient greeted, helloed, inside;
    ASSERT_EQ(greeted.reply().substr(0, 4), "220 ");
    ASSERT_EQ(helloed.reply().substr(0, 4), "220 ");
    ASSERT_EQ(helloed.command("EHLO client.test").substr(0, 3), "250");
    ASSERT_TRUE(transaction(inside));
    // one in the middle of its message, which it ends after the signal, and one that never ends it
    SmtpClient writing, stalled;
    for (SmtpClient *client : {&writing, &stalled})
    {
        ASSERT_TRUE(transaction(*client));
        ASSERT_EQ(client->command("DATA").substr(0, 4), "354 ");
        client->send("From: s@src.test\r\nTo: r@d1.test\r\n");
    }

    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(program.child().pid(), SIGTERM), 0);
    for (SmtpClient *client : {&greeted, &helloed, &inside})
    {
        EXPECT_EQ(client->reply(bound), shuttingDown);
        EXPECT_TRUE(client->closed(5));
    }
    const double idle = since(signalled);
    writing.send("Subject: in progress\r\n\r\nbody\r\n.\r\nNOOP\r\n");
    const std::string queued = writing.reply(bound);
    EXPECT_NE(identifier(queued), "") << queued;
    // the command after the message is not taken any more
    EXPECT_EQ(writing.reply(bound), shuttingDown);
    EXPECT_TRUE(writing.closed(5));
    EXPECT_EQ(stalled.reply(bound), shuttingDown);
    EXPECT_TRUE(stalled.closed(5));
    const double stalledAt = since(signalled);

    ASSERT_TRUE(program.child().wait(bound)) << "still running " << bound << " s after the signal\n"
                                             << Program::output();
    const double ended = since(signalled);
    EXPECT_EQ(program.child().status(), 0) << Program::output();
    EXPECT_EQ(occurrences(Program::output(), "Failed to shut down"), 0u) << Program::output();
    std::printf("idle sessions answered %.1f s, the stalled one %.1f s, the end %.1f s after the signal\n", idle,
                stalledAt, ended);
    // a 250 means the record is queued
    EXPECT_TRUE(E2e::waitFor([&] { return harness.count("inbox") >= 1; }, 30)) << harness.queues();
    EXPECT_EQ(identifiers("inbox"), std::set<std::string>{identifier(queued)});
}

/// Senders as caching MTAs are: each keeps its session and sends the next message on it after a 4xx; only a 421 or
/// a closed connection makes it connect again.
class Senders
{
public:
    explicit Senders(size_t count)
    {
        for (size_t number = 0; number < count; ++number)
            _threads.emplace_back([this, number] { run(number); });
    }
    ~Senders() { stop(); }

    void stop()
    {
        _done = true;
        for (std::thread &thread : _threads)
            if (thread.joinable()) thread.join();
    }

    /// The identifiers of the messages answered with 250.
    std::vector<std::string> accepted() const
    {
        std::lock_guard lock(_lock);
        return _accepted;
    }
    /// From now on the replies count as ones after the broker's loss.
    void lost() { _lost = std::chrono::steady_clock::now(); }

    // after lost()
    size_t failures() const { return _failures; }
    size_t closes() const { return _closes; }
    size_t refusals() const { return _refusals; }
    /// Seconds from lost() to the last 4xx answer to a message.
    double lastFailure() const
    {
        std::lock_guard lock(_lock);
        return _last;
    }

private:
    bool after() const { return _lost.load() != std::chrono::steady_clock::time_point(); }

    void run(size_t number)
    {
        std::unique_ptr<SmtpClient> client;
        for (size_t sent = 0; !_done; ++sent)
        {
            if (client == nullptr)
            {
                client = std::make_unique<SmtpClient>();
                if (!client->connected() || client->reply(5).rfind("220 ", 0) != 0 ||
                    client->command("EHLO client.test").rfind("250", 0) != 0)
                {
                    if (after()) ++_refusals;
                    client.reset();
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    continue;
                }
            }
            std::string reply = client->command("MAIL FROM:<s@src.test>");
            if (reply.rfind("250 ", 0) == 0) reply = client->command("RCPT TO:<r@d1.test>");
            if (reply.rfind("250 ", 0) == 0) reply = client->command("DATA");
            if (reply.rfind("354 ", 0) == 0)
            {
                client->send(message("sender " + std::to_string(number) + " message " + std::to_string(sent)));
                reply = client->reply();
                std::lock_guard lock(_lock);
                if (const std::string id = identifier(reply); !id.empty())
                    _accepted.push_back(id);
                else if (reply.rfind("4", 0) == 0 && reply.rfind("421 ", 0) != 0 && after())
                {
                    ++_failures;
                    _last = std::chrono::duration<double>(std::chrono::steady_clock::now() - _lost.load()).count();
                }
            }
            if (reply.empty() || reply.rfind("421 ", 0) == 0)
            {
                if (after()) ++_closes;
                client.reset();
            }
        }
    }

    std::vector<std::thread> _threads;
    std::atomic<bool> _done{false};
    std::atomic<std::chrono::steady_clock::time_point> _lost{};
    mutable std::mutex _lock;
    std::vector<std::string> _accepted;
    double _last = 0;
    std::atomic<size_t> _failures{0};
    std::atomic<size_t> _closes{0};
    std::atomic<size_t> _refusals{0};
};

TEST_F(Shutdown, ABrokerLostUnderSendersThatStayEndsWithStatusOneAndKeepsEveryAcceptedMessage)
{
    Harness &harness = Harness::instance();
    Program program;
    ASSERT_TRUE(started(program, receiving())) << Program::output();
    harness.drainRaw("inbox");

    Senders senders(20);
    ASSERT_TRUE(E2e::waitFor([&] { return senders.accepted().size() >= 100; }, 60)) << Program::output();
    const auto killed = std::chrono::steady_clock::now();
    senders.lost();
    ASSERT_EQ(harness.broker().kill(), 0);
    const bool ended = program.child().wait(bound);
    const double end = since(killed);
    senders.stop();
    ASSERT_TRUE(harness.broker().restart()) << harness.broker().error;
    ASSERT_TRUE(ended) << "still running " << bound << " s after the broker's loss\n" << Program::output();
    EXPECT_EQ(program.child().status(), 1) << Program::output();
    EXPECT_EQ(occurrences(Program::output(), "Failed to shut down"), 0u) << Program::output();
    std::printf("ended %.1f s after the broker's loss; after it %zu messages answered 4xx (the last %.1f s after), "
                "%zu sessions ended by the server, %zu connections refused\n",
                end, senders.failures(), senders.lastFailure(), senders.closes(), senders.refusals());

    // every 250 is in the queue, and the next start takes mail again
    const std::vector<std::string> accepted = senders.accepted();
    const std::set<std::string> queued = identifiers("inbox");
    size_t missing = 0;
    for (const std::string &id : accepted)
        missing += queued.count(id) == 0 ? 1 : 0;
    EXPECT_EQ(missing, 0u) << "of " << accepted.size() << " answered 250";
    Program again;
    ASSERT_TRUE(started(again, receiving())) << Program::output();
    SmtpClient client;
    ASSERT_TRUE(transaction(client));
    ASSERT_EQ(client.command("DATA").substr(0, 4), "354 ");
    client.send(message("after the restart"));
    const std::string id = identifier(client.reply());
    EXPECT_NE(id, "");
    EXPECT_TRUE(E2e::waitFor([&] { return harness.count("inbox") >= 1; }, 30)) << harness.queues();
    EXPECT_EQ(identifiers("inbox"), std::set<std::string>{id});
    EXPECT_EQ(again.stop(), 0) << Program::output();
}

TEST_F(Shutdown, ConsoleStreamsWhoseBrowsersNeverAnswerTheCloseDoNotHoldTheStop)
{
    Program program;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();
    std::vector<std::unique_ptr<Browser>> browsers;
    for (const char *target : {"/events", "/monitor?in=1", "/log?domain=d1.test"})
        browsers.push_back(
            Browser::raw(std::string("mute") + std::to_string(browsers.size()), target, token, "raw", 0, false));
    for (const auto &browser : browsers)
        ASSERT_TRUE(E2e::waitFor([&] { return browser->has("open"); }, 30)) << browser->dump();

    terminated(program);
    // each was asked to close, and never answered
    for (const auto &browser : browsers)
        EXPECT_NE(browser->dump().find("\nclose "), std::string::npos) << browser->dump();
}

/// In place of d1.test's sink: a receiver that takes a message and never answers its end.
class Stalling
{
public:
    Stalling()
    {
        Harness::instance().sink(0).stop();
        _listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(25);
        inet_pton(AF_INET, Harness::instance().sink(0).address().c_str(), &address.sin_addr);
        listening =
            bind(_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && listen(_listener, 16) == 0;
        _thread = std::thread([this] { run(); });
    }
    ~Stalling()
    {
        _done = true;
        _thread.join();
        ::close(_listener);
        Harness::instance().sink(0).start();
    }

    bool listening = false;
    /// A message's end has come on some connection.
    std::atomic<bool> ended{false};

private:
    void run()
    {
        std::vector<int> connections;
        std::map<int, std::string> input;
        while (!_done)
        {
            std::vector<pollfd> wanted{{_listener, POLLIN, 0}};
            for (int fd : connections)
                wanted.push_back({fd, POLLIN, 0});
            if (poll(wanted.data(), wanted.size(), 100) <= 0) continue;
            if ((wanted[0].revents & POLLIN) != 0)
                if (int fd = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC); fd >= 0)
                {
                    connections.push_back(fd);
                    say(fd, "220 mx1.test ESMTP\r\n");
                }
            for (size_t i = 1; i < wanted.size(); ++i)
            {
                if ((wanted[i].revents & (POLLIN | POLLHUP)) == 0) continue;
                const int fd = wanted[i].fd;
                char chunk[4096];
                const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
                if (got <= 0) continue;
                std::string &text = input[fd];
                text.append(chunk, size_t(got));
                answer(fd, text);
            }
        }
        for (int fd : connections)
            ::close(fd);
    }

    void answer(int fd, std::string &text)
    {
        for (size_t end; (end = text.find("\r\n")) != std::string::npos;)
        {
            const std::string line = text.substr(0, end);
            text.erase(0, end + 2);
            if (_data.count(fd) != 0)
            {
                // the message's end: nothing is ever said to it
                if (line == ".") ended = true;
                continue;
            }
            if (line.rfind("EHLO", 0) == 0)
                say(fd, "250 mx1.test\r\n");
            else if (line == "DATA")
            {
                _data.insert(fd);
                say(fd, "354 go ahead\r\n");
            }
            else
                say(fd, "250 ok\r\n");
        }
    }

    static void say(int fd, const std::string &text) { (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

    int _listener = -1;
    std::set<int> _data;
    std::atomic<bool> _done{false};
    std::thread _thread;
};

TEST_F(Shutdown, AReceiverThatNeverAnswersTheMessageDoesNotHoldTheStopAndTheMessageStaysQueued)
{
    Harness &harness = Harness::instance();
    Stalling receiver;
    ASSERT_TRUE(receiver.listening);
    Program program;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();
    // its next attempt an hour away, so that no later case meets it
    const std::string mime = "From: s@d1.test\r\nTo: stalled@d1.test\r\nSubject: stalled\r\n\r\nbody\r\n";
    harness.publish("outbox", {R"({"envelope":"s@d1.test","recipient":"stalled@d1.test","mime":")" +
                               E2e::escaped(mime) + R"(","retries":[3600]})"});
    ASSERT_TRUE(E2e::waitFor([&] { return receiver.ended.load(); }, 60)) << Program::output();

    terminated(program);
    // not acknowledged as delivered: the record waits for its next attempt
    size_t waiting = 0;
    for (const auto &[name, messages] : E2e::held())
        if (name.rfind("outbox", 0) == 0) waiting += messages;
    EXPECT_EQ(waiting, 1u) << harness.queues();
}

/// A crash signal from outside is a crash too: the report is logged once, and the process ends by that signal, not
/// by a status of its own. (That the thread taking it never runs on is shown by the crash reporter's own test.)
TEST_F(Shutdown, ASegvSentFromOutsideEndsTheProgramByThatSignalAfterItsReport)
{
    KESTROM_CRASHES_ON_PURPOSE();
    Program program;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();
    const std::string report = "Kestrom was killed by signal 11 in '";
    const size_t before = occurrences(Program::output(), report);

    ASSERT_EQ(kill(program.child().pid(), SIGSEGV), 0);
    ASSERT_TRUE(program.child().wait(bound)) << Program::output();
    const std::string output = Program::output();
    EXPECT_EQ(program.child().status(), -SIGSEGV) << output;
    EXPECT_EQ(occurrences(output, report), before + 1) << output;
}

/// A session as a caching MTA leaves it after `messages` messages (each followed by RSET), in the clear or after
/// STARTTLS; false when a reply was not the expected one.
bool waiting(SmtpClient &client, bool tls, int messages)
{
    if (client.reply().rfind("220 ", 0) != 0 || client.command("EHLO client.test").rfind("250", 0) != 0) return false;
    if (tls && (client.command("STARTTLS").rfind("220 ", 0) != 0 || !client.handshake() ||
                client.command("EHLO client.test").rfind("250", 0) != 0))
        return false;
    for (int sent = 0; sent < messages; ++sent)
    {
        if (client.command("MAIL FROM:<s@src.test>").rfind("250 ", 0) != 0 ||
            client.command("RCPT TO:<r@d1.test>").rfind("250 ", 0) != 0 || client.command("DATA").rfind("354 ", 0) != 0)
            return false;
        client.send(message("kept " + std::to_string(sent)));
        if (identifier(client.reply()).empty() || client.command("RSET").rfind("250 ", 0) != 0) return false;
    }
    return true;
}

TEST_F(Shutdown, ABrokerLostTellsEverySessionWaitingForItsNextCommandReusedOrNot)
{
    Harness &harness = Harness::instance();
    Program program;
    std::vector<std::string> options = receiving();
    const std::vector<std::string> tls = E2e::logins("mx.stop.test");
    // the certificate and its key, without the login engine, which would refuse to relay
    options.insert(options.end(), tls.begin() + 1, tls.end());
    ASSERT_TRUE(started(program, options)) << Program::output();
    // idle and reused (through messages), in the clear and over TLS; half ask with RSET after the end, as a caching
    // MTA that takes a session up again does, half read at once
    struct Kept
    {
        std::string name;
        std::unique_ptr<SmtpClient> client;
        bool asks;
    };
    std::vector<Kept> sessions;
    for (int tlsOn = 0; tlsOn < 2; ++tlsOn)
        for (int messages : {0, 1, 3})
            for (int asks = 0; asks < 2; ++asks)
            {
                Kept kept{std::string(tlsOn ? "tls" : "plain") + ", " + std::to_string(messages) + " messages" +
                              (asks ? ", RSET after the end" : ""),
                          std::make_unique<SmtpClient>(), asks != 0};
                ASSERT_TRUE(waiting(*kept.client, tlsOn != 0, messages)) << kept.name;
                sessions.push_back(std::move(kept));
            }
    harness.drainRaw("inbox");

    ASSERT_EQ(harness.broker().kill(), 0);
    const bool ended = program.child().wait(bound);
    ASSERT_TRUE(harness.broker().restart()) << harness.broker().error;
    ASSERT_TRUE(ended) << "still running " << bound << " s after the broker's loss\n" << Program::output();
    EXPECT_EQ(program.child().status(), 1) << Program::output();
    for (Kept &kept : sessions)
    {
        SCOPED_TRACE(kept.name);
        EXPECT_EQ(kept.asks ? kept.client->command("RSET", 5) : kept.client->reply(5), shuttingDown);
        EXPECT_TRUE(kept.client->closed(5));
    }
}

/// Sessions busy with a message whose records the broker never confirms when the broker is lost: each answers its
/// message first, then says the end instead of taking its next command, whether that came pipelined with the message
/// or after its reply, as a caching MTA's RSET does. None reads the end of the stream instead.
TEST_F(Shutdown, ABrokerLostTellsEverySessionBusyWithAMessageAfterItsReply)
{
    Harness &harness = Harness::instance();
    Program program;
    ASSERT_TRUE(started(program, receiving())) << Program::output();
    struct Busy
    {
        std::string name;
        std::unique_ptr<SmtpClient> client;
        bool pipelined;
    };
    std::vector<Busy> sessions;
    for (int number = 0; number < 12; ++number)
    {
        Busy busy{"session " + std::to_string(number) + (number % 2 != 0 ? ", RSET pipelined" : ", RSET after"),
                  std::make_unique<SmtpClient>(), number % 2 != 0};
        // a reused one too: a message stored before
        ASSERT_TRUE(waiting(*busy.client, false, number % 3 == 0 ? 1 : 0)) << busy.name;
        ASSERT_TRUE(busy.client->command("MAIL FROM:<s@src.test>").rfind("250 ", 0) == 0) << busy.name;
        ASSERT_TRUE(busy.client->command("RCPT TO:<r@d1.test>").rfind("250 ", 0) == 0) << busy.name;
        ASSERT_TRUE(busy.client->command("DATA").rfind("354 ", 0) == 0) << busy.name;
        sessions.push_back(std::move(busy));
    }
    harness.drainRaw("inbox");
    // the broker takes the records but never confirms them: every session waits for its publishes until the
    // broker's loss (its missed heartbeats, or the kill) fails them
    const pid_t beam = std::stoi(Fixtures::readFile(harness.broker().dir + "/beam.pid"));
    ASSERT_EQ(kill(beam, SIGSTOP), 0);
    for (Busy &busy : sessions)
        busy.client->send(message(busy.name) + (busy.pipelined ? "RSET\r\n" : ""));
    ASSERT_EQ(harness.broker().kill(), 0);
    const bool ended = program.child().wait(bound);
    ASSERT_TRUE(harness.broker().restart()) << harness.broker().error;
    ASSERT_TRUE(ended) << "still running " << bound << " s after the broker's loss\n" << Program::output();
    EXPECT_EQ(program.child().status(), 1) << Program::output();
    for (Busy &busy : sessions)
    {
        SCOPED_TRACE(busy.name);
        EXPECT_EQ(busy.client->reply(5), "452 4.3.1 Failed to store message");
        EXPECT_EQ(busy.pipelined ? busy.client->reply(5) : busy.client->command("RSET", 5), shuttingDown);
        EXPECT_TRUE(busy.client->closed(5));
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, BrokerStops, testing::Bool(),
                         [](const auto &info) { return info.param ? "SignalFirst" : "BrokerFirst"; });

} // namespace
