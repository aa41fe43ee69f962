#include "fixtures/proxyservers.h"
#include "loop.h"
#include "network/httpproxyhandshake.h"
#include "network/peeraddress.h"
#include "network/proxyheader.h"
#include "network/socketaddress.h"
#include "network/sockshandshake.h"
#include "rawpeer.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>

using namespace Norvander::Network;
using Fixtures::ProxyServers;
using Testing::Recorder;
using Testing::Server;

namespace
{

const std::string signature("\x0D\x0A\x0D\x0A\x00\x0D\x0A\x51\x55\x49\x54\x0A", 12);

std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (int v : values)
        text += static_cast<char>(v);
    return text;
}

// ---------------------------------------------------------------- PROXY parser

struct ParseCase
{
    const char *name;
    std::string input;
    bool end;          // close the sending side after the input
    const char *error; // null: parses
    bool secure;
    std::string leftover; // bytes the protocol after the header still reads
};

const std::string ipv4Block = bytes({192, 0, 2, 7, 127, 0, 0, 1, 0x10, 0x92, 0, 25});

const ParseCase parseCases[] = {
    {"Silence", "", false, "Connection timed out", false, ""},
    {"EndBeforeTheFixedPart", signature + "\x21", true, "HAProxy header is not available", false, ""},
    {"WrongSignature",
     std::string("\x0D\x0A\x0D\x0A\x00\x0D\x0A\x51\x55\x49\x54\x0B", 12) + bytes({0x21, 0x11, 0, 12}) + ipv4Block, true,
     "HAProxy header is not correct", false, ""},
    {"VersionOne", signature + bytes({0x11, 0x11, 0, 12}) + ipv4Block, true, "HAProxy header is not correct", false,
     ""},
    {"FamilyFour", signature + bytes({0x21, 0x41, 0, 0}), true, "HAProxy header is not correct", false, ""},
    {"TransportThree", signature + bytes({0x21, 0x13, 0, 12}) + ipv4Block, true, "HAProxy header is not correct", false,
     ""},
    {"LengthBelowTheAddressBlock", signature + bytes({0x21, 0x11, 0, 8}) + ipv4Block, true,
     "HAProxy header is not correct", false, ""},
    {"AddressBlockCutShort", signature + bytes({0x21, 0x11, 0, 12}) + ipv4Block.substr(0, 5), true,
     "HAProxy header was not available", false, ""},
    {"TlvsCutShort", signature + bytes({0x21, 0x11, 0, 20}) + ipv4Block + bytes({0x20, 0, 5, 1}), true,
     "Haproxy value vector was malformed or incomplete", false, ""},
    {"LocalWithoutAddresses", signature + bytes({0x20, 0x00, 0, 0}) + "EHLO", false, nullptr, false, "EHLO"},
    {"TlsClientFlag",
     signature + bytes({0x21, 0x11, 0, 12 + 4 + 5}) + ipv4Block + bytes({0x04, 0, 1, 9}) +
         bytes({0x20, 0, 2, 0x01, 0}) + "next",
     false, nullptr, true, "next"},
    {"TlsTlvWithZeroFlags", signature + bytes({0x21, 0x11, 0, 12 + 4}) + ipv4Block + bytes({0x20, 0, 1, 0}), false,
     nullptr, false, ""},
    {"TlvRunningPastTheEnd", signature + bytes({0x21, 0x11, 0, 12 + 4}) + ipv4Block + bytes({0x20, 0, 9, 1}), false,
     nullptr, false, ""},
};

class ProxyParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ProxyParse, Input)
{
    const auto &row = GetParam();
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(write(pair[1], row.input.data(), row.input.size()), static_cast<ssize_t>(row.input.size()));
    if (row.end) shutdown(pair[1], SHUT_WR);
    try
    {
        ProxyHeader header(pair[0], 0.2);
        EXPECT_EQ(row.error, nullptr) << "parsed although it should fail";
        EXPECT_EQ(header.secure(), row.secure);
        char rest[64] = {};
        ssize_t n = recv(pair[0], rest, sizeof rest, MSG_DONTWAIT);
        EXPECT_EQ(std::string(rest, n > 0 ? static_cast<size_t>(n) : 0), row.leftover);
        EXPECT_EQ(fcntl(pair[0], F_GETFL) & O_NONBLOCK, 0) << "the descriptor's flags are restored";
    }
    catch (const std::runtime_error &error)
    {
        ASSERT_NE(row.error, nullptr) << error.what();
        EXPECT_STREQ(error.what(), row.error);
    }
    close(pair[0]);
    close(pair[1]);
}

