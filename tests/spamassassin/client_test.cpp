// The spamd client against a scripted SPAMC server: what it sends, how it reads every kind of answer, and how it
// ends requests that cannot connect or get no answer.
#include "dns/ipaddress.h"
#include "network/loop.h"
#include "spamassassin/client.h"
#include "spamassassin/recorder.h"
#include "spamassassin/request.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Norvander;

namespace
{

/**
 * A SPAMC server on a free port of 127.0.0.1, one connection at a time on its
 * own thread: reads the request up to the client's half-close, then sends the
 * scripted answer and closes. Stalling, it answers nothing and holds the
 * connection; slow, it reads in small pieces through a small receive window.
 */
class ScriptedSpamd
{
public:
    explicit ScriptedSpamd(bool slow = false) : _slow(slow)
    {
        signal(SIGPIPE, SIG_IGN);
        _listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (slow)
        {
            int size = 4096;
            setsockopt(_listener, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(_listener, 16) != 0 ||
            getsockname(_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error(std::string("scripted spamd: ") + strerror(errno));
        _port = ntohs(address.sin_port);
        if (pipe(_stop) != 0) throw std::runtime_error("pipe failed");
        _thread = std::thread([this] { serve(); });
    }

    ~ScriptedSpamd()
    {
        if (write(_stop[1], "x", 1) != 1) perror("scripted spamd");
        _thread.join();
        for (int fd : {_listener, _stop[0], _stop[1]})
            if (fd >= 0) close(fd);
    }

    uint16_t port() const { return _port; }

    /// The answer for the following requests; stall: none, the connection stays open.
    void answer(const std::string &text, bool stall = false)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _answer = text;
        _stall = stall;
    }

    /// The requests that brought at least one byte, as received up to the half-close.
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _requests;
    }

    /// Stops listening: later connects are refused.
    void refuse()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        shutdown(_listener, SHUT_RDWR);
    }

private:
    /// Waits for the descriptor or the stop pipe; false on stop.
    bool ready(int fd)
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {_stop[0], POLLIN, 0}};
        while (poll(fds, 2, -1) < 0 && errno == EINTR)
            ;
        return (fds[1].revents & POLLIN) == 0;
    }

    void serve()
    {
        std::vector<int> held;
        while (ready(_listener))
        {
            int connection = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) break;
            std::string request;
            char chunk[65536];
            size_t piece = _slow ? 1000 : sizeof chunk;
            ssize_t got = 0;
            while (ready(connection) && (got = read(connection, chunk, piece)) > 0)
                request.append(chunk, static_cast<size_t>(got));
            std::string answer;
            bool stall;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                if (!request.empty()) _requests.push_back(request);
                answer = _answer;
                stall = _stall;
            }
            if (got != 0) break; // stopped while reading
            if (stall && !request.empty())
            {
                held.push_back(connection);
                continue;
            }
            if (!answer.empty() && send(connection, answer.data(), answer.size(), MSG_NOSIGNAL) < 0)
                perror("scripted spamd");
            close(connection);
        }
        for (int fd : held)
            close(fd);
    }

    bool _slow;
    int _listener = -1;
    int _stop[2] = {-1, -1};
    uint16_t _port = 0;
    std::thread _thread;
    std::mutex _mutex;
    std::string _answer = "SPAMD/1.1 0 EX_OK\r\nSpam: False ; 0.0 / 5.0\r\n\r\n";
    bool _stall = false;
    std::vector<std::string> _requests;
};

const Dns::IpAddress loopback("127.0.0.1");
const std::string message = "Subject: hello\r\nFrom: a@example.org\r\n\r\nhello\r\n";

enum class Kind
{
    Check,
    Report,
    Ham,
    Spam,
    Remove
};

void start(SpamAssassin::Client &client, Kind kind, const std::string &text, Recorder *recorder)
{
    switch (kind)
    {
    case Kind::Check:
        return client.check(text.data(), text.size(), recorder);
    case Kind::Report:
        return client.report(text.data(), text.size(), recorder);
    case Kind::Ham:
        return client.ham(text.data(), text.size(), recorder);
    case Kind::Spam:
        return client.spam(text.data(), text.size(), recorder);
    case Kind::Remove:
        return client.remove(text.data(), text.size(), recorder);
    }
}

const char *const separator = "---- ---------------------- --------------------------------------------------\n";
const char *const ok = "SPAMD/1.1 0 EX_OK\r\n";

