#pragma once
// A TcpHandler that writes down what happened, and a loopback server for it.
#include "network/buffer.h"
#include "network/socketaddress.h"
#include "network/tcpsocket.h"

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

} // namespace Testing
