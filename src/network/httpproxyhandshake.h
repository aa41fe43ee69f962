#pragma once
#include "dns/resolver/ip.h"
#include "network/tcphandler.h"

#include <string>

namespace Norvander::Network
{

class HttpProxyHandshake;

/// The proxy's reply head as text, empty line included.
class HttpProxyReply : public std::string
{
public:
    using std::string::string;
    explicit HttpProxyReply(const std::string &head) : std::string(head) {}
};

class HttpProxyHandler
{
public:
    /// The socket has its previous handler back; the handler may destroy the handshake.
    virtual void onCompleted(HttpProxyHandshake *handshake, const HttpProxyReply &reply)
    {
        (void)handshake;
        (void)reply;
    }
    virtual void onFailed(HttpProxyHandshake *handshake) { (void)handshake; }
    virtual ~HttpProxyHandler() = default;
};

/**
 * An HTTP CONNECT tunnel request on a connected socket; takes the socket's
 * handler place like SocksHandshake and passes bytes after the reply head on.
 */
class HttpProxyHandshake : private TcpHandler
{
public:
    /// Throws "socket should be connected", or strerror when the address cannot be printed.
    HttpProxyHandshake(TcpSocket *socket, const DNS::Ip &address, unsigned long port, HttpProxyHandler *handler);
    ~HttpProxyHandshake() override;

    const char *error() const;
    TcpSocket *socket() const { return _socket; }

    /// The request for a target: CONNECT with a Host header naming the same authority.
    static std::string request(const DNS::Ip &address, unsigned long port);

private:
    void onData(TcpSocket *socket, Buffer *buffer) override;
    void onLost(TcpSocket *socket) override;
    void onClosed(TcpSocket *socket) override;
    void onMoved(TcpSocket *from, TcpSocket *to) override;
    void restore();
    bool accepted() const;

    TcpSocket *_socket;
    bool _restored = false;
    TcpHandler *_previous;
    HttpProxyHandler *_handler;
    DNS::Ip _address;
    unsigned long _port;
    const char *_error = nullptr;
    std::string _head;
    bool _complete = false;
};

} // namespace Norvander::Network
