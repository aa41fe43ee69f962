#include "httpd/connection.h"

#include "foundation/event/loop.h"
#include "foundation/event/monitor.h"
#include "httpd/collector.h"
#include "httpd/descriptions.h"
#include "httpd/detached.h"
#include "httpd/features.h"
#include "httpd/file.h"
#include "httpd/handler.h"
#include "httpd/header.h"
#include "httpd/jsontext.h"
#include "httpd/server.h"
#include "httpd/websocket.h"
#include "network/buffer.h"
#include "network/proxyheader.h"
#include "openssl/sslcontext.h"

#include <ev.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace Norvander::Httpd
{

namespace
{

constexpr const char *noCache = "no-cache, no-store, must-revalidate";
/// Longest chunk-size line we wait for, extensions included.
constexpr size_t chunkLineLimit = 4096;
/// Hexadecimal digits of a chunk size: anything longer is no honest size.
constexpr size_t chunkDigits = 15;
/// Longest request head we wait for; beyond it a peer could fill memory before the idle limit.
constexpr size_t headLimit = 64 * 1024;

int hex(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool tokenChar(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c != 0 && strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

/// What may follow a chunk size on its line: chunk extensions as RFC 9112 writes them, each a blank-padded
/// ";" with a name and maybe "=" and a token or quoted string. Anything else (a "0x" prefix, a sign, blanks with
/// no extension after them, control bytes) another parser could read as another size, so it is refused.
bool extensions(const char *text, size_t size)
{
    const auto *at = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = at + size;
    auto blanks = [&]
    {
        while (at < end && (*at == ' ' || *at == '\t'))
            ++at;
    };
    auto token = [&]
    {
        const unsigned char *start = at;
        while (at < end && tokenChar(*at))
            ++at;
        return at > start;
    };
    while (at < end)
    {
        blanks();
        if (at == end || *at++ != ';') return false;
        blanks();
        if (!token()) return false;
        const unsigned char *name = at;
        blanks();
        if (at == end || *at != '=')
        {
            at = name; // blanks belong before a ";" or "=", never at the end
            continue;
        }
        ++at;
        blanks();
        if (at < end && *at == '"')
        {
            for (++at; at < end && *at != '"'; ++at)
            {
                if (*at == '\\' && ++at == end) return false;
                if ((*at < 0x20 && *at != '\t') || *at == 0x7f) return false;
            }
            if (at++ == end) return false;
        }
        else if (!token())
            return false;
    }
    return true;
}

/// Refuses a head whose body length another parser on the way could read otherwise: a transfer
/// coding other than chunked alone, chunked beside a content length, content lengths that are no
/// plain number or disagree, and a body on a method whose body is never read.
void framing(const Header &head, bool bodiless)
{
    const char *coding = head.get("transfer-encoding");
    const char *length = head.get("content-length");
    if (coding && (!head.chunked() || head.next(coding) || length || bodiless))
        throw std::runtime_error("ambiguous message framing");
    for (const char *value = length; value; value = head.next(value))
    {
        size_t digits = strspn(value, "0123456789");
        if (digits == 0 || value[digits + strspn(value + digits, " \t")] != '\0' ||
            strncmp(value, length, digits) != 0 || (length[digits] >= '0' && length[digits] <= '9'))
            throw std::runtime_error("ambiguous message framing");
    }
    if (bodiless && length && head.contentLength() != 0) throw std::runtime_error("ambiguous message framing");
}

} // namespace

Connection::Connection(Server *server, Event::Loop *loop, Network::TcpSocket *listener,
                       const OpenSSL::SslContext *context, Httpd::Handler *handler)
    : Premature(loop, listener), _server(server), _handler(handler), _timer(nullptr, idleTime, 1.0, this)
{
    _state = context ? securing : Premature::header;
    // Heads and bodies are written apart; Nagle would hold the second back for the peer's delayed ACK.
    _socket.setNodelay(true);
    _activity = now();
    _timer.start(loop->loop());
    _secure = context != nullptr;
    try
    {
        Event::Monitor monitor(this);
        _handler->onConnected(this);
        if (!monitor.valid()) throw std::runtime_error("connection refused");
        if (server->proxied(_peer.address()))
        {
            Network::ProxyHeader proxy(&_socket, 1.0);
            _handler->onProxied(this, proxy);
            if (proxy.command() == 1)
            {
                _local = Network::SocketAddress(proxy);
                _peer = Network::PeerAddress(proxy);
            }
            if (proxy.secure()) _secure = true;
        }
        if (context && _state != closed && !_socket.startTls(*context, 60.0, nullptr))
            throw std::runtime_error("tls handshake could not start");
    }
    catch (const std::runtime_error &error)
    {
        _handler->onError(this, error.what());
        throw;
    }
}

Connection::~Connection()
{
    delete _collector;
}

double Connection::now() const
{
    auto *loop = _socket.loop();
    return loop ? ev_now(loop->loop()) : static_cast<double>(time(nullptr));
}

size_t Connection::buffer(const char *data, size_t size)
{
    if (size == 0) return 0;
    if (_fill + size > bufferSize) flush();
    if (size > bufferSize) return _socket.write(data, size, true);
    memcpy(_output + _fill, data, size);
    _fill += size;
    return size;
}

size_t Connection::flush()
{
    if (_fill == 0) return 0;
    size_t result = _socket.write(_output, _fill, true);
    _fill = 0;
    return result;
}

size_t Connection::write(const char *data, size_t size)
{
    flush();
    return size ? _socket.write(data, size, true) : 0;
}

size_t Connection::chunk(const char *data, size_t size)
{
    flush();
    char line[32];
    int length = snprintf(line, sizeof line, "%zx\r\n", size);
    iovec vector[3] = {
        {line, static_cast<size_t>(length)}, {const_cast<char *>(data), size}, {const_cast<char *>("\r\n"), 2}};
    if (size == 0) vector[1] = vector[2], vector[2].iov_len = 0;
    return _socket.write(vector, size == 0 ? 2 : 3, true);
}

size_t Connection::result(uint8_t major, uint8_t minor, int code)
{
    flush();
    int outMajor = major ? 1 : 0;
    int outMinor = major == 1 ? (minor ? 1 : 0) : minor;
    char line[128];
    int length = snprintf(line, sizeof line, "HTTP/%d.%d %d %s\r\n", outMajor, outMinor, code,
                          Descriptions::instance().get(code));
    size_t total = buffer(line, static_cast<size_t>(length));
    const std::string &fixed = _server->fixedHeaders();
    if (!fixed.empty()) total += buffer(fixed.data(), fixed.size());
    return total;
}

size_t Connection::result(const Features &features, int code)
{
    return result(features.major(), features.minor(), code);
}

size_t Connection::headers(const Features &features)
{
    Timestamp date(now());
    size_t total = header("date", 4, date.c_str(), date.size());
    if (features.keepAlive()) total += header("connection", "keep-alive") + header("keep-alive", "timeout=5");
    return total;
}

size_t Connection::header(const char *line, size_t size)
{
    return buffer(line, size) + buffer("\r\n", 2);
}

size_t Connection::header(const char *name, size_t nameSize, const char *value, size_t valueSize)
{
    return buffer(name, nameSize) + buffer(": ", 2) + buffer(value, valueSize) + buffer("\r\n", 2);
}

size_t Connection::header(const char *name, const char *value)
{
    return header(name, strlen(name), value, strlen(value));
}

size_t Connection::cookie(const char *name, size_t nameSize, const char *value, size_t valueSize,
                          const char *attributes, size_t attributesSize)
{
    auto encode = [](std::string &out, const char *data, size_t size)
    {
        static const char digits[] = "0123456789abcdef";
        for (size_t i = 0; i < size; ++i)
        {
            unsigned char c = static_cast<unsigned char>(data[i]);
            if (c == ' ')
                out.push_back('+');
            else if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
                out.push_back(static_cast<char>(c));
            else
            {
                out.push_back('%');
                out.push_back(digits[c >> 4]);
                out.push_back(digits[c & 15]);
            }
        }
    };
    std::string text;
    encode(text, name, nameSize);
    text.push_back('=');
    encode(text, value, valueSize);
    if (attributes && attributesSize)
    {
        text += "; ";
        text.append(attributes, attributesSize);
    }
    return header("set-cookie", 10, text.data(), text.size());
}

void Connection::finalize(const Features &features)
{
    _pending = nullptr;
    _activity = now();
    if (_state == unexpected) return close(1, 0, 400, "bad request");
    if (_state == lost)
    {
        delete this;
        return;
    }
    if (features.keepAlive())
    {
        _state = Premature::header;
        // What came behind this request is read now, except where someone else does: inside onData its walk
        // over the input goes on, and a worker's answer leaves it to the loop when it takes the socket back.
        if (!_detached && !_reading) _socket.report();
        return;
    }
    if (!close()) _state = Premature::header;
}

void Connection::response(const Features &features, int code)
{
    result(features, code);
    headers(features);
    header("content-length", "0");
    header("cache-control", noCache);
    buffer("\r\n", 2);
    flush();
    finalize(features);
}

void Connection::response(const Features &features, int code, const char *contentType, const char *data, size_t size)
{
    result(features, code);
    headers(features);
    char length[24];
    snprintf(length, sizeof length, "%zu", size);
    header("content-length", length);
    header("content-type", contentType);
    header("cache-control", noCache);
    buffer("\r\n", 2);
    // A small body leaves with its head in one write; a large one bypasses the buffer.
    buffer(data, size);
    flush();
    finalize(features);
}

void Connection::response(const Features &features, const JSON::Value &value)
{
    const std::string text = JsonText::compact(value);
    response(features, 200, "application/json", text.data(), text.size());
}

void Connection::close(const Features &features, int code, const char *message)
{
    close(features.major(), features.minor(), code, message);
}

void Connection::close(uint8_t major, uint8_t minor, int code, const char *message)
{
    size_t size = message ? strlen(message) : 0;
    result(major, minor, code);
    Timestamp date(static_cast<double>(time(nullptr)));
    header("date", 4, date.c_str(), date.size());
    char length[24];
    snprintf(length, sizeof length, "%zu", size);
    header("content-length", length);
    header("connection", "close");
    header("cache-control", noCache);
    buffer("\r\n", 2);
    flush();
    write(message, size);
    close();
}

bool Connection::close()
{
    _pending = nullptr;
    return Premature::close();
}

bool Connection::accept(const Header &header, Endpoint *endpoint)
{
    WebSocket *socket = nullptr;
    if (header.websocket() && _state == responding && endpoint)
    {
        // The WebSocket takes our place in the server's count.
        socket = new WebSocket(_server, std::move(_socket), header, endpoint);
        _state = closed;
    }
    else
        _server->decrement(); // deleted here, the socket never reports its end to us
    delete this;
    return socket != nullptr;
}

bool Connection::thread(const std::function<void()> &function, bool blocking)
{
    if (_detached || _state != responding) return false;
    auto *detached = new Detached(_socket.loop(),
                                  [this]
                                  {
                                      _detached = false;
                                      _socket.resume();
                                      if (_state == Premature::header) _socket.report();
                                  });
    _detached = true;
    _socket.detach();
    auto job = [this, function, detached]
    {
        // A peer that stops reading must not hold a worker for ever: a write that has waited this
        // long leaves the rest queued for the loop to send.
        timeval limit{static_cast<time_t>(idleTime), 0};
        setsockopt(_socket.descriptor(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        try
        {
            _socket.blocking(true);
        }
        catch (const std::exception &)
        {
        }
        function();
        // The function may have closed or finalized; the socket object lives on until the loop sees it.
        try
        {
            _socket.blocking(false);
        }
        catch (const std::exception &)
        {
        }
        timeval none{0, 0};
        setsockopt(_socket.descriptor(), SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
        detached->wakeup();
    };
    // Called from a handler inside onData the loop still walks the input; the worker waits until it is done.
    Workers &workers = blocking ? _server->blocking() : _server->workers();
    if (_reading)
    {
        _queued = std::move(job);
        _queuedTo = &workers;
    }
    else
        workers.post(std::move(job));
    return true;
}

bool Connection::hungUp()
{
    // a request is read whole before its work starts: what is readable now is the peer's end or a next request
    pollfd peer = {_socket.descriptor(), POLLRDHUP, 0};
    return poll(&peer, 1, 0) > 0 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool Connection::filethread(const Features &features, const std::string &path)
{
    return thread([this, features, path] { File::serve(this, features, path, nullptr); });
}

void Connection::onSecured(Network::TcpSocket *)
{
    _state = Premature::header;
}

void Connection::onData(Network::TcpSocket *, Network::Buffer *buffer)
{
    Event::Monitor guard(buffer);
    Event::Monitor self(this);
    _reading = true;
    parse(buffer, guard, self);
    if (!self.valid()) return;
    _reading = false;
    if (_queued) _queuedTo->post(std::exchange(_queued, nullptr));
}

void Connection::parse(Network::Buffer *buffer, const Event::Monitor &guard, const Event::Monitor &self)
{
    while (!buffer->empty())
    {
        size_t consumed = 0;
        switch (_state)
        {
        case securing:
        case Premature::header:
            consumed = parseHeader(buffer);
            break;
        case Premature::chunksize:
            consumed = parseChunksize(buffer);
            break;
        case Premature::chunk:
            consumed = parseChunk(buffer);
            break;
        case Premature::body:
            consumed = parseBody(buffer);
            break;
        case closed:
            consumed = buffer->size();
            break;
        case responding:
            // A request behind the one being answered waits in the input, unparsed, until that answer is out:
            // answers leave in the order of the requests whichever thread writes them. A peer that piles up
            // more than a head's worth meanwhile is not waited for.
            if (!_pending && buffer->size() <= headLimit) return;
            [[fallthrough]];
        default:
            _state = unexpected;
            consumed = buffer->size();
            if (_pending)
            {
                char *data = buffer->buffer(0, consumed);
                _pending->onData(this, data, consumed);
            }
            break;
        }
        if (!guard.valid() || !self.valid() || consumed == 0) return;
        buffer->shrink(consumed);
    }
}

void Connection::bad()
{
    close(1, 0, 400, "bad request");
}

size_t Connection::parseHeader(Network::Buffer *buffer)
{
    size_t end = buffer->find("\r\n\r\n", 0, 4);
    if (end == Network::Buffer::npos && buffer->size() > headLimit) end = headLimit;
    if (end == Network::Buffer::npos) return 0;
    if (end + 4 > headLimit) return bad(), buffer->size();
    size_t size = end + 4;
    Event::Monitor self(this);
    try
    {
        char *text = buffer->buffer(0, size);
        Header head(text, size);
        int method = head.method().method;
        framing(head, method == Method::GET || method == Method::HEAD);
        if (head.websocket())
        {
            // The head goes before the WebSocket reads the rest of the input.
            Header copy(head);
            buffer->shrink(size);
            _state = responding;
            _handler->onUpgrade(this, copy);
            return 0;
        }
        if (method == Method::GET || method == Method::HEAD)
        {
            _state = responding;
            Pending *pending = method == Method::GET ? _handler->onFetch(this, head) : _handler->onHead(this, head);
            if (self.valid() && (_state == responding || _state == unexpected || _state == lost)) _pending = pending;
            return size;
        }
        int64_t length = head.chunked() ? 0 : head.contentLength();
        if (!head.chunked() && (length < 0 || static_cast<uint64_t>(length) > Collector::maximum))
        {
            close(Features(head), 413, "");
            return size;
        }
        if (head.chunked())
        {
            _state = Premature::chunksize;
            _afterChunk = false;
            _remaining = 0;
        }
        else
        {
            _state = Premature::body;
            _remaining = static_cast<size_t>(length);
        }
        _collector = _handler->onHeader(this, head);
        if (!self.valid()) return 0;
        if (!_collector)
        {
            close(Features(head), 404, "");
            return size;
        }
        if (head.expect100continue())
        {
            result(head.version().major, head.version().minor, 100);
            Connection::buffer("\r\n", 2);
            flush();
        }
        if (_state == Premature::body && _remaining == 0) completed();
        return size;
    }
    catch (const std::runtime_error &error)
    {
        if (!self.valid()) return 0;
        _handler->onError(this, error.what());
        if (!self.valid()) return 0;
        bad();
        return buffer->size();
    }
}

size_t Connection::parseChunksize(Network::Buffer *buffer)
{
    size_t start = 0;
    if (_afterChunk)
    {
        if (buffer->size() < 2) return 0;
        // Data longer than its size line said is no chunk: reading on would frame the body anew.
        char end[2];
        buffer->copyto(end, 0, 2);
        if (end[0] != '\r' || end[1] != '\n') return bad(), buffer->size();
        start = 2;
    }
    size_t end = buffer->find("\r\n", start, 2);
    if (end == Network::Buffer::npos)
    {
        if (buffer->size() - start > chunkLineLimit) return bad(), buffer->size();
        return 0;
    }
    if (end - start > chunkLineLimit) return bad(), buffer->size();
    char *line = buffer->buffer(start, end - start);
    const size_t length = end - start;
    size_t digits = 0;
    size_t significant = 0;
    uint64_t size = 0;
    while (digits < length && hex(line[digits]) >= 0)
    {
        size = (size << 4) | static_cast<uint64_t>(hex(line[digits]));
        if (size) ++significant;
        ++digits;
    }
    if (digits == 0 || significant > chunkDigits || !extensions(line + digits, length - digits))
        return bad(), buffer->size();
    size_t consumed = end + 2;
    if (size > 0)
    {
        _state = Premature::chunk;
        _remaining = static_cast<size_t>(size);
        _afterChunk = true;
        return consumed;
    }
    // The last chunk: wait for the empty line (after any trailer fields).
    if (buffer->size() < consumed + 2) return 0;
    size_t last = consumed + 2;
    if (buffer->find("\r\n", consumed, 2) != consumed)
    {
        size_t close = buffer->find("\r\n\r\n", consumed, 4);
        if (close == Network::Buffer::npos && buffer->size() - consumed > headLimit) return bad(), buffer->size();
        if (close == Network::Buffer::npos) return 0;
        if (close + 4 - consumed > headLimit) return bad(), buffer->size();
        // The empty line after the last trailer field belongs to the body too.
        last = close + 4;
    }
    _afterChunk = false;
    completed();
    return last;
}

size_t Connection::feed(Network::Buffer *buffer, size_t size)
{
    if (size > 4096) _activity = now();
    char *data = buffer->buffer(0, size);
    Event::Monitor self(this);
    _collector->onData(this, data, size);
    if (!self.valid()) return 0;
    _remaining -= size;
    return size;
}

size_t Connection::parseChunk(Network::Buffer *buffer)
{
    size_t n = std::min(buffer->size(), _remaining);
    size_t consumed = feed(buffer, n);
    if (_state != Premature::chunk) return consumed ? consumed : buffer->size();
    if (_remaining == 0) _state = Premature::chunksize;
    return consumed;
}

size_t Connection::parseBody(Network::Buffer *buffer)
{
    size_t n = std::min(buffer->size(), _remaining);
    size_t consumed = feed(buffer, n);
    if (_state != Premature::body) return consumed ? consumed : buffer->size();
    if (_remaining == 0) completed();
    return consumed;
}

void Connection::completed()
{
    _state = responding;
    Collector *collector = _collector;
    _collector = nullptr;
    Event::Monitor self(this);
    Pending *pending = collector->onCompleted(this);
    if (self.valid() && (_state == responding || _state == unexpected || _state == lost)) _pending = pending;
}

void Connection::abort()
{
    if (!_collector) return;
    Collector *collector = _collector;
    _collector = nullptr;
    collector->onAborted(this);
}

void Connection::gone()
{
    abort();
    delete this;
}

void Connection::onLost(Network::TcpSocket *)
{
    _server->decrement();
    if (_state == responding || _state == unexpected || _state == lost)
    {
        _state = lost;
        if (_pending)
        {
            Pending *pending = _pending;
            _pending = nullptr;
            pending->onLost(this);
            delete this;
        }
        return;
    }
    gone();
}

void Connection::onClosed(Network::TcpSocket *)
{
    _server->decrement();
    gone();
}

void Connection::onExpired()
{
    // While a worker answers it owns the state: only the loop's own flag may be read until it hands it back.
    if (_detached || _state == closed || _state == responding || _state == unexpected || _state == lost) return;
    if (now() - _activity < idleTime) return;
    if (_state == securing)
    {
        _server->decrement();
        gone();
        return;
    }
    close(1, 0, 408, "connection timeout");
}

} // namespace Norvander::Httpd
