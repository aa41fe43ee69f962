/*
 * Opens one listening socket per address and port at construction, then only switches the watching
 * of them on and off or drops them. The vector filled by the constructor is the one state the
 * other methods walk, so once close() has emptied it they find nothing to do.
 */
#include "smtp/sockets.h"

#include "config/ipaddresses.h"
#include "config/portrange.h"

#include <unistd.h>

#include <stdexcept>
#include <string>

namespace Smtp
{

Sockets::Sockets(Norvander::Event::Loop *loop, const IpAddresses &addresses, const Config::PortRange &ports,
                 Norvander::Network::TcpHandler *handler, bool reuse)
    : _loop(loop)
{
    // Reserved up front: a listening socket's watcher points at it, so it must never move.
    _sockets.reserve(addresses.size() * ports.size());
    for (const auto &address : addresses)
        for (uint16_t port : ports)
        {
            auto &socket = _sockets.emplace_back(loop, handler);
            if (socket.listen(address, port, reuse)) continue;
            std::string message = "Could not listen on port " + std::to_string(port);
            if (port <= 1024 && getuid() != 0) message += ", Kestrom must be started as root";
            // Throwing here destroys the vector, and with it the sockets that were already
            // listening.
            throw std::runtime_error(message);
        }
}

void Sockets::pause()
{
    for (auto &socket : _sockets)
        socket.detach();
}

void Sockets::resume()
{
    for (auto &socket : _sockets)
        socket.attach(_loop);
}

void Sockets::close()
{
    _sockets.clear();
}

bool Sockets::contains(const Norvander::Network::TcpSocket *socket) const
{
    // Compares addresses, not contents, which works because the elements stay where they were
    // built.
    for (const auto &own : _sockets)
        if (&own == socket) return true;
    return false;
}

} // namespace Smtp
