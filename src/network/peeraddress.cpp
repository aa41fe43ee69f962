/*
 * Fills the address and port with a connection's remote end, asked of the kernel or taken from a
 * PROXY header; both socket constructors share one getpeername path.
 */
#include "network/peeraddress.h"

#include "network/proxyheader.h"
#include "network/tcpsocket.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Norvander::Network
{

PeerAddress::PeerAddress(const TcpSocket *socket) : PeerAddress(socket->descriptor()) {}

PeerAddress::PeerAddress(int descriptor)
{
    // Large enough for either family, so an IPv6 peer isn't cut short.
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (getpeername(descriptor, reinterpret_cast<sockaddr *>(&storage), &length) != 0)
        throw std::runtime_error(std::strerror(errno));
    assign(reinterpret_cast<const sockaddr *>(&storage));
}

PeerAddress::PeerAddress(const ProxyHeader &header)
{
    _address = header.source();
    _port = header.sourcePort();
}

} // namespace Norvander::Network
