/*
 * Runs a SOCKS5 CONNECT as a small state machine driven by onData(). The constructor takes the
 * socket's handler place and sends the greeting; the proxy's method answer triggers the request,
 * and the reply is then collected until its length is known and reached. _method stays negative
 * until the greeting is answered, and _expected stays 0 until the reply's address type is read.
 * Completion, failure and destruction all go through restore(), which acts only once.
 */
#include "network/sockshandshake.h"

#include "foundation/event/monitor.h"
#include "network/buffer.h"
#include "network/tcpsocket.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Norvander::Network
{

SocksHandshake::SocksHandshake(TcpSocket *socket, const DNS::Ip &address, unsigned long port, SocksHandler *handler)
    : _socket(socket), _previous(socket->handler()), _handler(handler), _address(address), _port(port)
{
    // Checked before the handler is swapped, so a throw leaves the socket as it was.
    if (!socket->connected()) throw std::runtime_error("socket should be connected");
    socket->handler(this);
    // Version 5, one method offered, method 0 (no authentication).
    static const char greeting[3] = {5, 1, 0};
    socket->write(greeting, sizeof greeting, true);
}

SocksHandshake::~SocksHandshake()
{
    restore();
}

void SocksHandshake::restore()
{
    // Once given back the socket is its owner's again, who may destroy it before this handshake.
    if (_restored) return;
    _restored = true;
    // Leaves the socket alone if another handler has been installed since.
    if (_socket && _socket->handler() == this) _socket->handler(_previous);
}

void SocksHandshake::fail()
{
    restore();
    _handler->onFailed(this);
}

void SocksHandshake::onData(TcpSocket *socket, Buffer *buffer)
{
    (void)socket;
    if (_method < 0)
    {
        if (buffer->size() < 2) return;
        unsigned char answer[2];
        buffer->copyto(reinterpret_cast<char *>(answer), 0, 2);
        buffer->shrink(2);
        if (answer[0] != 5)
        {
            _error = "unknown SOCKS protocol version";
            return fail();
        }
        _method = answer[1];
        if (_method != 0) return fail();
        // Version 5, command CONNECT, a reserved byte, then address type, address and port: 4 + 4
        // + 2 = 10 bytes for IPv4, 4 + 16 + 2 = 22 for IPv6.
        unsigned char request[22] = {5, 1, 0};
        size_t size = _address.size();
        request[3] = size == 16 ? 4 : 1;
        std::memcpy(request + 4, _address.data(), size);
        request[4 + size] = static_cast<unsigned char>(_port >> 8);
        request[5 + size] = static_cast<unsigned char>(_port);
        _socket->write(reinterpret_cast<const char *>(request), 6 + size, true);
    }
    while (!buffer->empty())
    {
        // Five bytes come first, because a domain name's length is in the fifth; after that only
        // the missing bytes are taken, so those of the next protocol stay in the buffer.
        size_t want = _expected ? _expected - _received : 5 - _received;
        size_t n = buffer->copyto(reinterpret_cast<char *>(_reply + _received), 0, want);
        buffer->shrink(n);
        _received += n;
        if (_expected == 0 && _received >= 5)
        {
            switch (_reply[3])
            {
            case 1:
                _expected = 10;
                break;
            case 4:
                _expected = 22;
                break;
            case 3:
                // Four leading bytes, the length byte, the name and two port bytes: a name of 11
                // gives 18, and the longest, 255, gives 262, which fits _reply.
                _expected = 7 + size_t(_reply[4]);
                break;
            default:
                _error = "unsupported address type in proxy reply";
                return fail();
            }
        }
        // Returns at once, since the handler called by finish() may have destroyed this object.
        if (_expected && _received >= _expected) return finish(buffer);
    }
}

void SocksHandshake::finish(Buffer *buffer)
{
    restore();
    // The handler may destroy this handshake, start TLS (which drops the old
    // input buffer) or destroy the socket: keep what is needed afterwards.
    TcpSocket *socket = _socket;
    TcpHandler *previous = _previous;
    Event::Monitor alive(buffer);
    if (_reply[0] == 5 && _reply[1] == 0)
        _handler->onCompleted(this, SocksReply(_reply, _received));
    else
        _handler->onFailed(this);
    if (alive.valid() && !buffer->empty() && previous) previous->onData(socket, buffer);
}

void SocksHandshake::onLost(TcpSocket *socket)
{
    // Copied first, because fail() may destroy this handshake and its members.
    TcpHandler *previous = _previous;
    _error = "proxy server unexpectedly closed connection";
    fail();
    if (previous) previous->onLost(socket);
}

void SocksHandshake::onClosed(TcpSocket *socket)
{
    TcpHandler *previous = _previous;
    _error = "client closed connection during handshake";
    fail();
    if (previous) previous->onClosed(socket);
}

void SocksHandshake::onMoved(TcpSocket *from, TcpSocket *to)
{
    _socket = to;
    if (_previous) _previous->onMoved(from, to);
}

const char *SocksHandshake::error() const
{
    // The tests follow the order of the handshake, so the reply code is looked up only once a
    // whole reply has arrived.
    if (_error) return _error;
    if (_method < 0) return "no authentication response received";
    if (_method == 255) return "authentication unacceptable";
    if (_expected == 0 || _received < _expected) return "incomplete proxy reply";
    // A reply of another version failed even with code 0, which would read "succeeded".
    if (_reply[0] != 5) return "unknown SOCKS protocol version";
    static const char *const texts[] = {"succeeded",
                                        "general SOCKS server failure",
                                        "connection not allowed by ruleset",
                                        "Network unreachable",
                                        "Host unreachable",
                                        "Connection refused",
                                        "TTL expired",
                                        "Command not supported",
                                        "Address type not supported"};
    unsigned code = _reply[1];
    return code <= 8 ? texts[code] : "unassigned";
}

} // namespace Norvander::Network
