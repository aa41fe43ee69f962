#pragma once
#include "foundation/event/handler.h"
#include "foundation/event/watchable.h"
#include "foundation/event/watcher.h"
#include "network/buffer.h"
#include "network/tcphandler.h"
#include "network/tcpsocket.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Norvander::Httpd
{

class Server;
class Tally;
class Header;
class WebSocket;

/// The owner of a WebSocket stream; callbacks run on the server's loop.
class Endpoint
{
public:
    virtual ~Endpoint() = default;
    /// The handshake answer was sent.
    virtual void onConnected(WebSocket *socket, const Header &header)
    {
        (void)socket;
        (void)header;
    }
    virtual void onPong(WebSocket *socket) { (void)socket; }
    /// A ping arrived and was answered.
    virtual void onPing(WebSocket *socket) { (void)socket; }
    /// A whole message, text or binary; the data is valid during the call only.
    virtual void onMessage(WebSocket *socket, const char *data, size_t size)
    {
        (void)socket;
        (void)data;
        (void)size;
    }
    /// The stream failed; `data` is the input buffered at that time (null when none).
    virtual void onError(WebSocket *socket, const char *message, const char *data, size_t size)
    {
        (void)socket;
        (void)message;
        (void)data;
        (void)size;
    }
    /// Exactly once, when the stream ended.
    virtual void onClosed(WebSocket *socket) = 0;
    /// Output that had to wait was sent (and after wait()): the endpoint may write more.
    virtual void onWritable(WebSocket *socket) { (void)socket; }
};

namespace WS
{

/// Bytes the first frame in `buffer` needs, as far as the bytes present tell.
size_t Required(const Network::Buffer &buffer);

/// The header of an outgoing (never masked) frame.
class Command
{
public:
    Command(uint8_t opcode, bool final, uint64_t length);
    const unsigned char *data() const { return _bytes; }
    size_t size() const { return _size; }

private:
    unsigned char _bytes[10];
    size_t _size;
};

/// The "Sec-WebSocket-Accept" value for a request key.
std::string Confirmation(const char *key);

} // namespace WS

/**
 * The server side of one RFC 6455 stream, in place of the HTTP connection
 * whose socket it took over. Counts as one of its server's connections until
 * it deletes itself (when the socket reports its end). Loop thread only.
 */
class WebSocket : private Network::TcpHandler, private Event::TimerHandler, public Event::Watchable
{
public:
    enum State : int
    {
        open = 0,
        closing = 1,
        closed = 2
    };
    /// Frames and reassembled messages beyond this end the stream with 1009.
    static constexpr uint64_t maximum = 16 * 1024 * 1024;
    /// Seconds a peer gets to end its side of the connection once the close handshake is done. A slow reader with a
    /// small receive window can take seconds to take the frames before the close (the sender's zero-window probes
    /// back off), and a reset before it has read them drops the close frame too.
    static constexpr double drainLimit = 30;

    WebSocket(Server *server, Network::TcpSocket &&socket, const Header &header, Endpoint *endpoint);
    WebSocket(const WebSocket &) = delete;
    WebSocket &operator=(const WebSocket &) = delete;
    ~WebSocket() override;

    size_t frame(uint8_t opcode, const char *data, size_t size, bool final);
    /// Asks for the endpoint's onWritable once what is written so far has been sent; false when closing.
    bool wait() { return _state == open && _socket.wait(); }
    void ping();
    bool close(uint16_t code);
    /**
     * Ends the stream now, without waiting for the peer to answer a close: the connection goes at once with what
     * was not sent yet, the endpoint hears the end (onClosed), and the stream deletes itself. For a peer that never
     * answers, at the end of a shutdown's grace.
     */
    void abort();
    int state() const { return _state; }
    /// Handles input that is already buffered (frames that came with the head).
    void report() { _socket.report(); }
    /**
     * Takes the stream off its loop, so that no callback runs until attach(). Called from the endpoint's
     * onConnected, the stream is then left alone by whoever accepted it.
     */
    void detach();
    /**
     * Hands the stream to another thread: detaches it now and calls `ready` on this loop once the callbacks running
     * now have returned, for the connection that accepted the stream still holds on to its input until then. In
     * `ready` the endpoint gives the stream to the other thread, which attaches it.
     */
    void handover(std::function<void()> ready);
    /// On the thread that runs `loop`: puts the stream on it. Input buffered before the hand-over waits for report().
    void attach(Event::Loop *loop) { _socket.attach(loop); }

private:
    void onClosed(Network::TcpSocket *socket) override;
    void onLost(Network::TcpSocket *socket) override;
    void onData(Network::TcpSocket *socket, Network::Buffer *buffer) override;
    void onWritable(Network::TcpSocket *socket) override;
    /// Ends the stream for a fault of the peer's: a close frame with `code` first unless it is 0 or this side
    /// already sent one, then the endpoint hears `message` with the buffered input (when given) and the end.
    void fail(uint16_t code, const char *message, Network::Buffer *buffer);
    /// A frame that breaks the protocol: close 1002.
    void fail(Network::Buffer *buffer) { fail(1002, "Websocket received invalid data", buffer); }
    void send(uint8_t opcode, const char *data, size_t size);
    /// After the close handshake: ends this side once the close frame is out, and reads until the peer ends too.
    void end();
    /// The peer did not end its side within the drain's bound.
    void onExpired() override;

    Network::TcpSocket _socket;
    int _state = open;
    Endpoint *_endpoint;
    Network::Buffer _message;
    Server *_server;
    std::shared_ptr<Tally> _tally;
    /// A first fragment came without FIN: continuations are awaited, new messages are not.
    bool _fragmented = false;
    /// While the constructor calls onConnected: set when the endpoint detached the stream.
    bool *_handed = nullptr;
    /// Between the close handshake and the peer's end.
    bool _draining = false;
    Event::TimerWatcher _drain{nullptr, drainLimit, 0, this};
};

} // namespace Norvander::Httpd
