#pragma once
#include "dns/resolver/ip.h"
#include "network/tcphandler.h"

#include <cstddef>

namespace Norvander::Network
{

class SocksHandshake;

/// The proxy's reply in its wire form.
class SocksReply
{
public:
    SocksReply(const unsigned char *data, size_t size) : _data(data), _size(size) {}
    const unsigned char *data() const { return _data; }
    size_t size() const { return _size; }

private:
    const unsigned char *_data;
    size_t _size;
};

class SocksHandler
{
public:
    /// The socket has its previous handler back; the handler may destroy the handshake.
    virtual void onCompleted(SocksHandshake *handshake, const SocksReply &reply)
    {
        (void)handshake;
        (void)reply;
    }
    /// Read error() for the reason; the handler may destroy the handshake.
    virtual void onFailed(SocksHandshake *handshake) { (void)handshake; }
    virtual ~SocksHandler() = default;
};

/**
 * A SOCKS5 CONNECT (no authentication) on a connected socket. Takes the
 * socket's handler place until the reply arrived, gives it back before
 * reporting, and passes bytes after the reply on to the previous handler.
 * Owned by its creator; destroying it early gives the handler place back.
 */
class SocksHandshake : private TcpHandler
{
public:
    /// Throws "socket should be connected".
    SocksHandshake(TcpSocket *socket, const DNS::Ip &address, unsigned long port, SocksHandler *handler);
    ~SocksHandshake() override;

    const char *error() const;
    TcpSocket *socket() const { return _socket; }

private:
    void onData(TcpSocket *socket, Buffer *buffer) override;
    void onLost(TcpSocket *socket) override;
    void onClosed(TcpSocket *socket) override;
    void onMoved(TcpSocket *from, TcpSocket *to) override;
    void restore();
    void finish(Buffer *buffer);
    void fail();

    TcpSocket *_socket;
    bool _restored = false;
    TcpHandler *_previous;
    SocksHandler *_handler;
    DNS::Ip _address;
    unsigned long _port;
    const char *_error = nullptr;
    int _method = -1;
    unsigned char _reply[512] = {};
    size_t _received = 0;
    size_t _expected = 0;
};

} // namespace Norvander::Network
