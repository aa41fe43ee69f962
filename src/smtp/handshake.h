#pragma once
#include "network/httpproxyhandshake.h"
#include "network/sockshandshake.h"

namespace Net
{

/**
 * The end of a SOCKS5 or HTTP CONNECT handshake that an external MTA started on
 * a connected socket: whichever handshake ran, the handler deletes it and then
 * hears `onCompleted` or `onFailed` once. Runs on the socket's loop; the derived
 * handler may destroy itself in either call.
 */
class HandshakeHandler : private Norvander::Network::SocksHandler, private Norvander::Network::HttpProxyHandler
{
public:
    ~HandshakeHandler() override = default;

    /**
     * Start a handshake that reports here and is deleted when it ends. Inline, so that the sending MTA's facts in
     * the delivery state can start one without linking the SMTP layer. Throw when the socket is not connected.
     */
    void socks(Norvander::Network::TcpSocket *socket, const DNS::Ip &address, unsigned long port)
    {
        new Norvander::Network::SocksHandshake(socket, address, port, this);
    }
    void http(Norvander::Network::TcpSocket *socket, const DNS::Ip &address, unsigned long port)
    {
        new Norvander::Network::HttpProxyHandshake(socket, address, port, this);
    }

protected:
    virtual void onCompleted() = 0;
    /// `description` is the handshake's own reason, valid during the call.
    virtual void onFailed(const char *description) = 0;

private:
    void onCompleted(Norvander::Network::SocksHandshake *handshake,
                     const Norvander::Network::SocksReply &reply) override;
    void onFailed(Norvander::Network::SocksHandshake *handshake) override;
    void onCompleted(Norvander::Network::HttpProxyHandshake *handshake,
                     const Norvander::Network::HttpProxyReply &reply) override;
    void onFailed(Norvander::Network::HttpProxyHandshake *handshake) override;
};

} // namespace Net
