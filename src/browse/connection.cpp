#include "browse/connection.h"

#include "browse/fixedheaders.h"
#include "browse/handler.h"
#include "browse/header.h"
#include "browse/proxy.h"
#include "dns/hostname.h"
#include "foundation/event/loop.h"
#include "foundation/event/monitor.h"
#include "network/buffer.h"
#include "network/proxyheader.h"

#include <ev.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Norvander::Browse
{

namespace
{

/// Chunk sizes above this many hex digits cannot be honest.
constexpr size_t maximumChunkDigits = 15;

/// Heads beyond this are refused: a server must not make the client buffer without end before any body.
constexpr size_t maximumHead = 1024 * 1024;

int hexdigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

Connection::Connection(Event::Loop *loop, const Dns::Hostname *host, const FixedHeaders *fixed, const DNS::Ip &local,
                       const DNS::Ip &remote, uint16_t port, double timeout, const Via *via, Browse::Handler *handler)
    : _loop(loop), _socket(loop, this), _timer(loop, timeout, 0.0, this), _timeout(timeout), _host(host), _fixed(fixed),
      _handler(handler), _port(port)
{
    _deadline = now() + timeout;
    bool started = false;
    if (via == nullptr)
        started = _socket.connect(local, remote, port, timeout);
    else
    {
        _handshake = std::make_unique<ProxyHandshake>(remote, port, via->type(), this);
        started = _socket.connect(local, via->address(), via->port(), timeout);
    }
    if (!started) throw std::runtime_error("failed to connect");
}

Connection::~Connection() = default;

double Connection::now() const
{
    return ev_now(_loop->loop());
}

size_t Connection::write(const char *data, size_t size)
{
    if (size > sizeof(_output))
    {
        flush();
        return _socket.write(data, size);
    }
    if (_buffered + size > sizeof(_output)) flush();
    memcpy(_output + _buffered, data, size);
    _buffered += size;
    return size;
}

void Connection::flush()
{
    if (_buffered == 0) return;
    _socket.write(_output, _buffered);
    _buffered = 0;
}

size_t Connection::request(const char *method, const char *path)
{
    return request(method, path, path == nullptr ? 0 : strlen(path));
}

size_t Connection::request(const char *method, const char *path, size_t length)
{
    flush();
    _hostGiven = _fixed != nullptr && _fixed->hostGiven();
    _userAgentGiven = _fixed != nullptr && _fixed->userAgentGiven();
    _headRequest = strcmp(method, "HEAD") == 0;
    if (path == nullptr) length = 0;
    bool slash = length > 0 && path[0] == '/';
    size_t written = write(method, strlen(method));
    written += write(slash ? " " : " /", slash ? 1 : 2);
    written += write(path == nullptr ? "" : path, length);
    written += write(" HTTP/1.1\r\n", 11);
    if (_fixed != nullptr) written += write(_fixed->text().data(), _fixed->text().size());
    return written;
}

size_t Connection::header(const char *line, size_t length)
{
    if (FixedHeaders::isHostLine(line, length)) _hostGiven = true;
    if (FixedHeaders::isUserAgentLine(line, length)) _userAgentGiven = true;
    return write(line, length) + write("\r\n", 2);
}

size_t Connection::header(const char *name, size_t nameLength, const char *value, size_t valueLength)
{
    if (FixedHeaders::isHostName(name, nameLength)) _hostGiven = true;
    if (FixedHeaders::isUserAgentName(name, nameLength)) _userAgentGiven = true;
    return write(name, nameLength) + write(": ", 2) + write(value, valueLength) + write("\r\n", 2);
}

size_t Connection::header(const char *name, const char *value)
{
    return header(name, strlen(name), value, strlen(value));
}

size_t Connection::emptyline()
{
    size_t written = 0;
    if (!_hostGiven)
    {
        // a server on another port than the scheme's must be told which one was asked for
        std::string host = _host->utf8() == nullptr ? "" : _host->utf8();
        if (_port != (https() ? 443 : 80)) host.append(":").append(std::to_string(_port));
        written += header("Host", 4, host.data(), host.size());
    }
    if (!_userAgentGiven) written += header("User-Agent", 10, "Norvander Http Client", 21);
    written += write("\r\n", 2);
    flush();
    return written;
}

size_t Connection::send(const char *data, size_t length)
{
    flush();
    return _socket.write(data, length);
}

size_t Connection::send(const Network::ProxyHeader &header)
{
    return send(reinterpret_cast<const char *>(header.data()), header.size());
}

size_t Connection::chunk(const char *data, size_t length)
{
    flush();
    char line[32];
    int size = snprintf(line, sizeof(line), "%zx\r\n", length);
    size_t written = _socket.write(line, static_cast<size_t>(size));
    if (length > 0) written += _socket.write(data, length);
    return written + _socket.write("\r\n", 2);
}

bool Connection::close()
{
    _state = closed;
    _timer.stop();
    _deadline = 0.0;
    if (_socket.close()) return true;
    // already gone: report the close from the next loop pass
    _timer.set(0.0, 0.0);
    _timer.start(_loop->loop());
    return true;
}

void Connection::expire(double seconds)
{
    if (seconds == 0.0)
    {
        _deadline = 0.0;
        _timer.stop();
        return;
    }
    _deadline = now() + seconds;
    if (_timer.loop() != nullptr && _timer.remaining() <= seconds) return;
    _timer.stop();
    _timer.set(seconds, 0.0);
    _timer.start(_loop->loop());
}

bool Connection::replace(Browse::Handler *handler)
{
    if (!usable()) return false;
    _handler = handler;
    return true;
}

void Connection::onExpired()
{
    if (_state != closed || _deadline != 0.0)
    {
        double left = _deadline - now();
        if (_deadline != 0.0 && left > 0.0)
        {
            _timer.set(left, 0.0);
            _timer.start(_loop->loop());
            return;
        }
    }
    if (_handler != nullptr)
    {
        if (_state == closed)
            _handler->onClosed(this);
        else
            _handler->onExpired(this);
    }
    destroy();
}

void Connection::onFailure(Network::TcpSocket *socket)
{
    (void)socket;
    if (_handler != nullptr) _handler->onFailed("Connect failure");
    destroy();
}

void Connection::onTimeout(Network::TcpSocket *socket)
{
    (void)socket;
    if (_handler != nullptr) _handler->onFailed("Connect timeout");
    destroy();
}

void Connection::onConnected(Network::TcpSocket *socket)
{
    // requests are written whole: waiting for more bytes only delays them
    socket->setNodelay(true);
    Event::Monitor alive(this);
    if (_handler != nullptr) _handler->onConnected(this);
    if (!alive.valid() || _state == closed) return;
    if (!_handshake) return ready();
    if (!_handshake->execute(socket)) failHandshake("failed to execute proxy handshake");
}

void Connection::failHandshake(const char *message)
{
    Event::Monitor alive(this);
    if (_handler != nullptr) _handler->onFailed(message);
    if (!alive.valid()) return;
    _handler = nullptr;
    close();
}

void Connection::ready()
{
    if (_handler != nullptr) _handler->onAvailable(this);
}

void Connection::onCompleted(const ProxyHandshake *handshake)
{
    (void)handshake;
    // the PROXY header completes inside execute(): the handshake object still runs then
    if (_handshake && _handshake->type() != 2) _handshake.reset();
    ready();
}

void Connection::onFailed(const ProxyHandshake *handshake, const char *message)
{
    (void)handshake;
    std::string text = message;
    _handshake.reset();
    failHandshake(text.c_str());
}

void Connection::onClosed(Network::TcpSocket *socket)
{
    (void)socket;
    if (_handler != nullptr) _handler->onClosed(this);
    destroy();
}

void Connection::onLost(Network::TcpSocket *socket)
{
    (void)socket;
    if (_state == readUntilClose)
    {
        Event::Monitor alive(this);
        if (_handler != nullptr) _handler->onCompleted(this);
        if (!alive.valid()) return;
        // the handler's close() is reported from the timer
        if (_state == closed && _handler != nullptr) return;
        return destroy();
    }
    if (_state == closed)
    {
        if (_handler != nullptr) _handler->onClosed(this);
        return destroy();
    }
    if (_handler != nullptr) _handler->onLost(this);
    destroy();
}

void Connection::fail(const std::string &message, Network::Buffer *buffer)
{
    Event::Monitor alive(this);
    if (_handler != nullptr) _handler->onError(this, message.c_str());
    if (!alive.valid()) return;
    _handler = nullptr;
    buffer->shrink(buffer->size());
    close();
}

void Connection::onData(Network::TcpSocket *socket, Network::Buffer *buffer)
{
    (void)socket;
    Event::Monitor alive(this);
    while (alive.valid() && !buffer->empty())
    {
        bool proceed = false;
        switch (_state)
        {
        case waitHead:
            proceed = parseHead(buffer);
            break;
        case waitSize:
            proceed = parseSize(buffer);
            break;
        case waitChunk:
            proceed = parseChunk(buffer);
            break;
        case readLength:
        case readUntilClose:
            proceed = parseBody(buffer);
            break;
        default:
            buffer->shrink(buffer->size());
            return;
        }
        if (!proceed) return;
    }
    // a body of known length may be complete with the last bytes consumed
    if (alive.valid() && _state == readLength && _remaining == 0) reset(buffer);
}

void Connection::reset(Network::Buffer *buffer)
{
    Event::Monitor alive(this);
    _trailers = false;
    bool last = _last;
    _last = false;
    // nothing was asked for after this response: on a reused connection these bytes would pass for the next one
    if (!buffer->empty() || last) close();
    if (_handler != nullptr) _handler->onCompleted(this);
    if (!alive.valid() || _state == closed) return;
    _headRequest = false;
    _state = waitHead;
    if (_handler != nullptr)
        _handler->onAvailable(this);
    else
        close();
}

bool Connection::parseHead(Network::Buffer *buffer)
{
    size_t end = buffer->find("\r\n\r\n", 0, 4);
    if (end == Network::Buffer::npos ? buffer->size() > maximumHead : end + 4 > maximumHead)
    {
        fail("header parse failure: response head too large", buffer);
        return false;
    }
    if (end == Network::Buffer::npos) return false;
    std::string text(end + 4, '\0');
    buffer->copyto(text.data(), 0, end + 4);
    int code = 0;
    bool chunked = false;
    bool keepAlive = false;
    bool hasLength = false;
    bool encoded = false;
    int64_t contentLength = 0;
    {
        std::unique_ptr<Header> header;
        try
        {
            header = std::make_unique<Header>(text.data(), text.size(), secure(true), false);
        }
        catch (const std::exception &error)
        {
            std::string copy(end, '\0');
            buffer->copyto(copy.data(), 0, end);
            fail(std::string("header parse failure: ").append(error.what()).append(" (").append(copy).append(")"),
                 buffer);
            return false;
        }
        code = static_cast<int>(header->code());
        chunked = header->chunked();
        keepAlive = header->keepAlive();
        hasLength = header->get("content-length") != nullptr;
        encoded = header->get("transfer-encoding") != nullptr;
        contentLength = header->contentLength();
        Event::Monitor alive(this);
        if (_handler != nullptr) _handler->onHeader(this, *header);
        if (!alive.valid()) return false;
    }
    if (_state == closed)
    {
        buffer->shrink(buffer->size());
        return false;
    }
    buffer->shrink(end + 4);
    // interim heads come before the final one (101 hands the connection over; not asked for here)
    if (code >= 100 && code < 200) return true;
    if (_headRequest || code == 204 || code == 304)
    {
        reset(buffer);
        return true;
    }
    if (chunked)
    {
        // a length beside the chunks means the server and anything between may disagree on where this response
        // ends: the chunks are read, and nothing after them is taken for the next response
        _last = hasLength;
        _state = waitSize;
        return true;
    }
    // another coding: only the close tells where it ends, whatever length comes with it
    if (hasLength && !encoded)
    {
        // the length ends the body also when the server closes afterwards: a close before it cuts the body
        _last = !keepAlive;
        _state = readLength;
        _remaining = static_cast<size_t>(contentLength);
        if (_remaining == 0) reset(buffer);
        return true;
    }
    // without a length the body runs until the peer closes, also on keep-alive connections
    _state = readUntilClose;
    return true;
}

bool Connection::parseSize(Network::Buffer *buffer)
{
    size_t end = buffer->find("\r\n", 0, 2);
    if (end == Network::Buffer::npos)
    {
        if (buffer->size() > 4096) fail("invalid chunk size line", buffer);
        return false;
    }
    std::string line(end, '\0');
    buffer->copyto(line.data(), 0, end);
    buffer->shrink(end + 2);
    if (line.empty())
    {
        reset(buffer);
        return true;
    }
    if (_trailers) return true;
    size_t value = 0;
    size_t digits = 0;
    for (char c : line)
    {
        int digit = hexdigit(c);
        if (digit < 0) break;
        if (++digits > maximumChunkDigits)
        {
            fail(std::string("chunk size too large: ").append(line), buffer);
            return false;
        }
        value = value * 16 + static_cast<size_t>(digit);
    }
    if (digits == 0)
    {
        fail(std::string("invalid chunk size: ").append(line), buffer);
        return false;
    }
    _remaining = value;
    if (value > 0)
        _state = waitChunk;
    else
        _trailers = true;
    Event::Monitor alive(this);
    if (_handler != nullptr) _handler->onChunk(this, value);
    return alive.valid();
}

bool Connection::parseChunk(Network::Buffer *buffer)
{
    // chunk data goes on as it arrives: a server names any size it likes, and what it names is never kept whole
    while (_remaining > 0)
    {
        iovec front{};
        if (buffer->copyto(&front, 1, 0, buffer->size()) == 0) return false;
        size_t count = std::min(front.iov_len, _remaining);
        Event::Monitor alive(this);
        if (_handler != nullptr) _handler->onReceived(this, static_cast<const char *>(front.iov_base), count);
        if (!alive.valid()) return false;
        if (_state == closed) return true;
        buffer->shrink(count);
        _remaining -= count;
    }
    if (buffer->size() < 2) return false;
    char delimiter[2];
    buffer->copyto(delimiter, 0, 2);
    if (delimiter[0] != '\r' || delimiter[1] != '\n')
    {
        std::string rest(buffer->size(), '\0');
        buffer->copyto(rest.data(), 0, rest.size());
        fail(std::string("expected chunk delimiter: ").append(rest), buffer);
        return false;
    }
    buffer->shrink(2);
    _state = waitSize;
    return true;
}

bool Connection::parseBody(Network::Buffer *buffer)
{
    if (_state == readLength && _remaining == 0)
    {
        reset(buffer);
        return true;
    }
    iovec front{};
    if (buffer->copyto(&front, 1, 0, buffer->size()) == 0) return false;
    size_t count = front.iov_len;
    if (_state == readLength && count > _remaining) count = _remaining;
    Event::Monitor alive(this);
    if (_handler != nullptr) _handler->onReceived(this, static_cast<const char *>(front.iov_base), count);
    if (!alive.valid()) return false;
    if (_state == closed) return true;
    buffer->shrink(count);
    if (_state == readLength)
    {
        _remaining -= count;
        if (_remaining == 0) reset(buffer);
    }
    return true;
}

} // namespace Norvander::Browse