TEST(SpamdClientTest, AnswersOfEveryKind)
{
    struct Case
    {
        const char *what;
        Kind kind;
        std::string answer;
        const char *expected;
    } cases[] = {
        {"a score equal to the threshold is spam, whatever the word says", Kind::Check,
         std::string(ok) + "Spam: False ; 5.0 / 5.0\r\n\r\n", "checked 1 5 5"},
        {"a score below the threshold is no spam", Kind::Check, std::string(ok) + "Spam: True ; 4.9 / 5.0\r\n\r\n",
         "checked 0 4.9 5"},
        {"a score that is no number is no spam", Kind::Check, std::string(ok) + "Spam: True ; nan / 5.0\r\n\r\n",
         "checked 0 nan 5"},
        {"another header before Spam", Kind::Check,
         std::string(ok) + "Content-length: 0\r\nSpam: True ; 9.0 / 5.0\r\n\r\n",
         "error: Malformed response received from spamd"},
        {"another status", Kind::Check, "SPAMD/1.1 76 EX_PROTOCOL\r\nSpam: True ; 9.0 / 5.0\r\n\r\n",
         "error: Malformed response received from spamd"},
        {"an empty answer", Kind::Check, "", "error: Malformed response received from spamd"},
        {"a report without the rule table", Kind::Report,
         std::string(ok) + "Spam: True ; 7.5 / 5.0\r\n\r\nContent analysis details:\n", "reported 1 7.5 5 {}"},
        {"a report's rules: a long name cut to 22, a repeated name keeps the first, an indented line ends them",
         Kind::Report,
         std::string(ok) + "Spam: True ; 7.5 / 5.0\r\n\r\n pts rule name              description\n" + separator +
             " 1.5 ABCDEFGHIJKLMNOPQRSTUVW  a 23-character name\n 2.0 DUP                    first\n"
             " 3.0 DUP                    second\n-0.5 NEGATIVE               below zero\n"
             "                            [continued description]\n 4.0 AFTER                  never read\n",
         "reported 1 7.5 5 {ABCDEFGHIJKLMNOPQRSTUV=1.5,DUP=2,NEGATIVE=-0.5}"},
        {"a report without the Spam header", Kind::Report, std::string(ok) + "\r\n",
         "error: Malformed response received from spamd"},
        {"ham learnt", Kind::Ham, std::string(ok) + "DidSet: local\r\n\r\n", "hammed"},
        {"spam learnt", Kind::Spam, std::string(ok) + "\r\n", "spammed"},
        {"forgotten", Kind::Remove, std::string(ok) + "DidRemove: local\r\n\r\n", "removed"},
        {"learning refused: the status counts, not the version alone", Kind::Ham, "SPAMD/1.1 69 EX_UNAVAILABLE\r\n\r\n",
         "error: Malformed response received from spamd"},
        {"no status line", Kind::Remove, "HTTP/1.1 400 Bad Request\r\n\r\n",
         "error: Malformed response received from spamd"},
        {"an empty learning answer", Kind::Spam, "", "error: Malformed response received from spamd"},
    };
    ScriptedSpamd server;
    Testing::Loop loop;
    SpamAssassin::Client client(&loop, loopback, server.port());
    for (const Case &c : cases)
    {
        server.answer(c.answer);
        Recorder recorder;
        start(client, c.kind, message, &recorder);
        EXPECT_EQ(recorder.wait(loop), c.expected) << c.what;
    }
}

TEST(SpamdClientTest, SendsHeaderMessageAndHalfClose)
{
    struct Case
    {
        Kind kind;
        const char *header;
    } cases[] = {
        {Kind::Check, "CHECK SPAMC/1.2\r\n\r\n"},
        {Kind::Report, "REPORT SPAMC/1.2\r\n\r\n"},
        {Kind::Ham, "TELL SPAMC/1.2\r\nMessage-class: ham\r\nSet: local, remote\r\n\r\n"},
        {Kind::Spam, "TELL SPAMC/1.2\r\nMessage-class: spam\r\nSet: local, remote\r\n\r\n"},
        {Kind::Remove, "TELL SPAMC/1.2\r\nRemove: local, remote\r\n\r\n"},
    };
    ScriptedSpamd server;
    // an answer every kind accepts; the server sends it only after it read the half-close
    server.answer(std::string(ok) + "Spam: False ; 1.0 / 5.0\r\n\r\n");
    Testing::Loop loop;
    SpamAssassin::Client client(&loop, loopback, server.port());
    for (const std::string &text : {message, std::string()})
        for (const Case &c : cases)
        {
            Recorder recorder;
            start(client, c.kind, text, &recorder);
            EXPECT_EQ(recorder.wait(loop).rfind("error", 0), std::string::npos) << c.header;
            ASSERT_FALSE(server.requests().empty());
            EXPECT_EQ(server.requests().back(), c.header + text) << "message of " << text.size() << " bytes";
        }
}

TEST(SpamdClientTest, SlowReaderGetsEveryByteInOrder)
{
    ScriptedSpamd server(true);
    Testing::Loop loop;
    SpamAssassin::Client client(&loop, loopback, server.port());
    // far more than the socket buffers hold, so the writes must wait and resume many times
    std::string big = "Subject: big\r\n\r\n";
    for (size_t line = 0; big.size() < 16 * 1024 * 1024; ++line)
        big += "line " + std::to_string(line) + " of a message that the server reads slowly\r\n";
    Recorder recorder;
    client.check(big.data(), big.size(), &recorder);
    EXPECT_EQ(recorder.wait(loop, 1, 60), "checked 0 0 5");
    std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string &received = requests.back();
    EXPECT_EQ(received.size(), 19 + big.size());
    EXPECT_TRUE(received == "CHECK SPAMC/1.2\r\n\r\n" + big);
}

