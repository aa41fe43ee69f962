// The transport against peers made in the test: a closed port, a listener that never completes a
// connection, and a fake broker that negotiates heartbeats and then falls silent.
#include "amqp/flags.h"
#include "amqp/tcpchannel.h"
#include "amqp/transport/client.h"
#include "fixtures/rabbitmq.h"
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

using AmqpTransportTest::Client;
using Clock = std::chrono::steady_clock;

struct Loop
{
    struct ev_loop *loop = ev_loop_new(EVFLAG_AUTO);
    ~Loop() { ev_loop_destroy(loop); }
};

int listener(int backlog, int &port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd, backlog), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

/// A listener whose accept queue is full, so that further connection attempts are never answered.
struct Unanswered
{
    int port = 0;
    int fd = listener(0, port);
    int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    Unanswered()
    {
        struct sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        EXPECT_EQ(::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }
    ~Unanswered()
    {
        ::close(filler);
        ::close(fd);
    }
    std::string url(const std::string &query) const
    {
        return "amqp://127.0.0.1:" + std::to_string(port) + "/?" + query;
    }
};

TEST(TcpConnection, FailedConnectionsGiveTheirReasons)
{
    Loop loop;
    int port = Fixtures::freePort();
    Unanswered unanswered;
    struct
    {
        const char *what;
        std::string url;
        const char *error;
    } cases[] = {
        {"closed port", "amqp://127.0.0.1:" + std::to_string(port) + "/", "Connection refused"},
        {"no answer within connectTimeout", unanswered.url("connectTimeout=1"), "connection timed out"},
        {"connectTimeout 0 waits for nothing", unanswered.url("connectTimeout=0"), "connection timed out"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        Client client(loop.loop);
        client.connect(c.url);
        EXPECT_EQ(client.attached, 1);
        ASSERT_TRUE(client.run([&] { return client.detached > 0; }, 5));
        EXPECT_EQ(client.errors, std::vector<std::string>{c.error});
        EXPECT_EQ(client.connected, 0);
        EXPECT_EQ(client.lost, 0);
        EXPECT_EQ(client.detached, 1);
        EXPECT_EQ(client.connection->fileno(), -1);
        EXPECT_TRUE(client.connection->closed());
    }
}

TEST(TcpConnection, GoingAwayWhileConnectingNeverWaitsForTheAttempt)
{
    Loop loop;
    Unanswered unanswered;
    {
        // destroyed outright
        Client client(loop.loop);
        client.connect(unanswered.url("connectTimeout=10"));
        auto start = Clock::now();
        client.connection.reset();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    }
    // closed at once: the failure and the detachment are reported, and nothing after them
    Client client(loop.loop);
    client.connect(unanswered.url("connectTimeout=10"));
    auto start = Clock::now();
    EXPECT_TRUE(client.connection->close(true));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(client.errors, std::vector<std::string>{"connection prematurely closed by client"});
    EXPECT_EQ(client.lost, 1);
    EXPECT_EQ(client.detached, 1);
    EXPECT_TRUE(client.connection->closed());
    client.run([] { return false; }, 0.3);
    EXPECT_EQ(client.errors.size(), 1u);
    EXPECT_EQ(client.detached, 1);
}

// Timeouts whose milliseconds do not fit an int: 4294968 s would wrap to 704 ms, the larger one to 1 s.
TEST(TcpConnection, AConnectTimeoutBeyondTheMillisecondRangeStillWaits)
{
    Loop loop;
    Unanswered unanswered;
    for (const char *timeout : {"connectTimeout=4294968", "connectTimeout=4294967297"})
    {
        SCOPED_TRACE(timeout);
        Client client(loop.loop);
        client.connect(unanswered.url(timeout));
        EXPECT_FALSE(client.run([&] { return client.detached > 0; }, 1.5));
        EXPECT_TRUE(client.errors.empty());
        client.connection->close(true);
    }
}

// A server checks its broker and then forks into the background: the child must never wait for copies of
// resolver threads that only ran in the parent, however close to the fork they finished.
TEST(TcpConnection, AChildForkedAfterConnectionsEndsAtOnce)
{
    Loop loop;
    int port = Fixtures::freePort();
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        {
            Client client(loop.loop);
            client.connect("amqp://127.0.0.1:" + std::to_string(port) + "/");
            ASSERT_TRUE(client.run([&] { return client.detached > 0; }, 5));
        }
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // a new connection joins the finished threads first; the leak checker is kept out of the child,
            // which inherits the memory of the parent's threads but not the threads
            Loop inner;
            Client again(inner.loop);
            again.connect("amqp://127.0.0.1:" + std::to_string(port) + "/");
            again.run([&] { return again.detached > 0; }, 5);
            ::_exit(again.detached == 1 ? 0 : 1);
        }
        int status = -1;
        auto deadline = Clock::now() + std::chrono::seconds(5);
        while (::waitpid(child, &status, WNOHANG) == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (status == -1) ::kill(child, SIGKILL), ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child hung or failed";
    }
}

/// Reads exactly `size` octets within five seconds; false on end of stream or time-out.
bool readExactly(int fd, std::string &into, size_t size)
{
    into.resize(size);
    size_t done = 0;
    while (done < size)
    {
        struct pollfd entry = {fd, POLLIN, 0};
        if (::poll(&entry, 1, 5000) <= 0) return false;
        ssize_t result = ::read(fd, &into[done], size - done);
        if (result <= 0) return false;
        done += size_t(result);
    }
    return true;
}

void put(int fd, const char *data, size_t size)
{
    EXPECT_EQ(::write(fd, data, size), ssize_t(size));
}

/// One frame: its type, or -1 at the end of the stream.
int readFrame(int fd)
{
    std::string header, rest;
    if (!readExactly(fd, header, 7)) return -1;
    uint32_t size = uint32_t(uint8_t(header[3])) << 24 | uint32_t(uint8_t(header[4])) << 16 |
                    uint32_t(uint8_t(header[5])) << 8 | uint8_t(header[6]);
    if (!readExactly(fd, rest, size + 1)) return -1;
    return uint8_t(header[0]);
}

/// The broker's side of the handshake on `fd` (2047 channels, 128 KiB frames, heartbeats every
/// `heartbeat` seconds); answers the protocol header the client sent.
std::string handshake(int fd, const std::string &start, char heartbeat)
{
    std::string header;
    // queued while the name was resolved, and the first octets on the socket
    readExactly(fd, header, 8);
    put(fd, start.data(), start.size());
    readFrame(fd); // start-ok
    std::string tune("\x01\x00\x00\x00\x00\x00\x0c\x00\x0a\x00\x1e\x07\xff\x00\x02\x00\x00\x00\x01\xce", 20);
    tune[18] = heartbeat;
    put(fd, tune.data(), tune.size());
    readFrame(fd); // tune-ok
    readFrame(fd); // open
    const char openOk[] = "\x01\x00\x00\x00\x00\x00\x05\x00\x0a\x00\x29\x00\xce";
    put(fd, openOk, sizeof openOk - 1);
    return header;
}

namespace
{

/// A broker on a thread of its own that takes one connection, completes the handshake (heartbeats every
/// `heartbeat` seconds, 0 for none) and then runs `script` on the socket before closing it.
struct FakeBroker
{
    int port = 0;
    int server = listener(1, port);
    std::string start = AmqpTransportTest::connectionStart();
    std::string header;
    std::thread thread;

