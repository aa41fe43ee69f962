/*
 * Drives TcpSocket over real loopback connections, with a Recorder noting the callbacks and a
 * Server, on the same event loop, accepting the other end. Nothing is reported until the loop
 * runs, so the tests start an action, run the loop until a condition holds or its time is up, and
 * then compare the recorded events, the bytes received and the socket's state. A table of
 * scenarios checks the exact order of events. The tests after it cover time-outs, queued output,
 * detaching and moving between loops, and running out of ports. Handlers are declared before the
 * sockets that report to them, so that they are destroyed later.
 */
#include "loop.h"
#include "network/peeraddress.h"
#include "network/socketaddress.h"
#include "network/tcpsocket.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

using Norvander::Network::Buffer;
using Norvander::Network::TcpSocket;
using Testing::Recorder;
using Testing::Server;

namespace
{

const DNS::Ip loopback("127.0.0.1");

// Its constructor runs before main, so the setting holds for the whole process and for children it
// forks. Without it, a write to a connection whose other end is gone would end the test program
// with SIGPIPE instead of returning an error.
struct Ignore
{
    Ignore() { signal(SIGPIPE, SIG_IGN); }
} ignoreSigpipe;

/// A port on 127.0.0.1 where nothing listens.
uint16_t closedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel choose a free port, which getsockname then reads back. The
    // descriptor is closed without ever listening, so a connect to that port is refused.
    bind(fd, reinterpret_cast<sockaddr *>(&in), sizeof in);
    socklen_t length = sizeof in;
    getsockname(fd, reinterpret_cast<sockaddr *>(&in), &length);
    close(fd);
    return ntohs(in.sin_port);
}

// One row of the table below. The returned events are compared with the expected ones as whole
// lists, so an extra event fails a case just as a missing one does.
struct OrderCase
{
    // Also becomes the test's name once other characters are turned into underscores, so two rows
    // must still differ after that.
    const char *name;
    // Runs the scenario on the loop and returns the client's events.
    std::function<std::vector<std::string>(Testing::Loop &, Server &)> run;
    std::vector<std::string> expected;
};

// Starts a connect to the server, lets the step act while the socket is still connecting, and
// returns what the client recorded. The events are copied before the locals are destroyed, so
// nothing the socket's destructor does can show up in the result.
std::vector<std::string> connectThen(Testing::Loop &loop, Server &server,
                                     const std::function<void(TcpSocket &, Recorder &)> &step)
{
    Recorder client;
    TcpSocket socket(&loop, &client);
    EXPECT_TRUE(socket.connect(loopback, server.port, 2.0));
    EXPECT_TRUE(client.events.empty()) << "the outcome is never reported from within connect";
    step(socket, client);
    return client.events;
}

