#pragma once
#include "browse/proxyhandshake.h"
#include "dns/resolver/ip.h"
#include "foundation/event/handler.h"
#include "foundation/event/watchable.h"
#include "foundation/event/watcher.h"
#include "network/tcpsocket.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Norvander::Dns
{
class Hostname;
}
namespace Norvander::Network
{
class ProxyHeader;
}

namespace Norvander::Browse
{

class FixedHeaders;
class Handler;
class Via;

/**
 * One HTTP/1.1 client connection: its handler writes requests and receives the
 * parsed responses. After a keep-alive response it waits for the next request
 * and offers itself to its (possibly replaced) handler again.
 */
class Connection : public Network::TcpHandler,
                   public Event::TimerHandler,
                   public ProxyHandshake::Handler,
                   public Event::Watchable
{
public:
    enum State
    {
        waitHead = 0,
        waitSize = 1,
        waitChunk = 2,
        readLength = 3,
        readUntilClose = 4,
        closed = 5,
    };

    /// Throws "failed to connect" when the socket does not start connecting.
    Connection(Event::Loop *loop, const Dns::Hostname *host, const FixedHeaders *fixed, const DNS::Ip &local,
               const DNS::Ip &remote, uint16_t port, double timeout, const Via *via, Browse::Handler *handler);
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() override;

    size_t request(const char *method, const char *path, size_t length);
    size_t request(const char *method, const char *path);
    size_t header(const char *line, size_t length);
    size_t header(const char *name, size_t nameLength, const char *value, size_t valueLength);
    size_t header(const char *name, const char *value);
    size_t emptyline();
    size_t send(const char *data, size_t length);
    size_t send(const Network::ProxyHeader &header);
    size_t chunk(const char *data, size_t length);
    bool close();
    void expire(double seconds);
    bool usable() const { return _state <= readLength; }
    bool replace(Browse::Handler *handler);
    Browse::Handler *handler() const { return _handler; }
    void detach() { _handler = nullptr; }

    virtual bool https() const { return false; }
    virtual bool secure(bool hostname) const
    {
        (void)hostname;
        return false;
    }

    int state() const { return _state; }
    uint16_t port() const { return _port; }
    const Dns::Hostname *host() const { return _host; }
    Network::TcpSocket *socket() { return &_socket; }

protected:
    void onFailure(Network::TcpSocket *socket) override;
    void onTimeout(Network::TcpSocket *socket) override;
    void onConnected(Network::TcpSocket *socket) override;
    void onClosed(Network::TcpSocket *socket) override;
    void onLost(Network::TcpSocket *socket) override;
    void onData(Network::TcpSocket *socket, Network::Buffer *buffer) override;
    void onCompleted(const ProxyHandshake *handshake) override;
    void onFailed(const ProxyHandshake *handshake, const char *message) override;
    void onExpired() override;

    /// The connection is ready for a request (TLS connections start TLS here first).
    virtual void ready();
    /// Reports a failure before any request, detaches the handler and closes.
    void failHandshake(const char *message);
    /// Ends the connection object.
    void destroy() { delete this; }

    Event::Loop *_loop;
    Network::TcpSocket _socket;
    Event::TimerWatcher _timer;
    std::unique_ptr<ProxyHandshake> _handshake;
    double _deadline = 0.0;
    double _timeout;
    char _output[2048];
    size_t _buffered = 0;
    int _state = waitHead;
    bool _headRequest = false;
    size_t _remaining = 0;
    const Dns::Hostname *_host;
    const FixedHeaders *_fixed;
    bool _hostGiven = false;
    bool _userAgentGiven = false;
    Browse::Handler *_handler;
    uint16_t _port;
    /// After the last chunk: lines up to the empty one are trailers.
    bool _trailers = false;
    /// The server ends the connection after this response, whose length it gave.
    bool _last = false;

private:
    size_t write(const char *data, size_t size);
    void flush();
    bool parseHead(Network::Buffer *buffer);
    bool parseSize(Network::Buffer *buffer);
    bool parseChunk(Network::Buffer *buffer);
    bool parseBody(Network::Buffer *buffer);
    void fail(const std::string &message, Network::Buffer *buffer);
    void reset(Network::Buffer *buffer);
    double now() const;
};

} // namespace Norvander::Browse
