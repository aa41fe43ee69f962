#include "amqp/connectionimpl.h"
#include "amqp/channelimpl.h"
#include "amqp/connectioncloseframe.h"
#include "amqp/connectionhandler.h"
#include "amqp/heartbeatframe.h"
#include "amqp/passthroughbuffer.h"
#include "amqp/protocolexception.h"
#include "amqp/protocolheaderframe.h"
#include "amqp/receivedframe.h"
#include "amqp/reducedbuffer.h"
#include <vector>

namespace AMQP
{

ConnectionImpl::ConnectionImpl(Connection *parent, ConnectionHandler *handler, const Login &login,
                               const std::string &vhost)
    : _parent(parent), _handler(handler), _login(login), _vhost(vhost)
{
    send(ProtocolHeaderFrame(0, 9, 1));
}

ConnectionImpl::~ConnectionImpl()
{
    // a graceful close when one can still be started; the transport decides whether it gets out
    Monitor monitor(this);
    close();
    if (!monitor.valid()) return;
    auto channels = std::move(_channels);
    for (auto &entry : channels)
        entry.second->detach();
}

uint64_t ConnectionImpl::parse(const Buffer &buffer)
{
    if (_state == state_closed) return 0;
    Monitor monitor(this);
    uint64_t processed = 0;
    while (processed < buffer.size() && monitor.valid())
    {
        try
        {
            ReducedBuffer reduced(buffer, processed);
            ReceivedFrame frame(reduced, _maxFrame);
            if (!frame.complete())
            {
                _expected = frame.header() ? static_cast<uint32_t>(frame.totalSize()) : 7;
                return processed;
            }
            frame.process(this);
            processed += frame.totalSize();
        }
        catch (const ProtocolException &exception)
        {
            reportError(exception.what());
            return processed;
        }
    }
    if (!monitor.valid()) return processed;
    _expected = 7;
    if (_closed && _state == state_connected && !waitingChannels()) sendClose();
    return processed;
}

bool ConnectionImpl::send(const Frame &frame)
{
    if (_state == state_closing || _state == state_closed) return false;
    if (_closed && !frame.partOfShutdown() && !frame.partOfHandshake()) return false;
    if (_maxFrame > 0 && frame.totalSize() > _maxFrame) return false;
    if ((_state == state_connected && _queue.empty()) || frame.partOfHandshake())
    {
        PassthroughBuffer buffer(_parent, _handler, frame);
        return true;
    }
    _queue.emplace_back(frame);
    return true;
}

bool ConnectionImpl::send(CopiedBuffer &&buffer)
{
    if (_state != state_connected) return false;
    if (_queue.empty())
        _handler->onData(_parent, buffer.data(), buffer.size());
    else
        _queue.push_back(std::move(buffer));
    return true;
}

uint16_t ConnectionImpl::add(const std::shared_ptr<ChannelImpl> &channel)
{
    if (_maxChannels > 0 && _channels.size() >= _maxChannels) return 0;
    // every id but 0 taken: refuse instead of searching for ever
    if (_channels.size() >= 65535) return 0;
    while (_nextFreeChannel == 0 || _channels.count(_nextFreeChannel) != 0)
        ++_nextFreeChannel;
    uint16_t id = _nextFreeChannel++;
    _channels[id] = channel;
    return id;
}

void ConnectionImpl::remove(const ChannelImpl *channel)
{
    if (channel->id() == 0) return;
    auto iter = _channels.find(channel->id());
    // only the registered channel itself may take its id out
    if (iter != _channels.end() && iter->second.get() == channel) _channels.erase(iter);
}

std::shared_ptr<ChannelImpl> ConnectionImpl::channel(int id) const
{
    auto iter = _channels.find(static_cast<uint16_t>(id));
    return iter == _channels.end() ? nullptr : iter->second;
}

bool ConnectionImpl::setProtocolOk(const Table &server, Table &client)
{
    Monitor monitor(this);
    _handler->onProperties(_parent, server, client);
    if (!monitor.valid()) return false;
    if (_state == state_protocol) _state = state_handshake;
    return true;
}

void ConnectionImpl::setCapacity(uint16_t channels, uint32_t size)
{
    _maxChannels = channels;
    _maxFrame = size;
}

uint16_t ConnectionImpl::setHeartbeat(uint16_t heartbeat)
{
    return _handler->onNegotiate(_parent, heartbeat);
}

void ConnectionImpl::setReady()
{
    Monitor monitor(this);
    _state = state_connected;
    _handler->onReady(_parent);
    if (!monitor.valid()) return;
    while (!_queue.empty())
    {
        // the buffer leaves the queue only after its call returned, so that a frame sent from inside
        // onData still queues behind it
        const CopiedBuffer &buffer = _queue.front();
        _handler->onData(_parent, buffer.data(), buffer.size());
        if (!monitor.valid()) return;
        _queue.pop_front();
    }
    if (_closed && _state == state_connected && !waiting()) sendClose();
}

bool ConnectionImpl::waitingChannels() const
{
    for (const auto &entry : _channels)
        if (entry.second->waiting()) return true;
    return false;
}

bool ConnectionImpl::waiting() const
{
    switch (_state)
    {
    case state_protocol:
    case state_handshake:
    case state_closing:
        return true;
    default:
        return waitingChannels();
    }
}

void ConnectionImpl::reportError(const char *message)
{
    Monitor monitor(this);
    while (!_channels.empty())
    {
        auto iter = _channels.begin();
        auto channel = iter->second;
        channel->reportError(message, true);
        if (!monitor.valid()) return;
        // a channel whose report ended early (it was destroyed from its callback) must still leave
        remove(channel.get());
    }
    _handler->onError(_parent, message);
}

void ConnectionImpl::reportClosed()
{
    _state = state_closed;
    _handler->onClosed(_parent);
}

void ConnectionImpl::reportHeartbeat()
{
    _handler->onHeartbeat(_parent);
}
void ConnectionImpl::reportBlocked(const char *reason)
{
    _handler->onBlocked(_parent, reason);
}
void ConnectionImpl::reportUnblocked()
{
    _handler->onUnblocked(_parent);
}
bool ConnectionImpl::heartbeat()
{
    return send(HeartbeatFrame());
}

bool ConnectionImpl::sendClose()
{
    Monitor monitor(this);
    if (!send(ConnectionCloseFrame(0, "shutdown", 0, 0))) return false;
    if (monitor.valid()) _state = state_closing;
    return true;
}

bool ConnectionImpl::close()
{
    if (_closed || _state == state_closed) return false;
    _closed = true;
    Monitor monitor(this);
    std::vector<std::shared_ptr<ChannelImpl>> channels;
    channels.reserve(_channels.size());
    for (auto &entry : _channels)
        channels.push_back(entry.second);
    size_t waiting = 0;
    for (auto &channel : channels)
    {
        channel->close();
        if (!monitor.valid()) return true;
        if (channel->waiting()) ++waiting;
    }
    if (waiting == 0 && _state == state_connected) sendClose();
    return true;
}

bool ConnectionImpl::fail(const char *message)
{
    if (_state == state_closed) return false;
    _state = state_closed;
    Monitor monitor(this);
    while (!_channels.empty())
    {
        auto channel = _channels.begin()->second;
        channel->reportError(message, true);
        if (!monitor.valid()) return true;
        remove(channel.get());
    }
    return true;
}

} // namespace AMQP
