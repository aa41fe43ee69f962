#pragma once
#include "amqp/connectionimpl.h"

namespace AMQP
{

/**
 * An AMQP connection over a transport it does not own: received octets go in through `parse`, octets to
 * send come out through ConnectionHandler::onData. Construction already sends the protocol header.
 * Destroying it starts a graceful close when one is still possible and detaches every channel.
 */
class Connection
{
    ConnectionImpl _implementation;

public:
    Connection(ConnectionHandler *handler, const Login &login, const std::string &vhost)
        : _implementation(this, handler, login, vhost)
    {
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    virtual ~Connection() = default;

    /// Octets consumed; the caller drops them and comes back with the rest once more have arrived.
    uint64_t parse(const Buffer &buffer) { return _implementation.parse(buffer); }
    uint64_t parse(const char *data, size_t size);
    /// Octets the parser needs before a call can make progress.
    uint32_t expected() const { return _implementation.expected(); }
    uint32_t maxFrame() const { return _implementation.maxFrame(); }
    ConnectionState state() const { return _implementation.state(); }
    bool close() { return _implementation.close(); }
    bool fail(const char *message) { return _implementation.fail(message); }
    bool usable() const { return _implementation.usable(); }
    bool heartbeat() { return _implementation.heartbeat(); }
    /// The largest body a received message may announce (1 GiB unless set); larger ones fail their channel.
    void setMaxBodySize(uint64_t size) { _implementation.setMaxBodySize(size); }

    ConnectionImpl *implementation() { return &_implementation; }
};

} // namespace AMQP
