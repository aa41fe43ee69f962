#include "loop.h"
#include "network/tcplinehandler.h"
#include "recorder.h"

#include <gtest/gtest.h>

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