const OrderCase orderCases[] = {
    {"immediate connect is reported on a later pass",
     [](Testing::Loop &loop, Server &server)
     {
         return connectThen(loop, server,
                            [&](TcpSocket &, Recorder &client)
                            { loop.runUntil([&] { return !client.events.empty(); }); });
     },
     {"connected"}},
    {"close while connecting gives closed and never connected",
     [](Testing::Loop &loop, Server &server)
     {
         return connectThen(loop, server,
                            [&](TcpSocket &socket, Recorder &client)
                            {
                                EXPECT_TRUE(socket.close());
                                // Stops at the first event of whatever kind; the extra 0.1 s then
                                // gives a late "connected" the time to appear and fail the
                                // comparison.
                                loop.runUntil([&] { return !client.events.empty(); });
                                loop.runFor(0.1);
                                EXPECT_EQ(socket.state(), TcpSocket::Idle);
                            });
     },
     {"closed"}},
    {"end of stream without a local close is lost",
     [](Testing::Loop &loop, Server &server)
     {
         return connectThen(loop, server,
                            [&](TcpSocket &, Recorder &client)
                            {
                                // Both conditions are needed: the client can see its connection
                                // before the server has accepted it, and back() on an empty list
                                // is undefined.
                                loop.runUntil([&] { return !server.peers.empty() && client.saw("connected"); });
                                server.peers.back().socket->close();
                                // Counts events instead of looking for "lost", so a wrong second
                                // event ends the wait at once and shows in the comparison.
                                loop.runUntil([&] { return client.events.size() >= 2; });
                            });
     },
     {"connected", "lost"}},
    {"end of stream after a local close is closed",
     [](Testing::Loop &loop, Server &server)
     {
         return connectThen(loop, server,
                            [&](TcpSocket &socket, Recorder &client)
                            {
                                loop.runUntil([&] { return !server.peers.empty() && client.saw("connected"); });
                                socket.close();
                                // Refused even with the buffering flag set, which would otherwise
                                // queue the bytes.
                                EXPECT_EQ(socket.write("late", 4, true), 0u) << "a closing socket takes nothing";
                                // The server sees the end, closes its side, and the client then sees its end.
                                loop.runUntil([&] { return server.peers.back().recorder.saw("lost"); });
                                loop.runUntil([&] { return client.events.size() >= 2; });
                            });
     },
     {"connected", "closed"}},
    {"disconnect makes no callback",
     [](Testing::Loop &loop, Server &server)
     {
         return connectThen(loop, server,
                            [&](TcpSocket &socket, Recorder &client)
                            {
                                loop.runUntil([&] { return client.saw("connected"); });
                                socket.disconnect();
                                EXPECT_EQ(socket.descriptor(), -1);
                                // Silence has no event to wait for, so the loop just runs for a
                                // while to give an unwanted callback its chance.
                                loop.runFor(0.1);
                            });
     },
     {"connected"}},
    {"disconnect while connecting makes no callback",
     [](Testing::Loop &loop, Server &server)
     {
         return connectThen(loop, server,
                            [&](TcpSocket &socket, Recorder &)
                            {
                                socket.disconnect();
                                loop.runFor(0.1);
                            });
     },
     {}},
    {"a refused connect is a failure",
     [](Testing::Loop &loop, Server &)
     {
         // Builds its own client because connectThen goes to the server's port, and this case
         // needs one that refuses.
         Recorder client;
         TcpSocket socket(&loop, &client);
         EXPECT_TRUE(socket.connect(loopback, closedPort(), 2.0));
         loop.runUntil([&] { return !client.events.empty(); });
         EXPECT_EQ(socket.descriptor(), -1);
         return client.events;
     },
     {"failure"}},
    {"close on a listening socket is immediate and silent",
     [](Testing::Loop &loop, Server &)
     {
         Recorder listener;
         TcpSocket socket(&loop, &listener);
         EXPECT_TRUE(socket.listen(loopback, 0, false));
         EXPECT_TRUE(socket.close());
         EXPECT_EQ(socket.state(), TcpSocket::Idle);
         EXPECT_FALSE(socket.close()) << "an idle socket refuses";
         loop.runFor(0.05);
         return listener.events;
     },
     {}},
};

