#include "httpd/websocket.h"

#include "foundation/event/monitor.h"
#include "httpd/detached.h"
#include "httpd/header.h"
#include "httpd/server.h"
#include "openssl/base64.h"
#include "openssl/openssl.h"

#include <sys/socket.h>

#include <cstring>
#include <stdexcept>

namespace Norvander::Httpd
{

namespace
{

constexpr const char *guid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

/// Header size and payload length of a complete frame header at `data`.
void layout(const unsigned char *data, size_t &header, uint64_t &length)
{
    unsigned code = data[1] & 0x7f;
    size_t base = (data[1] & 0x80) ? 6 : 2;
    if (code == 126)
    {
        length = (uint64_t(data[2]) << 8) | data[3];
        header = base + 2;
    }
    else if (code == 127)
    {
        length = 0;
        for (int i = 0; i < 8; ++i)
            length = (length << 8) | data[2 + i];
        header = base + 8;
    }
    else
    {
        length = code;
        header = base;
    }
}

} // namespace

namespace WS
{

size_t Required(const Network::Buffer &buffer)
{
    if (buffer.size() < 2) return 2;
    unsigned char start[10];
    buffer.copyto(reinterpret_cast<char *>(start), 0, std::min<size_t>(10, buffer.size()));
    size_t base = (start[1] & 0x80) ? 6 : 2;
    unsigned code = start[1] & 0x7f;
    size_t extension = code == 126 ? 2 : code == 127 ? 8 : 0;
    if (extension && buffer.size() < 2 + extension) return base + extension;
    size_t header = 0;
    uint64_t length = 0;
    layout(start, header, length);
    // Never wraps: lengths beyond the cap are refused before anything waits for them.
    if (length > SIZE_MAX - header) return SIZE_MAX;
    return header + static_cast<size_t>(length);
}

Command::Command(uint8_t opcode, bool final, uint64_t length)
{
    _bytes[0] = static_cast<unsigned char>((opcode & 0x0f) | (final ? 0x80 : 0));
    if (length <= 125)
    {
        _bytes[1] = static_cast<unsigned char>(length);
        _size = 2;
    }
    else if (length <= 65535)
    {
        _bytes[1] = 126;
        _bytes[2] = static_cast<unsigned char>(length >> 8);
        _bytes[3] = static_cast<unsigned char>(length);
        _size = 4;
    }
    else
    {
        _bytes[1] = 127;
        for (int i = 0; i < 8; ++i)
            _bytes[2 + i] = static_cast<unsigned char>(length >> (56 - 8 * i));
        _size = 10;
    }
}

std::string Confirmation(const char *key)
{
    std::string text = std::string(key) + guid;
    unsigned char digest[20];
    OpenSSL::SHA1(reinterpret_cast<const unsigned char *>(text.data()), text.size(), digest);
    return OpenSSL::Base64::encode(reinterpret_cast<const char *>(digest), sizeof digest);
}

} // namespace WS

WebSocket::WebSocket(Server *server, Network::TcpSocket &&socket, const Header &header, Endpoint *endpoint)
    : _socket(std::move(socket)), _endpoint(endpoint), _server(server), _tally(server->tally())
{
    _socket.handler(this);
    auto put = [this](const std::string &text) { _socket.write(text.data(), text.size(), true); };
    put("HTTP/1.1 101 Changing protocols\r\n");
    if (!server->fixedHeaders().empty()) put(server->fixedHeaders());
    put("Upgrade: websocket\r\nConnection: upgrade\r\n");
    if (const char *key = header.get("sec-websocket-key"))
        put("Sec-WebSocket-Accept: " + WS::Confirmation(key) + "\r\n");
    if (const char *protocol = header.get("sec-websocket-protocol"))
        put(std::string("Sec-WebSocket-Protocol: ") + protocol + "\r\n");
    put("\r\n");
    bool handed = false;
    _handed = &handed;
    _endpoint->onConnected(this, header);
    // Handed to another thread, the stream may already be gone there.
    if (handed) return;
    _handed = nullptr;
    // Frames that came with the head are already buffered.
    _socket.report();
}

void WebSocket::detach()
{
    if (_handed != nullptr) *_handed = true;
    _handed = nullptr;
    _socket.detach();
}

void WebSocket::handover(std::function<void()> ready)
{
    detach();
    // Runs on the next pass of this loop, when no frame of the accepting connection is left.
    (new Detached(_server->loop(), std::move(ready)))->wakeup();
}

WebSocket::~WebSocket()
{
    _tally->decrement();
}

void WebSocket::send(uint8_t opcode, const char *data, size_t size)
{
    WS::Command command(opcode, true, size);
    iovec vector[2] = {{const_cast<unsigned char *>(command.data()), command.size()}, {const_cast<char *>(data), size}};
    _socket.write(vector, size ? 2 : 1, true);
}

size_t WebSocket::frame(uint8_t opcode, const char *data, size_t size, bool final)
{
    if (_state != open) return 0;
    WS::Command command(opcode, final, size);
    iovec vector[2] = {{const_cast<unsigned char *>(command.data()), command.size()}, {const_cast<char *>(data), size}};
    _socket.write(vector, size ? 2 : 1, true);
    return size;
}

void WebSocket::ping()
{
    if (_state == open) send(9, nullptr, 0);
}

bool WebSocket::close(uint16_t code)
{
    if (_state == closing) return true;
    if (_state == closed) return false;
    _state = closing;
    unsigned char payload[2] = {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
    send(8, reinterpret_cast<const char *>(payload), code ? 2 : 0);
    return true;
}

void WebSocket::abort()
{
    _socket.disconnect();
    if (_state != closed)
    {
        _state = closed;
        _endpoint->onClosed(this);
    }
    delete this;
}

void WebSocket::fail(uint16_t code, const char *message, Network::Buffer *buffer)
{
    if (_state == closed) return;
    if (code && _state == open)
    {
        unsigned char payload[2] = {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
        send(8, reinterpret_cast<const char *>(payload), 2);
    }
    _socket.close();
    _state = closed;
    size_t size = buffer ? buffer->size() : 0;
    char *data = size ? buffer->buffer(0, size) : nullptr;
    Event::Monitor self(this);
    _endpoint->onError(this, message, data, size);
    if (self.valid()) _endpoint->onClosed(this);
}

void WebSocket::onData(Network::TcpSocket *, Network::Buffer *buffer)
{
    Event::Monitor guard(buffer);
    Event::Monitor self(this);
    while (_state != closed && !buffer->empty())
    {
        size_t need = WS::Required(*buffer);
        if (buffer->size() >= 2 && need > 2)
        {
            unsigned char start[2];
            buffer->copyto(reinterpret_cast<char *>(start), 0, 2);
            size_t extension = (start[1] & 0x7f) == 126 ? 2 : (start[1] & 0x7f) == 127 ? 8 : 0;
            size_t base = (start[1] & 0x80) ? 6 : 2;
            if (buffer->size() >= 2 + extension && (need == SIZE_MAX || need - base - extension > maximum ||
                                                    _message.size() + (need - base - extension) > maximum))
                return fail(1009, "Websocket message too large", nullptr);
        }
        if (buffer->size() < need) return;
        auto *data = reinterpret_cast<unsigned char *>(buffer->buffer(0, need));
        if (!(data[1] & 0x80)) return fail(buffer);
        size_t header = 0;
        uint64_t length = 0;
        layout(data, header, length);
        const unsigned char *mask = data + header - 4;
        char *payload = reinterpret_cast<char *>(data + header);
        for (uint64_t i = 0; i < length; ++i)
            payload[i] = static_cast<char>(payload[i] ^ mask[i & 3]);
        bool final = (data[0] & 0x80) != 0;
        unsigned opcode = data[0] & 0x0f;
        // No extension is ever agreed, so a reserved bit means nothing we could read, nor does a reserved opcode.
        if ((data[0] & 0x70) != 0 || (opcode > 2 && opcode < 8) || opcode > 10) return fail(buffer);
        // Control frames are short and whole; one that is not would be echoed or answered as sent.
        if (opcode >= 8 && (!final || length > 125)) return fail(buffer);
        // A continuation belongs to a started message, and a new message waits for the last one to end.
        if ((opcode == 0 && !_fragmented) || ((opcode == 1 || opcode == 2) && _fragmented)) return fail(buffer);
        if (opcode <= 2) _fragmented = !final;
        size_t size = static_cast<size_t>(length);
        try
        {
            switch (opcode)
            {
            case 0:
            case 1:
            case 2:
                if (!final)
                    _message.append(payload, size);
                else if (!_message.empty())
                {
                    _message.append(payload, size);
                    std::string whole(_message.begin(), _message.end());
                    _message.shrink(_message.size());
                    _endpoint->onMessage(this, whole.data(), whole.size());
                }
                else
                    _endpoint->onMessage(this, payload, size);
                break;
            case 8:
                if (_state == open) send(8, payload, size);
                _state = closed;
                end();
                _endpoint->onClosed(this);
                break;
            case 9:
                if (_state == open)
                {
                    send(10, payload, size);
                    _endpoint->onPing(this);
                }
                break;
            case 10:
                _endpoint->onPong(this);
                break;
            }
        }
        catch (const std::exception &)
        {
            // The endpoint's fault, not the peer's: no close code tells the peer otherwise.
            if (!self.valid()) return;
            return fail(0, "Websocket received invalid data", guard.valid() ? buffer : nullptr);
        }
        if (!guard.valid() || !self.valid()) return;
        buffer->shrink(need);
    }
    // Whatever follows a close is no longer ours.
    if (_state == closed && guard.valid()) buffer->shrink(buffer->size());
}

void WebSocket::onWritable(Network::TcpSocket *)
{
    if (_state == open) _endpoint->onWritable(this);
    // the close frame is out now
    if (_draining && !_socket.pending()) shutdown(_socket.descriptor(), SHUT_WR);
}

void WebSocket::end()
{
    // Closing the descriptor at once reset the connection whenever the peer's last bytes (a pong sent before it saw
    // our close, its own end) came after our last read, and a reset drops our close frame from the peer's input
    // before it reads it. So only this side ends, once the frame is out, and input is read and dropped until the
    // peer ends its side too. A TLS stream ends through its own close, which sends the close notification.
    if (_socket.ssl() != nullptr || _socket.loop() == nullptr)
    {
        _socket.close();
        return;
    }
    _draining = true;
    _drain.start(_socket.loop()->loop());
    if (!_socket.pending()) shutdown(_socket.descriptor(), SHUT_WR);
}

void WebSocket::onExpired()
{
    // a peer that keeps its side open gets no more time: what it sends now is refused with a reset
    _socket.disconnect();
    delete this;
}

void WebSocket::onClosed(Network::TcpSocket *)
{
    if (_state != closed)
    {
        _state = closed;
        _endpoint->onClosed(this);
    }
    delete this;
}

void WebSocket::onLost(Network::TcpSocket *)
{
    if (_state != closed)
    {
        _state = closed;
        Event::Monitor self(this);
        _endpoint->onError(this, "Websocket is prematurely closed", nullptr, 0);
        if (self.valid()) _endpoint->onClosed(this);
    }
    delete this;
}

} // namespace Norvander::Httpd