INSTANTIATE_TEST_SUITE_P(Table, ProxyParse, ::testing::ValuesIn(parseCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ProxyHeader, BuiltHeadersReadBackAndRefuseMixedVersions)
{
    ProxyHeader v4(DNS::Ip("192.0.2.7"), 0, DNS::Ip("198.51.100.1"), 25);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(v4.data()), v4.size()),
              signature + bytes({0x21, 0x11, 0, 12, 192, 0, 2, 7, 198, 51, 100, 1, 0, 0, 0, 25}));
    ProxyHeader v6(DNS::Ip("2001:db8::7"), 4242, DNS::Ip("2001:db8::1"), 587);
    EXPECT_EQ(v6.size(), 16u + 36u);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(write(pair[1], v6.data(), v6.size()), static_cast<ssize_t>(v6.size()));
    ProxyHeader read(pair[0], 1.0);
    EXPECT_EQ(PeerAddress(read).address(), DNS::Ip("2001:db8::7"));
    EXPECT_EQ(PeerAddress(read).port(), 4242);
    EXPECT_EQ(SocketAddress(read).address(), DNS::Ip("2001:db8::1"));
    EXPECT_EQ(SocketAddress(read).port(), 587);
    close(pair[0]);
    close(pair[1]);
    try
    {
        ProxyHeader(DNS::Ip("192.0.2.1"), 1, DNS::Ip("::1"), 2);
        ADD_FAILURE();
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "ip version mismatch");
    }
}

