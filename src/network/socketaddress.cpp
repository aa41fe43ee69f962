/*
 * Fills the address and port with a connection's local end, from getsockname or from the
 * destination in a PROXY header.
 */
#include "network/socketaddress.h"

#include "network/proxyheader.h"
#include "network/tcpsocket.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Norvander::Network
{

SocketAddress::SocketAddress(const TcpSocket *socket) : SocketAddress(socket->descriptor()) {}

SocketAddress::SocketAddress(int descriptor)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (getsockname(descriptor, reinterpret_cast<sockaddr *>(&storage), &length) != 0)
        throw std::runtime_error(std::strerror(errno));
    assign(reinterpret_cast<const sockaddr *>(&storage));
}

SocketAddress::SocketAddress(const ProxyHeader &header)
{
    // The header's destination can differ from this socket's own local address, which isn't
    // consulted here.
    _address = header.destination();
    _port = header.destinationPort();
}

} // namespace Norvander::Network