    FakeBroker(char heartbeat, std::function<void(int)> script)
    {
        if (start.empty()) return;
        thread = std::thread(
            [this, heartbeat, script = std::move(script)]
            {
                int fd = ::accept(server, nullptr, nullptr);
                if (fd < 0) return;
                header = handshake(fd, start, heartbeat);
                script(fd);
                ::close(fd);
            });
    }
    ~FakeBroker()
    {
        // A test that stopped early left the thread waiting for a client: wake its accept.
        ::shutdown(server, SHUT_RDWR);
        join();
        ::close(server);
    }
    bool ready() const { return thread.joinable(); }
    void join()
    {
        if (thread.joinable()) thread.join();
    }
    std::string url() const { return "amqp://127.0.0.1:" + std::to_string(port) + "/"; }
};

} // namespace

TEST(TcpConnection, SilentBrokerIsClosedAfterOneAndAHalfIntervals)
{
    int heartbeats = 0;
    FakeBroker broker(1,
                      [&](int fd)
                      {
                          for (int type; (type = readFrame(fd)) >= 0;)
                              if (type == 8) ++heartbeats;
                      });
    ASSERT_TRUE(broker.ready());

    Loop loop;
    Client client(loop.loop);
    ASSERT_TRUE(client.open(broker.url()));
    EXPECT_EQ(client.negotiated, 1);
    auto ready = Clock::now();
    ASSERT_TRUE(client.run([&] { return client.detached > 0; }, 5));
    auto silent = Clock::now() - ready;
    EXPECT_EQ(client.errors, std::vector<std::string>{"connection prematurely closed by client"});
    EXPECT_GE(client.lost, 1);
    EXPECT_GT(silent, std::chrono::milliseconds(1400));
    EXPECT_LT(silent, std::chrono::milliseconds(2500));
    broker.join();
    EXPECT_EQ(broker.header, std::string("AMQP\0\0\x09\x01", 8));
    // one heartbeat a second, none every half second
    EXPECT_EQ(heartbeats, 1);
}

// A loop that runs late (a busy machine, an owner's long step) meets the silence bound before the reads that wait:
// a broker whose heartbeats arrived in time is not given up.
TEST(TcpConnection, ALoopThatRanLateKeepsABrokerThatSpokeInTime)
{
    std::atomic<int> sent{0};
    std::atomic<bool> done{false};
    FakeBroker broker(1,
                      [&](int fd)
                      {
                          while (!done)
                          {
                              put(fd, "\x08\x00\x00\x00\x00\x00\x00\xce", 8);
                              ++sent;
                              std::this_thread::sleep_for(std::chrono::milliseconds(200));
                          }
                          while (readFrame(fd) >= 0)
                              ;
                      });
    ASSERT_TRUE(broker.ready());

    Loop loop;
    Client client(loop.loop);
    ASSERT_TRUE(client.open(broker.url()));
    // the loop stands still past the bound of 1.5 s, while the broker goes on sending
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (const int before = sent; sent == before;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(client.run([&] { return client.detached > 0; }, 1));
    EXPECT_TRUE(client.errors.empty()) << client.errors.front();
    EXPECT_GT(client.heartbeats, 0);
    done = true;
    client.connection->close(true);
}

TEST(TcpConnection, AFrameOutOfStepIsReportedOnceWhateverFollows)
{
    FakeBroker broker(0,
                      [](int fd)
                      {
                          // a heartbeat with a broken end octet, then, once the client has given up, sound ones that
                          // arrive behind it before this side notices
                          put(fd, "\x08\x00\x00\x00\x00\x00\x00\xcd", 8);
                          while (readFrame(fd) >= 0)
                              ;
                          for (int i = 0; i < 3; ++i)
                          {
                              put(fd, "\x08\x00\x00\x00\x00\x00\x00\xce", 8);
                              std::this_thread::sleep_for(std::chrono::milliseconds(50));
                          }
                      });
    ASSERT_TRUE(broker.ready());

    Loop loop;
    Client client(loop.loop);
    ASSERT_TRUE(client.open(broker.url()));
    ASSERT_TRUE(client.run([&] { return client.detached > 0; }, 5));
    broker.join();
    EXPECT_EQ(client.errors, std::vector<std::string>{"invalid end of frame marker"});
    EXPECT_EQ(client.heartbeats, 0);
    EXPECT_EQ(client.detached, 1);
}

// The broker closes the connection and the owner closes its side at once from a channel's error callback:
// the owner hears of the failure once, and nothing after the connection detached from it.
TEST(TcpConnection, ClosedAtOnceWhileTheBrokerClosesReportsOneError)
{
    FakeBroker broker(0,
                      [](int fd)
                      {
                          readFrame(fd); // channel.open
                          const char openOk[] = "\x01\x00\x01\x00\x00\x00\x08\x00\x14\x00\x0b\x00\x00\x00\x00\xce";
                          put(fd, openOk, sizeof openOk - 1);
                          std::string close("\x01\x00\x00\x00\x00\x00\x1c\x00\x0a\x00\x32\x01\x40\x11", 14);
                          close += "CONNECTION_FORCED";
                          close += std::string("\x00\x00\x00\x00\xce", 5);
                          put(fd, close.data(), close.size());
                          while (readFrame(fd) >= 0)
                              ;
                      });
    ASSERT_TRUE(broker.ready());

    Loop loop;
    Client client(loop.loop);
    ASSERT_TRUE(client.open(broker.url()));
    AMQP::TcpChannel channel(client.connection.get());
    std::vector<std::string> channelErrors;
    channel.onError(
        [&](const char *message)
        {
            channelErrors.emplace_back(message);
            client.connection->close(true);
        });
    ASSERT_TRUE(client.run([&] { return client.detached > 0; }, 5));
    client.run([] { return false; }, 0.2);
    broker.join();
    EXPECT_EQ(channelErrors, std::vector<std::string>{"CONNECTION_FORCED"});
    EXPECT_EQ(client.errors, std::vector<std::string>{"connection prematurely closed by client"});
}

TEST(LibEvHandler, TheTimerAloneDoesNotHoldTheLoop)
{
    Loop loop;
    Unanswered unanswered;
    Client client(loop.loop);
    client.connect(unanswered.url("connectTimeout=10"));
    ASSERT_EQ(client.monitored.size(), 1u);
    EXPECT_EQ(client.monitored[0].second, AMQP::readable);
    // a request to stop watching what is not watched changes nothing: the resolver's pipe holds the loop
    client.monitor(client.connection.get(), 12345, 0);
    EXPECT_NE(ev_run(loop.loop, EVRUN_NOWAIT), 0);
    // without the pipe only the set-up timer is left, and the loop may end
    client.monitor(client.connection.get(), client.monitored[0].first, 0);
    EXPECT_EQ(ev_run(loop.loop, 0), 0);
    EXPECT_EQ(client.errors.size(), 0u);
}

} // namespace
