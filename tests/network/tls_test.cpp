#include "credentials.h"
#include "loop.h"
#include "network/certificate.h"
#include "network/cipher.h"
#include "network/tcpsocket.h"
#include "network/tcpsslwatcher.h"
#include "openssl/sslcontext.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

using Norvander::Network::TcpSocket;
using Norvander::OpenSSL::SslContext;
using Testing::Recorder;
using Testing::Server;

namespace
{

const DNS::Ip loopback("127.0.0.1");

using Testing::Credentials;

/// A child process, stopped by pid when the test ends.
class Child
{
public:
    explicit Child(const std::string &command)
    {
        _pid = fork();
        if (_pid == 0)
        {
            setpgid(0, 0);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~Child()
    {
        if (_pid <= 0) return;
        kill(-_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
    }
    /// Waits for the exit; false when it took longer than `seconds`.
    bool join(double seconds)
    {
        for (int i = 0; i < seconds * 100; ++i)
        {
            if (waitpid(_pid, nullptr, WNOHANG) == _pid)
            {
                _pid = 0;
                return true;
            }
            usleep(10000);
        }
        return false;
    }

private:
    pid_t _pid;
};

uint16_t freePort()
{
    Testing::Loop loop;
    Server probe(&loop);
    return probe.port;
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A server context with the test certificate.
std::unique_ptr<SslContext> serverContext()
{
    const auto &credentials = Credentials::get();
    auto context = std::make_unique<SslContext>(credentials.certificate.c_str(), credentials.key.c_str());
    EXPECT_TRUE(context->check_private_key());
    return context;
}

/// Accepted sockets start TLS at once and echo, closing after `closeAfter` bytes.
class TlsServer : public Norvander::Network::TcpHandler
{
public:
    TlsServer(Testing::Loop *loop, const SslContext &context, double timeout)
        : _loop(loop), _context(context), _timeout(timeout), _listening(loop, this)
    {
        _listening.listen(loopback, 0, false);
        port = Norvander::Network::SocketAddress(&_listening).port();
    }
    void onConnect(TcpSocket *listening) override
    {
        peers.emplace_back();
        auto &peer = peers.back();
        peer.recorder.echo = true;
        peer.socket = std::make_unique<TcpSocket>(_loop, listening, &peer.recorder);
        EXPECT_TRUE(peer.socket->startTls(_context, _timeout, nullptr));
    }
    uint16_t port;
    std::list<Server::Peer> peers;

private:
    Testing::Loop *_loop;
    const SslContext &_context;
    double _timeout;
    TcpSocket _listening;
};

/// A client socket starting TLS towards a TlsServer of the same loop.
class OwnEnds
{
public:
    OwnEnds() : _context(serverContext()), _server(&_loop, *_context, 5.0), _socket(&_loop, &_client) {}
    bool secure()
    {
        return _socket.connect(loopback, _server.port, 2.0) &&
               _loop.runUntil([&] { return _client.saw("connected"); }) && _socket.startTls(5.0, nullptr);
    }
    std::tuple<Testing::Loop &, TlsServer &, Recorder &, TcpSocket &> parts()
    {
        return {_loop, _server, _client, _socket};
    }

private:
    std::unique_ptr<SslContext> _context;
    Testing::Loop _loop;
    TlsServer _server;
    Recorder _client;
    TcpSocket _socket;
};

TEST(Tls, ClientTalksToOpensslServer)
{
    const auto &credentials = Credentials::get();
    uint16_t port = freePort();
    Child server("exec openssl s_server -quiet -rev -naccept 1 -accept 127.0.0.1:" + std::to_string(port) + " -cert " +
                 credentials.certificate + " -key " + credentials.key + " </dev/null >/dev/null 2>&1");
    Testing::Loop loop;
    Recorder client;
    TcpSocket socket(&loop, &client);
    // The server needs a moment to listen: retry the connect until it takes.
    for (int i = 0; i < 100; ++i)
    {
        client.events.clear();
        ASSERT_TRUE(socket.connect(loopback, port, 1.0));
        loop.runUntil([&] { return !client.events.empty(); });
        if (client.saw("connected")) break;
        usleep(50000);
    }
    ASSERT_TRUE(client.saw("connected"));
    ASSERT_TRUE(socket.startTls(5.0, "localhost"));
    EXPECT_FALSE(socket.tlsStartable()) << "TLS never starts twice";
    // Written before the handshake completes: queued and sent after onSecured.
    EXPECT_EQ(socket.write("hello\n", 6, true), 6u);
    ASSERT_TRUE(loop.runUntil([&] { return client.data.find('\n') != std::string::npos; }));
    EXPECT_EQ(client.events, (std::vector<std::string>{"connected", "secured"}));
    EXPECT_EQ(client.data.substr(0, 6), "olleh\n");
    ASSERT_NE(socket.ssl(), nullptr);
    Norvander::Network::Certificate peer(&socket);
    EXPECT_NE(peer.x509(), nullptr);
    Norvander::Network::Cipher cipher(&socket);
    EXPECT_NE(cipher.cipher(), nullptr);
    EXPECT_TRUE(socket.close());
    EXPECT_TRUE(loop.runUntil([&] { return client.saw("closed") || client.saw("lost"); }));
}

TEST(Tls, ServerTalksToOpensslClient)
{
    auto context = serverContext();
    Testing::Loop loop;
    TlsServer server(&loop, *context, 5.0);
    std::string out = Credentials::get().directory + "/s_client.out";
    Child client("printf 'ping\\n' | exec openssl s_client -quiet -connect 127.0.0.1:" + std::to_string(server.port) +
                 " >" + out + " 2>/dev/null");
    ASSERT_TRUE(loop.runUntil([&] { return !server.peers.empty() && server.peers.back().recorder.data == "ping\n"; }));
    auto &peer = server.peers.back();
    EXPECT_TRUE(peer.recorder.saw("secured"));
    // The echo went back; closing sends close_notify, which ends s_client.
    peer.socket->close();
    ASSERT_TRUE(loop.runUntil([&] { return peer.recorder.saw("closed") || peer.recorder.saw("lost"); }));
    ASSERT_TRUE(client.join(5.0));
    EXPECT_EQ(slurp(out), "ping\n");
}

TEST(Tls, EchoBetweenOwnEndsSurvivesAMoveToAnotherLoop)
{
    OwnEnds ends;
    ASSERT_TRUE(ends.secure());
    auto [loop, server, client, socket] = ends.parts();
    std::string big(300000, 'b');
    EXPECT_EQ(socket.write(big.data(), big.size(), true), big.size());
    ASSERT_TRUE(loop.runUntil([&] { return client.data.size() == big.size(); }));
    EXPECT_EQ(client.data, big);

    socket.detach();
    std::thread worker(
        [&]
        {
            Testing::Loop other;
            socket.attach(&other);
            socket.write("moved", 5, true);
            other.runUntil([&] { return server.peers.back().recorder.data.size() == big.size() + 5; });
            other.runUntil([&] { return client.data.size() == big.size() + 5; });
            socket.detach();
        });
    loop.runUntil([&] { return server.peers.back().recorder.data.size() == big.size() + 5; });
    worker.join();
    socket.attach(&loop);
    ASSERT_TRUE(loop.runUntil([&] { return client.data.size() == big.size() + 5; }));
    EXPECT_EQ(client.data.substr(big.size()), "moved");
}

TEST(Tls, WritableOnlyAfterWait)
{
    OwnEnds ends;
    ASSERT_TRUE(ends.secure());
    auto [loop, server, client, socket] = ends.parts();
    socket.write("x", 1, true);
    ASSERT_TRUE(loop.runUntil([&] { return client.data == "x"; }));
    EXPECT_FALSE(client.saw("writable")) << "a drained TLS output does not report by itself";
    EXPECT_TRUE(socket.wait());
    ASSERT_TRUE(loop.runUntil([&] { return client.saw("writable"); }));
}

TEST(Tls, StartRefusedWhileOutputIsQueuedOrClosing)
{
    Testing::Loop loop;
    Server server(&loop);
    Recorder client;
    TcpSocket socket(&loop, &client);
    ASSERT_TRUE(socket.connect(loopback, server.port, 2.0));
    EXPECT_FALSE(socket.startTls(5.0, nullptr)) << "still connecting";
    ASSERT_TRUE(loop.runUntil([&] { return client.saw("connected") && !server.peers.empty(); }));
    server.peers.back().socket->detach();
    std::string block(1 << 20, 'q');
    for (int i = 0; i < 32; ++i)
        socket.write(block.data(), block.size(), true);
    EXPECT_FALSE(socket.startTls(5.0, nullptr)) << "output queued";
    EXPECT_EQ(socket.ssl(), nullptr);
    socket.close();
    EXPECT_FALSE(socket.startTls(5.0, nullptr)) << "closing";
}

struct SilentPeerCase
{
    const char *name;
    bool handshake; // complete the handshake first, then send half a record
    bool move;      // move the waiting end to another loop before its deadline
};

class TlsSilentPeer : public ::testing::TestWithParam<SilentPeerCase>
{
};

TEST_P(TlsSilentPeer, IsDroppedAfterTheTimeout)
{
    auto context = serverContext();
    Testing::Loop loop;
    // The limit is the handshake's whole deadline too: where one must complete first, it is long enough for a
    // handshake on a busy machine.
    const double timeout = GetParam().handshake ? 2.0 : 0.3;
    TlsServer server(&loop, *context, timeout);
    Recorder client;
    TcpSocket socket(&loop, &client);
    ASSERT_TRUE(Testing::connectTo(loop, socket, client, server));
    if (GetParam().handshake)
    {
        ASSERT_TRUE(socket.startTls(5.0, nullptr));
        ASSERT_TRUE(
            loop.runUntil([&] { return client.saw("secured") && server.peers.back().recorder.saw("secured"); }));
        // An application-data record header announcing 64 bytes, and 3 of them.
        const char half[] = "\x17\x03\x03\x00\x40"
                            "abc";
        ASSERT_EQ(::write(socket.descriptor(), half, 8), 8);
    }
    auto &peer = server.peers.back();
    loop.runFor(timeout / 2);
    EXPECT_FALSE(peer.recorder.saw("lost")) << "not before the time-out";
    Testing::Loop other;
    Testing::Loop &waiting = GetParam().move ? other : loop;
    if (GetParam().move)
    {
        peer.socket->detach();
        peer.socket->attach(&other);
    }
    double start = ev_time();
    ASSERT_TRUE(waiting.runUntil([&] { return peer.recorder.saw("lost"); }, 3 * timeout));
    // half the limit was left; a new deadline would take the whole of it
    EXPECT_LT(ev_time() - start, GetParam().handshake ? 0.9 * timeout : 2 * timeout)
        << "the deadline it had, not a new one";
}

INSTANTIATE_TEST_SUITE_P(Table, TlsSilentPeer,
                         ::testing::Values(SilentPeerCase{"DuringTheHandshake", false, false},
                                           SilentPeerCase{"InTheMiddleOfARecord", true, false},
                                           SilentPeerCase{"MovedToAnotherLoopWhileWaiting", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Tls, AHandshakeHasOneDeadlineHoweverThePeerDripsItsPart)
{
    // A ClientHello's record header, then one byte of it every 0.1 s: every read finds a little more, none is enough.
    auto context = serverContext();
    Testing::Loop loop;
    TlsServer server(&loop, *context, 0.5);
    Recorder client;
    TcpSocket socket(&loop, &client);
    ASSERT_TRUE(Testing::connectTo(loop, socket, client, server));
    ASSERT_EQ(::write(socket.descriptor(), "\x16\x03\x01\x02\x00", 5), 5);
    auto &peer = server.peers.back();
    const double start = ev_time();
    while (!peer.recorder.saw("lost") && ev_time() - start < 5.0)
    {
        ASSERT_EQ(::write(socket.descriptor(), "\x01", 1), 1);
        loop.runFor(0.1);
    }
    ASSERT_TRUE(peer.recorder.saw("lost"));
    EXPECT_LT(ev_time() - start, 1.5) << "the deadline was moved by the drip";
    EXPECT_TRUE(peer.socket->tlsExpired());
    EXPECT_TRUE(peer.socket->tlsErrors().empty());
}

TEST(Tls, EachConnectionKeepsItsOwnErrors)
{
    // Two failed handshakes on one thread: one refused (an HTTP request on the TLS port), one timed out after it.
    // Neither reads the other's errors, and none is left on the thread's queue for a third.
    auto context = serverContext();
    Testing::Loop loop;
    TlsServer server(&loop, *context, 0.5);
    Recorder refusedEnd, silentEnd;
    TcpSocket refused(&loop, &refusedEnd), silent(&loop, &silentEnd);
    ASSERT_TRUE(Testing::connectTo(loop, silent, silentEnd, server));
    auto &waiting = server.peers.back();
    ASSERT_TRUE(Testing::connectTo(loop, refused, refusedEnd, server));
    auto &request = server.peers.back();
    const char get[] = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_EQ(::write(refused.descriptor(), get, sizeof get - 1), static_cast<ssize_t>(sizeof get - 1));
    ASSERT_TRUE(loop.runUntil([&] { return request.recorder.saw("lost"); }));
    EXPECT_FALSE(request.socket->tlsExpired());
    ASSERT_FALSE(request.socket->tlsErrors().empty());
    EXPECT_NE(request.socket->tlsErrors().front().find("http request"), std::string::npos)
        << request.socket->tlsErrors().front();
    EXPECT_EQ(Norvander::OpenSSL::ERR_get_error(), 0u);
    ASSERT_TRUE(loop.runUntil([&] { return waiting.recorder.saw("lost"); }));
    EXPECT_TRUE(waiting.socket->tlsExpired());
    EXPECT_TRUE(waiting.socket->tlsErrors().empty());
}

TEST(Tls, CloseDuringTheHandshakeClosesAfterIt)
{
    OwnEnds ends;
    ASSERT_TRUE(ends.secure());
    auto [loop, server, client, socket] = ends.parts();
    EXPECT_TRUE(socket.close());
    ASSERT_TRUE(loop.runUntil([&] { return client.saw("closed") || client.saw("lost"); }));
    EXPECT_EQ(client.events, (std::vector<std::string>{"connected", "secured", "closed"}));
}

} // namespace

namespace
{

// A sender that paces itself with unbuffered writes and wait(), as bulk
// producers do; the receiver drops what it gets.
class Pacer : public Norvander::Network::TcpHandler
{
public:
    explicit Pacer(size_t total) : _total(total) {}
    void onSecured(TcpSocket *socket) override { pump(socket); }
    void onWritable(TcpSocket *socket) override { pump(socket); }
    void pump(TcpSocket *socket)
    {
        static const std::string block(256 * 1024, 'p');
        while (sent < _total)
        {
            size_t n = socket->write(block.data(), std::min(block.size(), _total - sent), false);
            sent += n;
            if (n < block.size()) break;
        }
        if (sent < _total) socket->wait();
    }
    size_t sent = 0;

private:
    size_t _total;
};

TEST(Tls, UnbufferedWritesPacedByWaitDeliverEverything)
{
    auto context = serverContext();
    Testing::Loop loop;
    TlsServer server(&loop, *context, 5.0);
    constexpr size_t total = 32u << 20;
    Pacer pacer(total);
    TcpSocket socket(&loop, &pacer);
    ASSERT_TRUE(socket.connect(loopback, server.port, 2.0));
    ASSERT_TRUE(loop.runUntil([&] { return socket.state() == TcpSocket::Connected; }));
    ASSERT_TRUE(socket.startTls(5.0, nullptr));
    ASSERT_TRUE(loop.runUntil([&] { return !server.peers.empty(); }));
    server.peers.back().recorder.echo = false;
    ASSERT_TRUE(loop.runUntil([&] { return server.peers.back().recorder.data.size() == total; }, 30.0))
        << "sent " << pacer.sent << " received " << server.peers.back().recorder.data.size();
}

} // namespace

namespace
{

// TLS 1.3 servers send session tickets after the handshake: a client that then
// waits between records is idle, not stuck in the middle of one.
TEST(Tls, AnIdleConnectionBetweenRecordsIsKept)
{
    auto context = serverContext();
    Testing::Loop loop;
    TlsServer server(&loop, *context, 5.0);
    Recorder client;
    TcpSocket socket(&loop, &client);
    ASSERT_TRUE(socket.connect(loopback, server.port, 2.0));
    ASSERT_TRUE(loop.runUntil([&] { return client.saw("connected"); }));
    ASSERT_TRUE(socket.startTls(0.3, nullptr));
    ASSERT_TRUE(loop.runUntil([&] { return client.saw("secured"); }));
    loop.runFor(0.8);
    EXPECT_FALSE(client.saw("lost"));
    socket.write("still", 5, true);
    EXPECT_TRUE(loop.runUntil([&] { return client.data == "still"; }));
}

} // namespace

namespace
{

/// Hands its connection over inside the first onData, as a server does that
/// gives a request to a worker thread, and counts what it is told meanwhile.
class HandOver : public Norvander::Network::TcpHandler
{
public:
    void onData(TcpSocket *socket, Norvander::Network::Buffer *buffer) override
    {
        if (detached) ++whileDetached;
        data.append(buffer->begin(), buffer->end());
        buffer->shrink(buffer->size());
        if (!detached)
        {
            socket->detach();
            detached = true;
        }
    }
    bool detached = false;
    int whileDetached = 0;
    std::string data;
};

// A record larger than one read of the input buffer: the rest of it is already
// decrypted inside OpenSSL when the handler detaches.
TEST(Tls, ADetachInsideOnDataStopsEventsAndLosesNothingOfTheRecord)
{
    OwnEnds ends;
    ASSERT_TRUE(ends.secure());
    auto [loop, server, client, socket] = ends.parts();
    ASSERT_TRUE(loop.runUntil([&] { return client.saw("secured") && !server.peers.empty(); }));
    auto &peer = server.peers.back();
    ASSERT_TRUE(loop.runUntil([&] { return peer.recorder.saw("secured"); }));
    HandOver handover;
    peer.socket->handler(&handover);
    std::string record(16000, 'r');
    ASSERT_EQ(socket.write(record.data(), record.size(), true), record.size());
    ASSERT_TRUE(loop.runUntil([&] { return handover.detached; }));
    loop.runFor(0.2);
    EXPECT_EQ(handover.whileDetached, 0) << "a detached socket reports nothing";
    peer.socket->attach(&loop);
    peer.socket->report();
    EXPECT_TRUE(loop.runUntil([&] { return handover.data.size() == record.size(); }, 2.0))
        << "received " << handover.data.size();
}

// While TLS waits for the socket to take more output, bytes from the peer that
// it cannot read yet must not wake the loop again and again.
TEST(Tls, WaitingToWriteDoesNotSpinOnPeerData)
{
    OwnEnds ends;
    ASSERT_TRUE(ends.secure());
    auto [loop, server, client, socket] = ends.parts();
    ASSERT_TRUE(loop.runUntil([&] { return !server.peers.empty() && server.peers.back().recorder.saw("secured"); }));
    ASSERT_TRUE(loop.runUntil([&] { return client.saw("secured"); }));
    auto &peer = server.peers.back();
    peer.socket->detach(); // the peer stops reading, so our output backs up
    std::string block(1 << 20, 'w');
    for (int i = 0; i < 16; ++i)
        socket.write(block.data(), block.size(), true);
    loop.runFor(0.1);
    ASSERT_EQ(peer.socket->write("ping", 4, true), 4u);
    unsigned before = ev_iteration(loop.loop());
    loop.runFor(0.3);
    EXPECT_LT(ev_iteration(loop.loop()) - before, 100u) << "loop passes in 0.3 s";
}

} // namespace

namespace
{

TEST(Tls, ADetachInsideOnWritableStopsTheReadOfTheSameEvent)
{
    OwnEnds ends;
    ASSERT_TRUE(ends.secure());
    auto [loop, server, client, socket] = ends.parts();
    ASSERT_TRUE(loop.runUntil([&] { return client.saw("secured") && !server.peers.empty(); }));
    ASSERT_TRUE(loop.runUntil([&] { return server.peers.back().recorder.saw("secured"); }));
    loop.runFor(0.1); // session tickets read
    server.peers.back().recorder.echo = false;
    std::string later;
    EXPECT_EQ(Testing::detachInsideOnWritable(loop, socket, *server.peers.back().socket, later),
              std::vector<std::string>{"writable"});
    EXPECT_EQ(later, "both");
}

} // namespace

namespace
{

// Callers describe every connection's security; a plain one has none to show.
TEST(Tls, APlainSocketHasNoCipherAndNoPeerCertificate)
{
    Testing::Loop loop;
    Server server(&loop);
    Recorder client;
    TcpSocket socket(&loop, &client);
    ASSERT_TRUE(Testing::connectTo(loop, socket, client, server));
    Norvander::Network::Cipher cipher(&socket);
    EXPECT_EQ(cipher.cipher(), nullptr);
    EXPECT_EQ(cipher.name(), nullptr);
    EXPECT_THROW(Norvander::Network::Certificate certificate(&socket), std::invalid_argument);
}

} // namespace