TEST(SpamdClientTest, ManyRequestsAtOnce)
{
    ScriptedSpamd server;
    server.answer(std::string(ok) + "Spam: True ; 6.0 / 5.0\r\n\r\n");
    Testing::Loop loop;
    SpamAssassin::Client client(&loop, loopback, server.port());
    Recorder recorder;
    for (int k = 0; k < 5; ++k)
        client.check(message.data(), message.size(), &recorder);
    EXPECT_EQ(recorder.wait(loop, 5), "checked 1 6 5");
    for (const std::string &call : recorder.calls)
        EXPECT_EQ(call, "checked 1 6 5");
    EXPECT_EQ(server.requests().size(), 5u);
}

TEST(SpamdClientTest, ConnectFailuresComeFromTheLoop)
{
    ScriptedSpamd server;
    Testing::Loop loop;
    SpamAssassin::Client client(&loop, loopback, server.port());
    server.refuse();
    {
        // refused by the peer: the socket's failure
        Recorder recorder;
        client.check(message.data(), message.size(), &recorder);
        EXPECT_TRUE(recorder.calls.empty()) << "called inside check()";
        EXPECT_EQ(recorder.wait(loop), "error: Unable to connect to spamassassin");
    }
    {
        // no descriptor left: the connect cannot even start, and still nothing is reported inside the call
        // The sanitizer's first check of a dynamic type needs a descriptor of its own, so every type of that path
        // is met once before the squeeze: an error request on its own reports on the next turn.
        try
        {
            throw std::runtime_error("warm-up");
        }
        catch (const std::runtime_error &failure)
        {
            Recorder recorder;
            new SpamAssassin::ErrorRequest(&client, failure.what(), &recorder);
            EXPECT_TRUE(recorder.calls.empty());
            EXPECT_EQ(recorder.wait(loop), "error: warm-up");
        }
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
        int lowest = dup(0);
        ASSERT_GE(lowest, 0);
        close(lowest);
        rlimit tight = before;
        tight.rlim_cur = static_cast<rlim_t>(lowest);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
        Recorder recorder;
        client.check(message.data(), message.size(), &recorder);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
        EXPECT_TRUE(recorder.calls.empty()) << "called inside check()";
        EXPECT_EQ(recorder.wait(loop), "error: Unable to connect to spamassassin");
    }
}

TEST(SpamdClientTest, ConnectTimeOutIsAConnectFailure)
{
    // A listener that never accepts and whose queue is full drops every further SYN, so a connect can only run
    // into its 10-second time-out. The client's own probe is what fills the queue.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    Testing::Loop loop;
    SpamAssassin::Client client(&loop, loopback, ntohs(address.sin_port));
    int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    connect(filler, reinterpret_cast<sockaddr *>(&address), length);
    Recorder recorder;
    client.check(message.data(), message.size(), &recorder);
    EXPECT_EQ(recorder.wait(loop, 1, 30), "error: Unable to connect to spamassassin");
    close(filler);
    close(listener);
}

TEST(SpamdClientTest, StalledServerMeetsTheLimit)
{
    ScriptedSpamd server;
    Testing::Loop loop;
    SpamAssassin::Client client(&loop, loopback, server.port());
    EXPECT_EQ(client.limit(), 120.0);
    client.limit(0.2);
    server.answer("", true);
    Recorder recorder;
    client.report(message.data(), message.size(), &recorder);
    EXPECT_EQ(recorder.wait(loop), "error: spamd did not answer in time");
    // the request is gone: nothing more comes, also after the limit would have passed again
    loop.runFor(0.3);
    EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST(SpamdClientTest, RequestsOutliveTheirClient)
{
    ScriptedSpamd server;
    server.answer(std::string(ok) + "Spam: True ; 8.0 / 5.0\r\n\r\n");
    Testing::Loop loop;
    Recorder recorder;
    {
        SpamAssassin::Client client(&loop, loopback, server.port());
        client.check(message.data(), message.size(), &recorder);
    }
    EXPECT_EQ(recorder.wait(loop), "checked 1 8 5");
}

TEST(SpamdClientTest, ConstructionNeedsAReachableServer)
{
    Testing::Loop loop;
    uint16_t port;
    {
        ScriptedSpamd server;
        port = server.port();
    }
    for (const char *address : {"127.0.0.1", "::1"})
    {
        try
        {
            SpamAssassin::Client client(&loop, Dns::IpAddress(address), port);
            ADD_FAILURE() << "no error for " << address;
        }
        catch (const std::runtime_error &failure)
        {
            EXPECT_STREQ(failure.what(), "failed to initialize spamassassin: could not connect to spamassassin daemon")
                << address;
        }
    }
}

} // namespace
