#pragma once
#include "amqp/connection.h"
#include "amqp/connectionhandler.h"
#include "amqp/monitor.h"
#include "amqp/tcpparent.h"
#include "amqp/tcpstate.h"
#include <memory>

namespace AMQP
{

class Address;
class TcpHandler;

/**
 * An AMQP connection with its own TCP or TLS transport. It resolves and connects on a short-lived thread
 * and reports to its TcpHandler on the thread of the handler's loop, where every operation must be called.
 * It owns no loop: the handler watches the descriptors that `monitor` names and calls `process`.
 * Destroy it only after the handler's `onDetached`, or from any of its callbacks.
 */
class TcpConnection : public ConnectionHandler, public Watchable, public TcpParent
{
    TcpHandler *_handler;
    std::unique_ptr<TcpState> _state;
    Connection _connection;

    void install(TcpState *state);

    // ConnectionHandler
    void onProperties(Connection *, const Table &server, Table &client) override;
    uint16_t onNegotiate(Connection *, uint16_t interval) override;
    void onData(Connection *, const char *buffer, size_t size) override;
    void onHeartbeat(Connection *) override;
    void onError(Connection *, const char *message) override;
    void onReady(Connection *) override;
    void onClosed(Connection *) override;
    void onBlocked(Connection *, const char *reason) override;
    void onUnblocked(Connection *) override;

    // TcpParent
    void onConnected(TcpState *state) override;
    bool onSecuring(TcpState *state, SSL *ssl) override;
    bool onSecured(TcpState *state, const SSL *ssl) override;
    uint64_t onReceived(TcpState *state, const Buffer &buffer) override;
    void onIdle(TcpState *state, int fd, int flags) override;
    void onError(TcpState *state, const char *message, bool connected) override;
    void onLost(TcpState *state) override;
    uint32_t expected() override;

public:
    /// Throws std::runtime_error when the resolver cannot be started.
    TcpConnection(TcpHandler *handler, const Address &address);
    TcpConnection(const TcpConnection &) = delete;
    TcpConnection &operator=(const TcpConnection &) = delete;
    ~TcpConnection() override;

    /// The descriptor being read and written; -1 while resolving and after the end.
    int fileno() const { return _state->fileno(); }
    /// Octets waiting for the socket.
    std::size_t queued() const { return _state->queued(); }
    bool closed() const { return _state->closed(); }
    /// Called by the handler when a watched descriptor is ready; may report anything.
    void process(int fd, int flags);
    /// Graceful close handshake, or with `immediate` drop everything now (channels fail, onLost, onDetached).
    bool close(bool immediate = false);

    Connection &connection() { return _connection; }
    const Connection &connection() const { return _connection; }
    ConnectionState state() const { return _connection.state(); }
    bool usable() const { return _connection.usable(); }
    bool ready() const { return _connection.state() == state_connected; }
    bool heartbeat() { return _connection.heartbeat(); }
    uint32_t maxFrame() const { return _connection.maxFrame(); }
};

} // namespace AMQP
