#include "network/httpproxyhandshake.h"

#include "foundation/event/monitor.h"
#include "network/buffer.h"
#include "network/tcpsocket.h"

#include <cstdlib>
#include <stdexcept>

namespace Norvander::Network
{

HttpProxyHandshake::HttpProxyHandshake(TcpSocket *socket, const DNS::Ip &address, unsigned long port,
                                       HttpProxyHandler *handler)
    : _socket(socket), _previous(socket->handler()), _handler(handler), _address(address), _port(port)
{
    if (!socket->connected()) throw std::runtime_error("socket should be connected");
    std::string text = request(address, port);
    socket->handler(this);
    socket->write(text.data(), text.size(), true);
}

std::string HttpProxyHandshake::request(const DNS::Ip &address, unsigned long port)
{
    DNS::Printable printable(address);
    std::string authority;
    if (address.version() == 6) authority.push_back('[');
    authority.append(printable.data(), printable.size());
    if (address.version() == 6) authority.push_back(']');
    authority.push_back(':');
    authority.append(std::to_string(port));
    // HTTP/1.1 requires a Host header on every request, CONNECT included.
    std::string text("CONNECT ");
    text.append(authority).append(" HTTP/1.1\r\nHost: ").append(authority).append("\r\n\r\n");
    return text;
}

HttpProxyHandshake::~HttpProxyHandshake()
{
    restore();
}

void HttpProxyHandshake::restore()
{
    // Once given back the socket is its owner's again, who may destroy it before this handshake.
    if (_restored) return;
    _restored = true;
    if (_socket && _socket->handler() == this) _socket->handler(_previous);
}

bool HttpProxyHandshake::accepted() const
{
    if (_head.compare(0, 7, "HTTP/1.") != 0 || _head.size() < 16) return false;
    long code = std::strtol(_head.c_str() + 9, nullptr, 10);
    return code >= 200 && code <= 299;
}

void HttpProxyHandshake::onData(TcpSocket *socket, Buffer *buffer)
{
    (void)socket;
    while (!_complete && !buffer->empty())
    {
        char chunk[256];
        size_t n = buffer->copyto(chunk, 0, sizeof chunk);
        size_t before = _head.size();
        _head.append(chunk, n);
        // The end marker may straddle two chunks: search the whole head.
        size_t end = _head.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
        if (end == std::string::npos)
        {
            buffer->shrink(n);
            continue;
        }
        _head.resize(end + 4);
        buffer->shrink(_head.size() - before);
        _complete = true;
    }
    if (!_complete) return;

    restore();
    TcpSocket *target = _socket;
    TcpHandler *previous = _previous;
    Event::Monitor alive(buffer);
    if (accepted())
        _handler->onCompleted(this, HttpProxyReply(_head));
    else
        _handler->onFailed(this);
    if (alive.valid() && !buffer->empty() && previous) previous->onData(target, buffer);
}

void HttpProxyHandshake::onLost(TcpSocket *socket)
{
    TcpHandler *previous = _previous;
    _error = "proxy server unexpectedly closed connection";
    restore();
    _handler->onFailed(this);
    if (previous) previous->onLost(socket);
}

void HttpProxyHandshake::onClosed(TcpSocket *socket)
{
    TcpHandler *previous = _previous;
    _error = "client closed connection during handshake";
    restore();
    _handler->onFailed(this);
    if (previous) previous->onClosed(socket);
}

void HttpProxyHandshake::onMoved(TcpSocket *from, TcpSocket *to)
{
    _socket = to;
    if (_previous) _previous->onMoved(from, to);
}

const char *HttpProxyHandshake::error() const
{
    if (_error) return _error;
    if (!_complete) return "incomplete reply received from server";
    if (_head.compare(0, 7, "HTTP/1.") != 0 || _head.size() < 16) return "invalid reply received from server";
    return "request failed";
}

} // namespace Norvander::Network
