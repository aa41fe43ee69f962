#pragma once
#include "foundation/event/watchable.h"
#include "network/peeraddress.h"
#include "network/socketaddress.h"
#include "network/tcphandler.h"
#include "network/tcpsocket.h"

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::Httpd
{

/**
 * An accepted connection before and while its requests are handled. A
 * Watchable, because handlers may delete the connection inside callbacks.
 */
class Premature : private Network::TcpHandler, public Event::Watchable
{
public:
    enum State : int
    {
        securing = 0,
        header = 1,
        chunksize = 2,
        chunk = 3,
        body = 4,
        closed = 5,
        responding = 6,
        unexpected = 7,
        lost = 8
    };

    Premature(const Premature &) = delete;
    Premature &operator=(const Premature &) = delete;
    ~Premature() override = default;

    /// True when closing (or already closed); in `lost` it deletes the object.
    bool close();
    const Network::SocketAddress &local() const { return _local; }
    const Network::PeerAddress &peer() const { return _peer; }
    int state() const { return _state; }

protected:
    /// Accepts the pending connection of `listener` on `loop`; throws std::runtime_error.
    Premature(Event::Loop *loop, Network::TcpSocket *listener);
    Network::TcpHandler *tcpHandler() { return this; }

    Network::TcpSocket _socket;
    Network::SocketAddress _local;
    Network::PeerAddress _peer;
    int _state = header;
};

} // namespace Norvander::Httpd
