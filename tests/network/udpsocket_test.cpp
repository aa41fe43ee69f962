#include "loop.h"
#include "network/udpsocket.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Counts how often the process closes descriptors, to catch one closed twice
// (the second close may hit a descriptor another thread just opened).
int closes = 0;
} // namespace

extern "C" int close(int fd)
{
    static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
    ++closes;
    return next(fd);
}

using Norvander::Network::NetAddress;
using Norvander::Network::UdpHandler;
using Norvander::Network::UdpSocket;

namespace
{

class Datagrams : public UdpHandler
{
public:
    void onData(UdpSocket *, const NetAddress &sender, const char *data, long size) override
    {
        received.emplace_back(data, static_cast<size_t>(size));
        senders.push_back(sender);
    }
    std::vector<std::string> received;
    std::vector<NetAddress> senders;
};

TEST(UdpSocket, DatagramsWithTheirSenderAlsoLargerThanTheFirstArea)
{
    for (const char *address : {"127.0.0.1", "::1"})
    {
        Testing::Loop loop;
        Datagrams handler;
        UdpSocket receiver(&loop, &handler, DNS::Ip(address), 0);
        NetAddress local = receiver.address();
        EXPECT_EQ(receiver.version(), DNS::Ip(address).version() == 6 ? 6 : 4);
        UdpSocket sender(static_cast<int>(DNS::Ip(address).version()));
        ASSERT_TRUE(sender.bind(DNS::Ip(address), 0));
        std::string big(9000, 'u');
        EXPECT_EQ(sender.write(DNS::Ip(address), local.port(), "small", 5), 5);
        EXPECT_EQ(sender.write(DNS::Ip(address), local.port(), big.data(), big.size()), 9000);
        EXPECT_EQ(sender.write(DNS::Ip(address), local.port(), "", 0), 0) << "dropped on arrival";
        ASSERT_TRUE(sender.connect(DNS::Ip(address), local.port()));
        EXPECT_EQ(sender.write("connected", 9), 9);
        ASSERT_TRUE(loop.runUntil([&] { return handler.received.size() >= 3; })) << address;
        loop.runFor(0.05);
        EXPECT_EQ(handler.received, (std::vector<std::string>{"small", big, "connected"})) << address;
        EXPECT_EQ(handler.senders[0].address(), DNS::Ip(address));
        EXPECT_EQ(handler.senders[0].port(), sender.address().port());
    }
}

TEST(UdpSocket, OptionsAndMulticastRefusalWithoutHandler)
{
    UdpSocket plain(4);
    EXPECT_FALSE(plain.multicast(DNS::Ip("239.1.2.3"), 0u, true)) << "no handler";
    EXPECT_EQ(plain.version(), 4);
    EXPECT_TRUE(plain.buffer(65536));
    EXPECT_GE(plain.buffer(), 65536u);
    EXPECT_TRUE(plain.reuseAddr(true));
    EXPECT_TRUE(plain.reusePort(true));
    EXPECT_TRUE(plain.loopback(true));
    EXPECT_TRUE(plain.hops(2));
    EXPECT_FALSE(plain.interface("no-such-interface"));
    EXPECT_TRUE(plain.interface("lo"));

    Testing::Loop loop;
    Datagrams handler;
    UdpSocket member(&loop, &handler, DNS::Ip("0.0.0.0"), 0);
    EXPECT_FALSE(member.multicast(DNS::Ip("239.1.2.3"), "no-such-interface", true));
    EXPECT_TRUE(member.multicast(DNS::Ip("239.1.2.3"), "lo", true));
    EXPECT_TRUE(member.multicast(DNS::Ip("239.1.2.3"), "lo", false));
    EXPECT_TRUE(member.detach());
    EXPECT_FALSE(member.detach()) << "already detached";
}

TEST(UdpSocket, BindFailureThrowsTheSystemText)
{
    Testing::Loop loop;
    Datagrams handler;
    int before = closes;
    try
    {
        UdpSocket socket(&loop, &handler, DNS::Ip("192.0.2.1"), 0);
        ADD_FAILURE() << "bound to an address this host lacks";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "Cannot assign requested address");
    }
    EXPECT_EQ(closes - before, 1) << "the descriptor is closed once";
}

} // namespace
