#pragma once
#include "network/netaddress.h"

namespace Norvander::Network
{

class TcpSocket;
class ProxyHeader;

/// The remote address of a socket (getpeername), or the source of a PROXY header.
class PeerAddress : public NetAddress
{
public:
    /// Throws std::runtime_error (strerror) when getpeername fails.
    explicit PeerAddress(const TcpSocket *socket);
    explicit PeerAddress(int descriptor);
    explicit PeerAddress(const ProxyHeader &header);
};

} // namespace Norvander::Network
