#pragma once
// A TcpHandler that writes down what happened, and a loopback server for it.
#include "loop.h"
#include "network/buffer.h"
#include "network/socketaddress.h"
#include "network/tcpsocket.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Testing
{

using Norvander::Network::Buffer;
using Norvander::Network::TcpSocket;

class Recorder : public Norvander::Network::TcpHandler
{
public:
    std::vector<std::string> events;
    std::string data;
    bool echo = false;
    bool closeOnEnd = false;
    TcpSocket *movedTo = nullptr;

    void onFailure(TcpSocket *) override { events.push_back("failure"); }
    void onTimeout(TcpSocket *) override { events.push_back("timeout"); }
    void onConnected(TcpSocket *) override { events.push_back("connected"); }
    void onClosed(TcpSocket *) override { events.push_back("closed"); }
    void onLost(TcpSocket *) override { events.push_back("lost"); }
    void onSecured(TcpSocket *) override { events.push_back("secured"); }
    void onWritable(TcpSocket *) override { events.push_back("writable"); }
    void onConnect(TcpSocket *) override { events.push_back("connect"); }
    void onMoved(TcpSocket *, TcpSocket *to) override
    {
        events.push_back("moved");
        movedTo = to;
    }
    void onData(TcpSocket *socket, Buffer *buffer) override
    {
        std::string chunk(buffer->begin(), buffer->end());
        buffer->shrink(buffer->size());
        data += chunk;
        if (echo) socket->write(chunk.data(), chunk.size(), true);
    }
    bool saw(const std::string &event) const
    {
        for (const auto &e : events)
            if (e == event) return true;
        return false;
    }
};

/// Accepts every connection on 127.0.0.1; each accepted socket reports to its own Recorder.
class Server : public Norvander::Network::TcpHandler
{
public:
    struct Peer
    {
        Recorder recorder;
        std::unique_ptr<TcpSocket> socket;
    };

    explicit Server(Norvander::Event::Loop *loop, bool echo = false, uint16_t at = 0, const char *address = "127.0.0.1")
        : _socket(loop, this), _echo(echo)
    {
        _socket.listen(DNS::Ip(address), at, false);
        port = Norvander::Network::SocketAddress(&_socket).port();
    }

    void onConnect(TcpSocket *listening) override
    {
        peers.emplace_back();
        auto &peer = peers.back();
        peer.recorder.echo = _echo;
        peer.socket = std::make_unique<TcpSocket>(listening->loop(), listening, &peer.recorder);
        if (onAccepted) onAccepted(peer);
    }

    /// Runs right after the accept, before the loop reads anything from the new socket.
    std::function<void(Peer &)> onAccepted;

    uint16_t port = 0;
    std::list<Peer> peers;
    TcpSocket &socket() { return _socket; }

private:
    TcpSocket _socket;
    bool _echo;
};

/// Connects `socket`, which reports to `client`, to a loopback `server` (a Server or a TLS one with
/// the same members) and runs the loop until the client saw the connection and the server took it.
template <typename Listener>
::testing::AssertionResult connectTo(Loop &loop, TcpSocket &socket, const Recorder &client, const Listener &server)
{
    if (!socket.connect(DNS::Ip("127.0.0.1"), server.port, 2.0))
        return ::testing::AssertionFailure() << "connect refused";
    if (!loop.runUntil([&] { return client.saw("connected") && !server.peers.empty(); }))
        return ::testing::AssertionFailure() << "no connection within the time";
    return ::testing::AssertionSuccess();
}

/**
 * Makes `socket` readable (bytes from `peer`) and writable in one loop pass,
 * with a handler that detaches it inside onWritable as one does that hands the
 * connection to another thread. Returns what that handler saw until it was
 * attached again, and fills `later` with the bytes it got after that.
 */
inline std::vector<std::string> detachInsideOnWritable(Loop &loop, TcpSocket &socket, TcpSocket &peer,
                                                       std::string &later)
{
    struct Detacher : Recorder
    {
        void onWritable(TcpSocket *socket) override
        {
            Recorder::onWritable(socket);
            socket->detach();
        }
        void onData(TcpSocket *socket, Buffer *buffer) override
        {
            if (!events.empty() && events.back() == "writable") events.push_back("data while detached");
            Recorder::onData(socket, buffer);
        }
    } detacher;
    Norvander::Network::TcpHandler *previous = socket.handler();
    socket.handler(&detacher);
    socket.detach();
    peer.write("both", 4, true);
    loop.runFor(0.1);
    if (socket.wait()) socket.attach(&loop);
    loop.runUntil([&] { return detacher.saw("writable"); });
    loop.runFor(0.1);
    std::vector<std::string> seen = detacher.events;
    socket.attach(&loop);
    loop.runUntil([&] { return detacher.data == "both"; });
    later = detacher.data;
    socket.handler(previous);
    return seen;
}

} // namespace Testing
