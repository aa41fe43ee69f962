#pragma once
#include "amqp/copiedbuffer.h"
#include "amqp/login.h"
#include "amqp/watchable.h"
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

namespace AMQP
{

class Buffer;
class ChannelImpl;
class Connection;
class ConnectionHandler;
class Frame;
class Table;

/// The states of a connection, in the order in which it passes them.
enum ConnectionState
{
    state_protocol = 0,
    state_handshake = 1,
    state_connected = 2,
    state_closing = 3,
    state_closed = 4,
};

/**
 * The connection level of AMQP: handshake, output queue, channel registry and closing. Frames and channels
 * call it; every operation that calls out and still needs the object afterwards holds a Monitor.
 */
class ConnectionImpl : public Watchable
{
    Connection *_parent;
    ConnectionHandler *_handler;
    ConnectionState _state = state_protocol;
    bool _closed = false;
    std::unordered_map<uint16_t, std::shared_ptr<ChannelImpl>> _channels;
    uint16_t _nextFreeChannel = 1;
    uint16_t _maxChannels = 0;
    uint32_t _maxFrame = 4096;
    uint32_t _expected = 7;
    Login _login;
    std::string _vhost;
    std::deque<CopiedBuffer> _queue;
    uint64_t _maxBodySize = uint64_t(1) << 30;

    bool sendClose();
    bool waitingChannels() const;

public:
    ConnectionImpl(Connection *parent, ConnectionHandler *handler, const Login &login, const std::string &vhost);
    ~ConnectionImpl() override;

    uint64_t parse(const Buffer &buffer);
    bool send(const Frame &frame);
    bool send(CopiedBuffer &&buffer);

    uint16_t add(const std::shared_ptr<ChannelImpl> &channel);
    void remove(const ChannelImpl *channel);
    std::shared_ptr<ChannelImpl> channel(int id) const;

    /// connection.start: the handler's onProperties; false when the connection was destroyed in it.
    bool setProtocolOk(const Table &server, Table &client);
    void setCapacity(uint16_t channels, uint32_t size);
    /// connection.tune: the heartbeat interval the handler chooses (may destroy the connection).
    uint16_t setHeartbeat(uint16_t heartbeat);
    void setReady();

    void reportError(const char *message);
    void reportClosed();
    void reportHeartbeat();
    void reportBlocked(const char *reason);
    void reportUnblocked();
    bool heartbeat();

    const Login &login() const { return _login; }
    const std::string &vhost() const { return _vhost; }
    uint32_t maxFrame() const { return _maxFrame; }
    uint32_t maxPayload() const { return _maxFrame - 8; }
    uint32_t expected() const { return _expected; }
    ConnectionState state() const { return _state; }
    bool ready() const { return _state == state_connected; }
    bool closing() const { return _state == state_closing; }
    bool closed() const { return _state == state_closed; }
    bool usable() const { return !_closed && _state <= state_connected; }
    bool waiting() const;

    /// The largest body that a received message may announce; a larger one fails its channel.
    uint64_t maxBodySize() const { return _maxBodySize; }
    void setMaxBodySize(uint64_t size) { _maxBodySize = size; }

    bool close();
    bool fail(const char *message);
};

} // namespace AMQP
