#include "browse/proxyhandshake.h"

#include "network/peeraddress.h"
#include "network/proxyheader.h"
#include "network/tcpsocket.h"

#include <string>

namespace Norvander::Browse
{

bool ProxyHandshake::execute(Network::TcpSocket *socket)
{
    try
    {
        switch (_type)
        {
        case 1:
            _socks = std::make_unique<Network::SocksHandshake>(socket, _address, _port, this);
            return true;
        case 0:
            _http = std::make_unique<Network::HttpProxyHandshake>(socket, _address, _port, this);
            return true;
        case 2:
            return proxyheader(socket);
        default:
            return false;
        }
    }
    catch (const std::exception &)
    {
        return false;
    }
}

bool ProxyHandshake::proxyheader(Network::TcpSocket *socket)
{
    Network::PeerAddress peer(socket);
    Network::ProxyHeader header(peer.address(), peer.port(), _address, _port);
    if (socket->write(reinterpret_cast<const char *>(header.data()), header.size()) < 1) return false;
    _handler->onCompleted(this);
    return true;
}

void ProxyHandshake::onCompleted(Network::SocksHandshake *handshake, const Network::SocksReply &reply)
{
    (void)handshake;
    (void)reply;
    _socks.reset();
    _handler->onCompleted(this);
}

void ProxyHandshake::onFailed(Network::SocksHandshake *handshake)
{
    std::string error = handshake->error() == nullptr ? "proxy handshake failed" : handshake->error();
    _socks.reset();
    _handler->onFailed(this, error.c_str());
}

void ProxyHandshake::onCompleted(Network::HttpProxyHandshake *handshake, const Network::HttpProxyReply &reply)
{
    (void)handshake;
    (void)reply;
    _http.reset();
    _handler->onCompleted(this);
}

void ProxyHandshake::onFailed(Network::HttpProxyHandshake *handshake)
{
    std::string error = handshake->error() == nullptr ? "proxy handshake failed" : handshake->error();
    _http.reset();
    _handler->onFailed(this, error.c_str());
}

} // namespace Norvander::Browse
