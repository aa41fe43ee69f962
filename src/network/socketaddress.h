#pragma once
#include "network/netaddress.h"

namespace Norvander::Network
{

class TcpSocket;
class ProxyHeader;

/// The local address of a socket (getsockname), or the destination of a PROXY header.
class SocketAddress : public NetAddress
{
public:
    /// Throws std::runtime_error (strerror) when getsockname fails.
    explicit SocketAddress(const TcpSocket *socket);
    explicit SocketAddress(int descriptor);
    explicit SocketAddress(const ProxyHeader &header);
};

} // namespace Norvander::Network
