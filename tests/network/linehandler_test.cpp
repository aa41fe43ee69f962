#include "loop.h"
#include "network/tcplinehandler.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using Norvander::Network::Buffer;
using Norvander::Network::TcpLineHandler;
using Norvander::Network::TcpSocket;

namespace
{

class Lines : public TcpLineHandler
{
public:
    Lines() : TcpLineHandler(10240) {}
    std::vector<std::string> lines;
    size_t overflows = 0;
    size_t keepFrom = static_cast<size_t>(-1); // from this line on, consume nothing
    std::function<void(TcpSocket *)> onFirst;
    /// The most input that one report brought, and the number of reports.
    size_t most = 0;
    size_t reports = 0;

    void onData(TcpSocket *socket, Buffer *buffer) override
    {
        most = std::max(most, buffer->size());
        ++reports;
        TcpLineHandler::onData(socket, buffer);
    }

    size_t onLine(TcpSocket *socket, const char *line, size_t size) override
    {
        EXPECT_EQ(line[size], '\0');
        lines.emplace_back(line, size);
        if (lines.size() == 1 && onFirst) onFirst(socket);
        return lines.size() > keepFrom ? 0 : size;
    }
    void onOverflow(TcpSocket *, Buffer *) override { ++overflows; }
};

/// A connected pair: bytes written to `peer` reach `socket`'s Lines handler.
struct Pair
{
    Testing::Loop loop;
    Testing::Server server{&loop};
    Lines lines;
    TcpSocket socket{&loop, &lines};
    TcpSocket *peer = nullptr;

    Pair()
    {
        socket.connect(DNS::Ip("127.0.0.1"), server.port, 2.0);
        loop.runUntil([&] { return !server.peers.empty() && socket.state() == TcpSocket::Connected; });
        peer = server.peers.back().socket.get();
    }
    void send(const std::string &bytes) { peer->write(bytes.data(), bytes.size(), true); }
};

TEST(TcpLineHandler, CutsLinesAndRemovesEveryLineEndCharacter)
{
    Pair pair;
    pair.send(std::string("EHLO x\r\n\r\nbare\nnul\0\r\npartial", 28));
    ASSERT_TRUE(pair.loop.runUntil([&] { return pair.lines.lines.size() == 4; }));
    EXPECT_EQ(pair.lines.lines, (std::vector<std::string>{"EHLO x", "", "bare", "nul"}));
    EXPECT_EQ(pair.lines.lines[0].size(), 6u);
    pair.send(" line\n");
    ASSERT_TRUE(pair.loop.runUntil([&] { return pair.lines.lines.size() == 5; }));
    EXPECT_EQ(pair.lines.lines[4], "partial line");
}

// A peer that sends far more than the kernel holds at once: every line arrives whole and in order, and the
// handler gets it in bursts, each handled before the next read, not all that waits in one report.
TEST(TcpLineHandler, ALargeBurstComesWholeAndInOrderAcrossReads)
{
    Pair pair;
    // room for megabytes that wait before the first read (the kernel doubles it, within its maximum)
    int room = 4 * 1024 * 1024;
    setsockopt(pair.socket.descriptor(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    std::string burst;
    std::vector<std::string> sent;
    while (burst.size() < 16 * 1024 * 1024)
    {
        sent.push_back(std::to_string(sent.size()) + std::string(40, '-'));
        burst += sent.back() + "\r\n";
    }
    pair.send(burst);
    ASSERT_TRUE(pair.loop.runUntil([&] { return pair.lines.lines.size() == sent.size(); }, 60));
    EXPECT_TRUE(pair.lines.lines == sent);
    EXPECT_GT(pair.lines.reports, 16u);
    EXPECT_LE(pair.lines.most, 512u * 1024);
}

TEST(TcpLineHandler, ALineNotConsumedStaysWithItsLineEnd)
{
    Pair pair;
    pair.lines.keepFrom = 1;
    pair.send("first\r\nsecond\r\nthird\n");
    ASSERT_TRUE(pair.loop.runUntil([&] { return pair.lines.lines.size() == 2; }));
    pair.loop.runFor(0.05);
    EXPECT_EQ(pair.lines.lines.size(), 2u) << "stops at the kept line";
    Buffer *input = nullptr;
    struct Peek : Testing::Recorder
    {
        Buffer **seen;
        void onData(TcpSocket *, Buffer *buffer) override { *seen = buffer; }
    } peek;
    peek.seen = &input;
    pair.socket.handler(&peek);
    pair.socket.report();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(std::string(input->begin(), input->end()), "second\r\nthird\n");
}

struct LimitCase
{
    const char *name;
    size_t bytes;
    bool overflow;
};

class TcpLineLimit : public ::testing::TestWithParam<LimitCase>
{
};

TEST_P(TcpLineLimit, WithoutALineFeed)
{
    Pair pair;
    pair.send(std::string(GetParam().bytes, 'a'));
    pair.loop.runUntil([&] { return pair.lines.overflows > 0; }, 0.5);
    EXPECT_EQ(pair.lines.overflows > 0, GetParam().overflow);
    EXPECT_TRUE(pair.lines.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, TcpLineLimit,
                         ::testing::Values(LimitCase{"AtTheLimit", 10240, false},
                                           LimitCase{"OneByteOver", 10241, true}),
                         [](const auto &info) { return std::string(info.param.name); });

struct HandOverCase
{
    const char *name;
    bool attachAtOnce; // false: only detached, as when another thread attaches it later
};

class TcpLineHandOver : public ::testing::TestWithParam<HandOverCase>
{
};

TEST_P(TcpLineHandOver, StopsTheLinesOfThatCall)
{
    Pair pair;
    Testing::Loop other;
    pair.lines.onFirst = [&](TcpSocket *socket)
    {
        socket->detach();
        if (GetParam().attachAtOnce) socket->attach(&other);
    };
    pair.send("one\ntwo\nthree\n");
    ASSERT_TRUE(pair.loop.runUntil([&] { return !pair.lines.lines.empty(); }));
    pair.loop.runFor(0.05);
    EXPECT_EQ(pair.lines.lines, std::vector<std::string>{"one"});
    // The new owner goes on with the rest.
    if (!GetParam().attachAtOnce) pair.socket.attach(&other);
    pair.socket.report();
    EXPECT_EQ(pair.lines.lines, (std::vector<std::string>{"one", "two", "three"}));
    pair.socket.detach(); // before the other loop goes
}

INSTANTIATE_TEST_SUITE_P(Table, TcpLineHandOver,
                         ::testing::Values(HandOverCase{"MovedToAnotherLoop", true},
                                           HandOverCase{"DetachedForAnotherThread", false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
