#pragma once
#include "dns/resolver/ip.h"
#include "network/httpproxyhandshake.h"
#include "network/sockshandshake.h"

#include <cstdint>
#include <memory>

namespace Norvander::Network
{
class TcpSocket;
}

namespace Norvander::Browse
{

/// The proxy-specific handshake on a socket that is connected to the proxy.
class ProxyHandshake : public Network::SocksHandler, public Network::HttpProxyHandler
{
public:
    class Handler
    {
    public:
        virtual void onCompleted(const ProxyHandshake *handshake) = 0;
        virtual void onFailed(const ProxyHandshake *handshake, const char *message) = 0;

    protected:
        ~Handler() = default;
    };

    ProxyHandshake(const DNS::Ip &address, uint16_t port, int type, Handler *handler)
        : _address(address), _port(port), _type(type), _handler(handler)
    {
    }
    ~ProxyHandshake() override = default;

    /// True when the handshake started, or for the PROXY header, is done already.
    bool execute(Network::TcpSocket *socket);
    bool proxyheader(Network::TcpSocket *socket);
    int type() const { return _type; }

private:
    void onCompleted(Network::SocksHandshake *handshake, const Network::SocksReply &reply) override;
    void onFailed(Network::SocksHandshake *handshake) override;
    void onCompleted(Network::HttpProxyHandshake *handshake, const Network::HttpProxyReply &reply) override;
    void onFailed(Network::HttpProxyHandshake *handshake) override;

    DNS::Ip _address;
    uint16_t _port;
    int _type;
    Handler *_handler;
    std::unique_ptr<Network::SocksHandshake> _socks;
    std::unique_ptr<Network::HttpProxyHandshake> _http;
};

} // namespace Norvander::Browse