class TcpSocketOrder : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(TcpSocketOrder, EventsArriveInOrder)
{
    // A fresh loop and server for each row keep one scenario's connections out of the next. The
    // loop comes first because the server's socket uses it until it is destroyed.
    Testing::Loop loop;
    Server server(&loop);
    EXPECT_EQ(GetParam().run(loop, server), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TcpSocketOrder, ::testing::ValuesIn(orderCases),
                         [](const auto &info)
                         {
                             // GoogleTest accepts only letters, digits and underscores here: "a
                             // refused connect is a failure" becomes
                             // "a_refused_connect_is_a_failure".
                             std::string name = info.param.name;
                             for (auto &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Uses a bare listener instead of Server because nothing may accept: completed connections have to
// stay in the kernel's queue and fill it.
TEST(TcpSocket, ConnectTimesOutWhenTheBacklogIsFull)
{
    // A listener whose queue is full drops further SYNs: the connect stays pending.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&in), sizeof in), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t length = sizeof in;
    getsockname(listener, reinterpret_cast<sockaddr *>(&in), &length);
    uint16_t port = ntohs(in.sin_port);

    Testing::Loop loop;
    std::list<std::pair<Recorder, std::unique_ptr<TcpSocket>>> fillers;
    Recorder client;
    std::unique_ptr<TcpSocket> last;
    // Even with a backlog of 0 the kernel may complete a connection or more first, so the number
    // of attempts before one stays pending isn't fixed. Eight is the upper limit.
    for (int i = 0; i < 8 && !client.saw("timeout"); ++i)
    {
        // Leaves only this attempt's outcome in the list, so an earlier "connected" is not taken
        // for a new one.
        client.events.clear();
        last = std::make_unique<TcpSocket>(&loop, &client);
        ASSERT_TRUE(last->connect(loopback, port, 0.3));
        loop.runUntil([&] { return !client.events.empty(); }, 2.0);
        if (client.saw("connected")) fillers.emplace_back(Recorder(), std::move(last));
    }
    EXPECT_TRUE(client.saw("timeout"));
    close(listener);
}

TEST(TcpSocket, RefusalsLeaveTheSocketAsItWas)
{
    Testing::Loop loop;
    Server server(&loop);
    Recorder client;
    TcpSocket socket(&loop, &client);
    EXPECT_FALSE(socket.connect(DNS::Ip("::1"), 0, loopback, server.port, 1.0)) << "versions differ";
    EXPECT_EQ(socket.state(), TcpSocket::Idle);
    EXPECT_FALSE(socket.wait()) << "not connected";
    ASSERT_TRUE(socket.connect(loopback, server.port, 1.0));
    // The loop does not run from here on, so the socket must still be connecting at the end.
    // Comparing the descriptor shows that the refused calls did not replace it.
    int fd = socket.descriptor();
    EXPECT_FALSE(socket.connect(loopback, server.port, 1.0)) << "not idle";
    EXPECT_FALSE(socket.listen()) << "not idle";
    EXPECT_EQ(socket.descriptor(), fd);
    EXPECT_EQ(socket.state(), TcpSocket::Connecting);
}

TEST(TcpSocket, BytesWrittenWhileConnectingFollowInOrder)
{
    Testing::Loop loop;
    Server server(&loop);
    Recorder client;
    TcpSocket socket(&loop, &client);
    ASSERT_TRUE(socket.connect(loopback, server.port, 2.0));
    // The loop has not run since connect, so both writes meet a socket that is still connecting.
    // Without buffering, an established socket may take less than it is given; here all 4 bytes
    // must be taken.
    EXPECT_EQ(socket.write("one ", 4, false), 4u) << "queued whatever the flag";
    EXPECT_EQ(socket.write("two", 3, true), 3u);
    ASSERT_TRUE(loop.runUntil([&] { return !server.peers.empty() && server.peers.back().recorder.data == "one two"; }));
}

TEST(TcpSocket, QueuedOutputIsNeverOvertakenAndIsSentBeforeTheShutdown)
{
    Testing::Loop loop;
    Server server(&loop);
    Recorder client;
    TcpSocket socket(&loop, &client);
    ASSERT_TRUE(Testing::connectTo(loop, socket, client, server));
    // Fill the kernel's buffers while the server is not reading.
    Recorder &peer = server.peers.back().recorder;
    server.peers.back().socket->detach();
    std::string block(1 << 20, 'x');
    size_t total = 0;
    // 64 blocks of 1 MiB make 67108864 bytes. The server's end is detached and the loop stands
    // still, so what the kernel does not take has to stay in the socket's own queue.
    for (int i = 0; i < 64; ++i)
        total += socket.write(block.data(), block.size(), true);
    EXPECT_EQ(total, 64u * block.size()) << "the rest is queued";
    EXPECT_EQ(socket.write("!", 1, false), 0u) << "an unbuffered write would overtake queued bytes";
    // Accepted while output is still queued: the shutdown has to wait until those bytes are sent.
    EXPECT_TRUE(socket.close());
    EXPECT_EQ(socket.write("!", 1, true), 0u);
    server.peers.back().socket->attach(&loop);
    ASSERT_TRUE(loop.runUntil([&] { return peer.saw("lost"); }, 20.0));
    // An exact size proves both points: a byte lost at the shutdown would make it smaller, and
    // either refused "!" slipping through would make it larger.
    EXPECT_EQ(peer.data.size(), total);
    ASSERT_TRUE(loop.runUntil([&] { return client.saw("closed"); }));
}

// What waits when the socket becomes readable is taken at once, also past the size of one read: one report with all
// of it, not a read per loop pass.
TEST(TcpSocket, ABurstLargerThanOneReadIsReportedWhole)
{
    // Recorder joins all chunks into one string, which hides how many calls delivered them, so
    // this one counts the calls.
    struct Counting : Recorder
    {
        int reports = 0;
        void onData(TcpSocket *socket, Buffer *buffer) override
        {
            ++reports;
            Recorder::onData(socket, buffer);
        }
    };
    Testing::Loop loop;
    Server server(&loop);
    Counting client;
    TcpSocket socket(&loop, &client);
    ASSERT_TRUE(Testing::connectTo(loop, socket, client, server));
    // Keeps the loop from reading until the whole burst is waiting; otherwise it could arrive in
    // parts and be reported more than once for good reason.
    socket.detach();
    const std::string burst(12000, 'b');
    EXPECT_EQ(server.peers.back().socket->write(burst.data(), burst.size(), true), burst.size());
    int waiting = 0;
    // FIONREAD gives the number of unread bytes in the kernel. Polling sleeps instead of running
    // the loop, up to 500 times 2 ms, about one second.
    for (int i = 0; i < 500 && waiting < static_cast<int>(burst.size()); ++i)
    {
        ASSERT_EQ(ioctl(socket.descriptor(), FIONREAD, &waiting), 0);
        if (waiting < static_cast<int>(burst.size())) usleep(2000);
    }
    ASSERT_EQ(waiting, static_cast<int>(burst.size())) << "the burst reached the socket";
    socket.attach(&loop);
    ASSERT_TRUE(loop.runUntil([&] { return client.data.size() == burst.size(); }));
    EXPECT_EQ(client.reports, 1);
}

TEST(TcpSocket, WaitReportsWritableOnce)
{
    Testing::Loop loop;
    Server server(&loop);
    Recorder client;
    TcpSocket socket(&loop, &client);
    ASSERT_TRUE(socket.connect(loopback, server.port, 2.0));
    ASSERT_TRUE(loop.runUntil([&] { return client.saw("connected"); }));
    EXPECT_TRUE(socket.wait());
    ASSERT_TRUE(loop.runUntil([&] { return client.saw("writable"); }));
    // An idle connection stays writable, so a watcher left active after the first report would add
    // more "writable" events in this time.
    loop.runFor(0.1);
    EXPECT_EQ(std::count(client.events.begin(), client.events.end(), "writable"), 1);
}

TEST(TcpSocket, EchoAndAMoveToAnotherLoopOnAnotherThread)
{
    Testing::Loop loop;
    Server server(&loop, true);
    Recorder client;
    auto socket = std::make_unique<TcpSocket>(&loop, &client);
    ASSERT_TRUE(socket->connect(loopback, server.port, 2.0));
    socket->write("hello ", 6, true);
    ASSERT_TRUE(loop.runUntil([&] { return client.data == "hello "; }));

    // Move the object (onMoved) and hand it to a worker thread's loop.
    socket->detach();
    TcpSocket moved(std::move(*socket));
    EXPECT_TRUE(client.saw("moved"));
    EXPECT_EQ(client.movedTo, &moved);
    EXPECT_EQ(socket->state(), TcpSocket::Idle);
    socket.reset(); // destroying the emptied object touches nothing

    std::thread worker(
        [&]
        {
            Testing::Loop other;
            moved.attach(&other);
            moved.write("world", 5, true);
            // The echo takes two threads: this loop sends "world" and reads the answer, while the
            // server's end is served by the loop on the main thread.
            other.runUntil([&] { return client.data == "hello world"; });
            // The worker's loop is destroyed when this function ends, so the socket has to leave
            // it first.
            moved.detach();
        });
    // The server's loop must run while the worker waits for the echo.
    loop.runUntil([&] { return client.data == "hello world"; });
    // Only after the join may this thread use the socket again and attach it to its own loop.
    worker.join();
    EXPECT_EQ(client.data, "hello world");
    moved.attach(&loop);
    moved.write("!", 1, true);
    EXPECT_TRUE(loop.runUntil([&] { return client.data == "hello world!"; }));
    // The peer's address is read through the new object, which shows that the connection itself
    // came along with the move.
    EXPECT_EQ(Norvander::Network::PeerAddress(&moved).port(), server.port);
}

TEST(TcpSocket, ReportDeliversInputThatArrivedBeforeTheMove)
{
    Testing::Loop loop;
    Server server(&loop);
    Recorder client;
    TcpSocket socket(&loop, &client);
    ASSERT_TRUE(Testing::connectTo(loop, socket, client, server));
    // A handler that keeps the bytes leaves them for report().
    struct Keeper : Recorder
    {
        // Does not shrink the buffer, so the bytes stay in it. It assigns instead of appending
        // because a further call would bring the kept bytes again.
        void onData(TcpSocket *, Buffer *buffer) override { data = std::string(buffer->begin(), buffer->end()); }
    } keeper;
    socket.handler(&keeper);
    server.peers.back().socket->write("kept", 4, true);
    ASSERT_TRUE(loop.runUntil([&] { return keeper.data == "kept"; }));
    // The keeper is destroyed before the socket, so it must not remain its handler.
    socket.handler(&client);
    // Hands the buffered bytes to the current handler without a pass of the loop. No new input is
    // coming that would otherwise trigger onData.
    socket.report();
    EXPECT_EQ(client.data, "kept");
}

// Readable and writable in one loop pass: a handler that hands the socket
// over inside onWritable must not get onData while it is detached.
TEST(TcpSocket, ADetachInsideOnWritableStopsTheReadOfTheSameEvent)
{
    Testing::Loop loop;
    Server server(&loop);
    Recorder client;
    TcpSocket socket(&loop, &client);
    ASSERT_TRUE(Testing::connectTo(loop, socket, client, server));
    std::string later;
    // The helper's handler adds "data while detached" if onData follows "writable" directly, so a
    // list with "writable" alone shows that the read was held back. The bytes must then arrive
    // after the new attach.
    EXPECT_EQ(Testing::detachInsideOnWritable(loop, socket, *server.peers.back().socket, later),
              std::vector<std::string>{"writable"});
    EXPECT_EQ(later, "both");
}

// Runs in a child in a network namespace of its own whose only ephemeral port
// is taken: every connect from the any address collides with the existing
// connection. It must give up instead of trying for ever.
TEST(TcpSocket, ConnectFromTheAnyAddressGivesUpWhenPortsRunOut)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The default action of SIGALRM ends the child, so a connect that never returns shows up
        // in the parent as an exit by signal.
        alarm(10);
        // The exit code carries the result: 77 and 78 mean the setup is not possible here and skip
        // the test, 0 is success, and 79 to 81 are failures. _exit keeps the child from running
        // the parent's exit handlers and test reporting.
        if (unshare(CLONE_NEWNET) != 0) _exit(77);
        // The loopback interface of a new network namespace starts out down.
        if (system("ip link set lo up 2>/dev/null || ifconfig lo up 2>/dev/null") != 0) _exit(78);
        {
            // The inner block closes both files, which flushes the settings to the kernel before
            // the first connect.
            std::ofstream range("/proc/sys/net/ipv4/ip_local_port_range");
            range << "40000 40000";
            // Lets the automatic bind hand out the taken port, so the collision shows at connect.
            std::ofstream reuse("/proc/sys/net/ipv4/ip_autobind_reuse");
            reuse << "1";
        }
        Testing::Loop loop;
        Server server(&loop, false, 5000); // outside the one-port range
        Recorder first;
        TcpSocket holder(&loop, &first);
        if (!holder.connect(loopback, server.port, 1.0)) _exit(79);
        loop.runUntil([&] { return first.saw("connected"); });
        Recorder second;
        TcpSocket socket(&loop, &second);
        bool started = socket.connect(loopback, server.port, 1.0);
        // Copied at once, because any later call may overwrite errno.
        int error = errno;
        // Giving up may show in two ways: connect refuses at once and leaves the socket idle, or
        // it starts and later reports a failure.
        if (!started && error == EADDRNOTAVAIL && socket.state() == TcpSocket::Idle) _exit(0);
        if (started)
        {
            loop.runUntil([&] { return !second.events.empty(); }, 2.0);
            _exit(second.saw("failure") ? 0 : 80);
        }
        _exit(81);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the connect did not return (signal " << WTERMSIG(status) << ")";
    if (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 78) GTEST_SKIP() << "no private network namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TcpSocket, NodelayAndBlockingMode)
{
    Testing::Loop loop;
    Server server(&loop);
    Recorder client;
    TcpSocket socket(&loop, &client);
    EXPECT_FALSE(socket.nodelay());
    ASSERT_TRUE(Testing::connectTo(loop, socket, client, server));
    socket.setNodelay(true);
    EXPECT_TRUE(socket.nodelay());
    socket.blocking(true);
    EXPECT_EQ(socket.write("sync", 4, true), 4u);
    // Back to non-blocking before the loop runs again, since a blocking call inside it would hold
    // up the server's end on the same thread.
    socket.blocking(false);
    EXPECT_TRUE(loop.runUntil([&] { return server.peers.back().recorder.data == "sync"; }));
}

} // namespace
