#pragma once
#include "network/tcpsocket.h"

#include <vector>

class IpAddresses;

namespace Config
{
class PortRange;
}

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::Network
{
class TcpHandler;
}

namespace Smtp
{

/**
 * The listening sockets of one SMTP worker for one list of ports: one socket per
 * address and port, all reporting waiting connections to the same handler on
 * the worker's loop. With port reuse every worker binds the same addresses and
 * ports and the kernel spreads the connections over them. Made on any thread
 * before the worker runs; used and destroyed on the worker's thread (or after
 * it has ended).
 */
class Sockets
{
public:
    /**
     * Listens on every address with every port, in that order. Throws
     * std::runtime_error "Could not listen on port <port>" when one cannot be
     * bound, with ", Kestrom must be started as root" for a privileged port when
     * the process is not root. An empty list of ports gives no sockets.
     */
    Sockets(Norvander::Event::Loop *loop, const IpAddresses &addresses, const Config::PortRange &ports,
            Norvander::Network::TcpHandler *handler, bool reuse);
    Sockets(const Sockets &) = delete;
    Sockets &operator=(const Sockets &) = delete;
    virtual ~Sockets() = default;

    /// Stops watching: the sockets stay bound and connections wait in the backlog.
    void pause();
    /// Watches every socket again.
    void resume();
    /// Closes and forgets every socket; pause and resume do nothing afterwards.
    void close();

    /// Whether the socket is one of these.
    bool contains(const Norvander::Network::TcpSocket *socket) const;
    size_t size() const { return _sockets.size(); }

private:
    Norvander::Event::Loop *_loop;
    std::vector<Norvander::Network::TcpSocket> _sockets;
};

} // namespace Smtp