// Only a relay in a trusted range may name the client; from anybody else the
// bytes are the protocol's and nothing is read.
TEST(ProxyHeader, HonouredOnlyFromTrustedRanges)
{
    Testing::Loop loop;
    Server server(&loop);
    ProxyHeader sent(DNS::Ip("192.0.2.7"), 4000, DNS::Ip("127.0.0.1"), server.port);
    std::string wire(reinterpret_cast<const char *>(sent.data()), sent.size());
    struct Row
    {
        const char *range;
        bool honoured;
    } rows[] = {{"10.0.0.0/8", false}, {"::1", false}, {"127.0.0.0/8", true}, {"127.0.0.1", true}};
    for (const auto &row : rows)
    {
        std::vector<Norvander::Dns::IpRange> trusted{Norvander::Dns::IpRange(row.range, strlen(row.range))};
        std::optional<ProxyHeader> header;
        server.onAccepted = [&](Server::Peer &peer)
        {
            // As a server does: synchronously, before the loop reads from the socket.
            header = ProxyHeader::accept(peer.socket.get(), trusted, 1.0);
        };
        // A blocking client: its bytes wait in the kernel before the server accepts.
        int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(server.port);
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(client, reinterpret_cast<sockaddr *>(&in), sizeof in), 0);
        std::string sent = wire + "QUIT";
        ASSERT_EQ(write(client, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
        size_t before = server.peers.size();
        ASSERT_TRUE(loop.runUntil([&] { return server.peers.size() > before; }));
        EXPECT_EQ(header.has_value(), row.honoured) << row.range;
        if (header)
        {
            EXPECT_EQ(PeerAddress(*header).address(), DNS::Ip("192.0.2.7"));
        }
        auto &peer = server.peers.back().recorder;
        std::string expected = row.honoured ? "QUIT" : wire + "QUIT";
        ASSERT_TRUE(loop.runUntil([&] { return peer.data.size() == expected.size(); })) << row.range;
        EXPECT_EQ(peer.data, expected) << "what the protocol reads";
        close(client);
    }
}

TEST(ProxyHeader, ReadFromHaproxySendProxyV2)
{
    ProxyServers::ensure();
    Testing::Loop loop;
    Server backend(&loop, false, ProxyServers::sendProxyBackend, ProxyServers::address);
    std::optional<ProxyHeader> read;
    backend.onAccepted = [&](Server::Peer &peer) { read.emplace(peer.socket.get(), 2.0); };
    Recorder client;
    TcpSocket socket(&loop, &client);
    ASSERT_TRUE(socket.connect(DNS::Ip(ProxyServers::address), ProxyServers::sendProxy, 2.0));
    socket.write("after the header", 16, true);
    ASSERT_TRUE(loop.runUntil([&] { return !backend.peers.empty() && client.saw("connected"); }));
    ASSERT_TRUE(read.has_value());
    const ProxyHeader &header = *read;
    SocketAddress local(&socket);
    EXPECT_EQ(header.command(), 1);
    EXPECT_EQ(PeerAddress(header).address(), local.address());
    EXPECT_EQ(PeerAddress(header).port(), local.port());
    EXPECT_EQ(SocketAddress(header).port(), ProxyServers::sendProxy);
    EXPECT_FALSE(header.secure());
    auto &peer = backend.peers.back().recorder;
    EXPECT_TRUE(loop.runUntil([&] { return peer.data == "after the header"; }));
}

TEST(ProxyHeader, BuiltHeaderIsAcceptedByHaproxyAcceptProxy)
{
    ProxyServers::ensure();
    Testing::Loop loop;
    Server backend(&loop, false, ProxyServers::acceptProxyBackend, ProxyServers::address);
    std::optional<ProxyHeader> relayed;
    backend.onAccepted = [&](Server::Peer &peer) { relayed.emplace(peer.socket.get(), 2.0); };
    Recorder client;
    TcpSocket socket(&loop, &client);
    ASSERT_TRUE(socket.connect(DNS::Ip(ProxyServers::address), ProxyServers::acceptProxy, 2.0));
    ProxyHeader ours(DNS::Ip("192.0.2.7"), 4242, DNS::Ip(ProxyServers::address), ProxyServers::acceptProxy);
    socket.write(reinterpret_cast<const char *>(ours.data()), ours.size(), true);
    socket.write("payload", 7, true);
    ASSERT_TRUE(loop.runUntil([&] { return !backend.peers.empty(); }));
    // haproxy relays the client it was told of in its own header to the backend.
    ASSERT_TRUE(relayed.has_value());
    EXPECT_EQ(PeerAddress(*relayed).address(), DNS::Ip("192.0.2.7"));
    EXPECT_EQ(PeerAddress(*relayed).port(), 4242);
    auto &peer = backend.peers.back().recorder;
    EXPECT_TRUE(loop.runUntil([&] { return peer.data == "payload"; }));
}

/// A connected client socket and the scripted proxy's end of it.
class Scripted
{
public:
    Scripted() : _socket(&_loop, &_client) {}
    bool ready()
    {
        return _socket.connect(DNS::Ip("127.0.0.1"), _proxy.port, 2.0) &&
               _loop.runUntil([&] { return _client.saw("connected"); }) && _proxy.accept();
    }
    std::tuple<Testing::RawPeer &, Testing::Loop &, Recorder &, TcpSocket &> parts()
    {
        return {_proxy, _loop, _client, _socket};
    }

private:
    Testing::RawPeer _proxy;
    Testing::Loop _loop;
    Recorder _client;
    TcpSocket _socket;
};

// ---------------------------------------------------------------- SOCKS5

// The end of a scripted handshake: its verdict and error text as the row has them, and
// the bytes the row expects through the tunnel.
template <typename Outcome, typename Row>
void finishes(Testing::Loop &loop, const Outcome &outcome, const Recorder &client, const Row &row)
{
    ASSERT_TRUE(loop.runUntil([&] { return outcome.done; }));
    EXPECT_EQ(outcome.completed, row.completed);
    if (row.error)
    {
        EXPECT_EQ(outcome.error, row.error);
    }
    loop.runUntil([&] { return client.data.size() >= row.tunnelled.size(); }, 1.0);
    EXPECT_EQ(client.data, row.tunnelled);
}

class SocksOutcome : public SocksHandler
{
public:
    void onCompleted(SocksHandshake *, const SocksReply &reply) override
    {
        done = true;
        completed = true;
        size = reply.size();
    }
    void onFailed(SocksHandshake *handshake) override
    {
        done = true;
        error = handshake->error();
    }
    bool done = false, completed = false;
    size_t size = 0;
    std::string error;
};

struct SocksCase
{
    const char *name;
    const char *target; // "echo": the echo server; "closed": a port without listener
    bool completed;
    const char *error;
};

class SocksThroughDanted : public ::testing::TestWithParam<SocksCase>
{
};

TEST_P(SocksThroughDanted, Target)
{
    ProxyServers::ensure();
    const auto &row = GetParam();
    Testing::Loop loop;
    Server echo(&loop, true);
    uint16_t port = echo.port;
    DNS::Ip target("127.0.0.1");
    if (std::string(row.target) == "closed")
    {
        Testing::Loop other;
        port = Server(&other).port; // gone again at once
    }
    else if (std::string(row.target) == "blocked")
    {
        target = DNS::Ip("127.0.0.99");
    }
    Recorder client;
    TcpSocket socket(&loop, &client);
    ASSERT_TRUE(socket.connect(DNS::Ip(ProxyServers::address), ProxyServers::socks, 2.0));
    ASSERT_TRUE(loop.runUntil([&] { return client.saw("connected"); }));
    SocksOutcome outcome;
    auto handshake = std::make_unique<SocksHandshake>(&socket, target, port, &outcome);
    ASSERT_TRUE(loop.runUntil([&] { return outcome.done; }, 10.0));
    EXPECT_EQ(socket.handler(), &client) << "the handler place is given back";
    EXPECT_EQ(outcome.completed, row.completed) << outcome.error;
    if (row.error)
    {
        EXPECT_EQ(outcome.error, row.error);
    }
    handshake.reset();
    if (row.completed)
    {
        EXPECT_EQ(outcome.size, 10u);
        socket.write("through", 7, true);
        EXPECT_TRUE(loop.runUntil([&] { return client.data == "through"; }));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SocksThroughDanted,
                         ::testing::Values(SocksCase{"Tunnel", "echo", true, nullptr},
                                           SocksCase{"RefusedByRule", "blocked", false,
                                                     "connection not allowed by ruleset"},
                                           SocksCase{"ConnectionRefused", "closed", false, "Connection refused"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct ScriptedSocksCase
{
    const char *name;
    std::string answer; // the proxy's bytes after the greeting (and after the request, when any)
    bool completed;
    const char *error;
    std::string tunnelled; // what the restored handler receives
};

const ScriptedSocksCase scriptedSocksCases[] = {
    {"MethodRefused", bytes({5, 255}), false, "authentication unacceptable", ""},
    {"WrongVersion", bytes({4, 0}), false, "unknown SOCKS protocol version", ""},
    {"ReplyWithFirstTunnelBytes", bytes({5, 0, 5, 0, 0, 1, 127, 0, 0, 1, 0, 80}) + "220 ready\r\n", true, nullptr,
     "220 ready\r\n"},
    {"DomainReply", bytes({5, 0, 5, 0, 0, 3, 4}) + "host" + bytes({0, 80}), true, nullptr, ""},
    {"ReplyCodeFive", bytes({5, 0, 5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), false, "Connection refused", ""},
    {"ReplyCodeAboveEight", bytes({5, 0, 5, 9, 0, 1, 0, 0, 0, 0, 0, 0}), false, "unassigned", ""},
    {"ReplyOfAnotherVersion", bytes({5, 0, 4, 0, 0, 1, 0, 0, 0, 0, 0, 0}), false, "unknown SOCKS protocol version", ""},
};

class ScriptedSocks : public ::testing::TestWithParam<ScriptedSocksCase>
{
};

TEST_P(ScriptedSocks, Answer)
{
    const auto &row = GetParam();
    Scripted scripted;
    ASSERT_TRUE(scripted.ready());
    auto [proxy, loop, client, socket] = scripted.parts();
    SocksOutcome outcome;
    SocksHandshake handshake(&socket, DNS::Ip("192.0.2.25"), 25, &outcome);
    EXPECT_EQ(proxy.read(3), bytes({5, 1, 0}));
    proxy.send(row.answer.substr(0, 2));
    if (row.answer[1] == 0 && row.answer[0] == 5)
    {
        loop.runUntil([&] { return outcome.done; }, 0.2);
        EXPECT_EQ(proxy.read(10), bytes({5, 1, 0, 1, 192, 0, 2, 25, 0, 25}));
        // The reply arrives in two pieces to cross the length decision.
        proxy.send(row.answer.substr(2, 3));
        loop.runUntil([&] { return outcome.done; }, 0.1);
        proxy.send(row.answer.substr(5));
    }
    finishes(loop, outcome, client, row);
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptedSocks, ::testing::ValuesIn(scriptedSocksCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SocksHandshake, ProxyClosingMidwayFailsAndPassesTheLossOn)
{
    Scripted scripted;
    ASSERT_TRUE(scripted.ready());
    auto [proxy, loop, client, socket] = scripted.parts();
    SocksOutcome outcome;
    SocksHandshake handshake(&socket, DNS::Ip("192.0.2.25"), 25, &outcome);
    close(proxy.fd);
    proxy.fd = -1;
    ASSERT_TRUE(loop.runUntil([&] { return outcome.done; }));
    EXPECT_EQ(outcome.error, "proxy server unexpectedly closed connection");
    EXPECT_TRUE(client.saw("lost"));
}

// An owner that ends the connection in the report: the socket goes first, then the
// handshake, which must no longer reach for the socket.
template <typename Handshake, typename Handler> class Dropper : public Handler
{
public:
    void onFailed(Handshake *handshake) override { drop(handshake); }
    void drop(Handshake *handshake)
    {
        error = handshake->error();
        delete socket;
        delete handshake;
    }
    TcpSocket *socket = nullptr;
    std::string error;
};

template <typename Handshake, typename Handler>
void socketDestroyedBeforeHandshake(const std::string &answer, const char *error)
{
    Testing::RawPeer proxy;
    Testing::Loop loop;
    Recorder client;
    Dropper<Handshake, Handler> owner;
    owner.socket = new TcpSocket(&loop, &client);
    ASSERT_TRUE(owner.socket->connect(DNS::Ip("127.0.0.1"), proxy.port, 2.0));
    ASSERT_TRUE(loop.runUntil([&] { return client.saw("connected"); }) && proxy.accept());
    new Handshake(owner.socket, DNS::Ip("192.0.2.25"), 25, &owner);
    proxy.send(answer);
    ASSERT_TRUE(loop.runUntil([&] { return !owner.error.empty(); }));
    EXPECT_EQ(owner.error, error);
}

TEST(ProxyHandshakes, OwnerMayDestroyTheSocketBeforeTheHandshakeInTheReport)
{
    socketDestroyedBeforeHandshake<SocksHandshake, SocksHandler>(bytes({5, 0, 5, 5, 0, 1, 0, 0, 0, 0, 0, 0}),
                                                                 "Connection refused");
    socketDestroyedBeforeHandshake<HttpProxyHandshake, HttpProxyHandler>("HTTP/1.1 403 Forbidden\r\n\r\n",
                                                                         "request failed");
}

// ---------------------------------------------------------------- HTTP CONNECT

TEST(HttpProxyHandshake, RequestNamesTheAuthorityInLineAndHostHeader)
{
    EXPECT_EQ(HttpProxyHandshake::request(DNS::Ip("192.0.2.25"), 25),
              "CONNECT 192.0.2.25:25 HTTP/1.1\r\nHost: 192.0.2.25:25\r\n\r\n");
    EXPECT_EQ(HttpProxyHandshake::request(DNS::Ip("2001:db8::1"), 443),
              "CONNECT [2001:db8::1]:443 HTTP/1.1\r\nHost: [2001:db8::1]:443\r\n\r\n");
}

class HttpOutcome : public HttpProxyHandler
{
public:
    void onCompleted(HttpProxyHandshake *, const HttpProxyReply &reply) override
    {
        done = completed = true;
        head = reply;
    }
    void onFailed(HttpProxyHandshake *handshake) override
    {
        done = true;
        error = handshake->error();
    }
    bool done = false, completed = false;
    std::string head, error;
};

TEST(HttpProxyHandshake, TunnelThroughTinyproxyAndRefusalOfAnotherPort)
{
    ProxyServers::ensure();
    Testing::Loop loop;
    Server echo(&loop, true, ProxyServers::httpTarget, ProxyServers::address);
    struct Row
    {
        uint16_t port;
        bool completed;
    } rows[] = {{ProxyServers::httpTarget, true}, {ProxyServers::httpTarget + 1, false}};
    for (const auto &row : rows)
    {
        Recorder client;
        TcpSocket socket(&loop, &client);
        ASSERT_TRUE(socket.connect(DNS::Ip(ProxyServers::address), ProxyServers::http, 2.0));
        ASSERT_TRUE(loop.runUntil([&] { return client.saw("connected"); }));
        HttpOutcome outcome;
        HttpProxyHandshake handshake(&socket, DNS::Ip(ProxyServers::address), row.port, &outcome);
        ASSERT_TRUE(loop.runUntil([&] { return outcome.done; }, 10.0));
        EXPECT_EQ(outcome.completed, row.completed) << outcome.error;
        if (!row.completed)
        {
            EXPECT_EQ(outcome.error, "request failed");
            continue;
        }
        EXPECT_EQ(outcome.head.compare(0, 12, "HTTP/1.0 200"), 0) << outcome.head;
        socket.write("tunnelled", 9, true);
        EXPECT_TRUE(loop.runUntil([&] { return client.data == "tunnelled"; }));
    }
}

struct ScriptedHttpCase
{
    const char *name;
    std::vector<std::string> pieces;
    bool completed;
    const char *error;
    std::string tunnelled;
};

const ScriptedHttpCase scriptedHttpCases[] = {
    {"OkWithTunnelBytes", {"HTTP/1.1 200 Connection established\r\n\r\n220 hi\r\n"}, true, nullptr, "220 hi\r\n"},
    {"EndMarkerAcrossPieces", {"HTTP/1.1 200 OK\r\nVia: x\r", "\n\r", "\nrest"}, true, nullptr, "rest"},
    {"Forbidden", {"HTTP/1.1 403 Forbidden\r\n\r\n"}, false, "request failed", ""},
    {"NotHttp", {"SSH-2.0-x\r\n\r\n"}, false, "invalid reply received from server", ""},
    {"LongHead", {"HTTP/1.1 200 OK\r\n" + std::string(600, 'h') + "\r\n\r\nafter"}, true, nullptr, "after"},
};

class ScriptedHttp : public ::testing::TestWithParam<ScriptedHttpCase>
{
};

TEST_P(ScriptedHttp, Reply)
{
    const auto &row = GetParam();
    Scripted scripted;
    ASSERT_TRUE(scripted.ready());
    auto [proxy, loop, client, socket] = scripted.parts();
    HttpOutcome outcome;
    HttpProxyHandshake handshake(&socket, DNS::Ip("192.0.2.25"), 25, &outcome);
    std::string request = HttpProxyHandshake::request(DNS::Ip("192.0.2.25"), 25);
    EXPECT_EQ(proxy.read(request.size()), request);
    for (const auto &piece : row.pieces)
    {
        proxy.send(piece);
        loop.runUntil([&] { return outcome.done; }, 0.1);
    }
    finishes(loop, outcome, client, row);
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptedHttp, ::testing::ValuesIn(scriptedHttpCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HttpProxyHandshake, RefusesASocketThatIsNotConnected)
{
    Testing::Loop loop;
    Recorder client;
    TcpSocket socket(&loop, &client);
    HttpOutcome outcome;
    EXPECT_THROW(HttpProxyHandshake(&socket, DNS::Ip("192.0.2.1"), 80, &outcome), std::runtime_error);
    EXPECT_EQ(socket.handler(), &client);
}

} // namespace
