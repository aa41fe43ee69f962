#include "cluster/connection.h"

#include "amqp/deferredconsumer.h"
#include "amqp/deferredqueue.h"
#include "amqp/flags.h"
#include "amqp/tcpchannel.h"
#include "amqp/tcpconnection.h"
#include "cluster/message.h"
#include "config/file.h"
#include "foundation/event/loop.h"
#include "foundation/logging/log.h"
#include "foundation/toolbox/uniquekey.h"
#include "global/log.h"

#include <stdexcept>
#include <vector>

namespace Cluster
{

using Norvander::JSON::Value;
using Norvander::Logging::Proxy;

Connection::Connection(Norvander::Event::Loop *loop, Cluster::Handler *handler, const Status::Mtas &mtas,
                       const Config::File &config, const Periods &periods)
    : Verifier(loop, &config.cluster().address(), config.cluster().verify()), _loop(loop), _handler(handler),
      _id(Norvander::Toolbox::UniqueKey().value()), _config(&config), _mtas(&mtas), _periods(periods),
      _timer(nullptr, periods.announce, periods.announce, this)
{
    if (!connect()) throw std::runtime_error("failed to connect");
}

Connection::~Connection()
{
    _pending.clear();
    _timer.stop();
    _byAddress.clear();
    _byId.clear();
    drop();
}

void Connection::drop()
{
    _bound = false;
    _channel.reset();
    if (!_connection) return;
    // the connection first (it stops its descriptor's watcher), then what the loop kept for it
    auto *gone = _connection.get();
    _connection.reset();
    AMQP::LibEvHandler::onDetached(gone);
}

bool Connection::connect()
{
    try
    {
        drop();
        _connection = std::make_unique<AMQP::TcpConnection>(this, *address());
        _channel = std::make_unique<AMQP::TcpChannel>(_connection.get());
    }
    catch (const std::exception &)
    {
        drop();
        return false;
    }
    const auto &exchange = _config->cluster().exchange();
    _channel->onError([this](const char *message) { onChannelError(message); });
    _channel->declareExchange(exchange, AMQP::fanout);
    _channel->declareQueue("", AMQP::exclusive)
        .onSuccess([this](const std::string &name, uint32_t, uint32_t) { onQueueDeclared(name); });
    _timer.stop();
    _timer.set(_periods.announce, _periods.announce);
    _timer.start(_loop->loop());
    return true;
}

void Connection::onQueueDeclared(const std::string &name)
{
    const auto &exchange = _config->cluster().exchange();
    _channel->bindQueue(exchange, name, "").onSuccess([this] { onQueueBound(); });
    _channel->consume(name, "consume", AMQP::noack | AMQP::exclusive)
        .onData(
            [this](const char *data, size_t size)
            {
                // an empty piece adds nothing, and is no text to read up to a NUL
                if (size > 0) onData(data, size);
            })
        .onComplete([this](uint64_t, bool) { onComplete(); });
}

void Connection::onQueueBound()
{
    _bound = true;
    try
    {
        publish(Message(_id, *_config, *_mtas, _closed, true));
    }
    catch (const std::exception &)
    {
        // an address without text form: the next node message tries again
    }
    std::vector<std::string> pending;
    pending.swap(_pending);
    for (const auto &text : pending)
        _channel->publish(_config->cluster().exchange(), "", text.data(), text.size());
    _established = true;
    _attempts = 0;
    Proxy(Global::log, Norvander::Logging::info) << "[Cluster] Connection re-established";
}

void Connection::onData(const char *data, size_t size)
{
    if (data == nullptr) return;
    auto message = _tokenizer.parse(data, size);
    if (message.type() == fjson_type_null || _tokenizer.failed()) return;
    try
    {
        handle(message);
    }
    catch (const std::exception &)
    {
        // one message that cannot be handled is dropped; the link goes on with the next
    }
}

void Connection::handle(const Value &message)
{
    if (message.type() != fjson_type_object) return;
    if (message.contains("reload"))
    {
        _handler->onReload(this, Database::UpdateFlag(message["reload"]));
        return;
    }
    if (truth(message["hello"]) && !_closed) publish(*_mtas);
    auto id = text(message["id"]);
    if (!id || *id == _id) return;
    bool close = truth(message["close"]);
    auto found = _byId.find(*id);
    if (found == _byId.end())
    {
        if (close) return;
        auto node =
            std::make_shared<Node>(static_cast<NodeHandler *>(this), _loop, _config->rabbit(), message, _periods);
        _byId.emplace(*id, node);
        for (const auto &[address, name] : node->addresses())
            _byAddress[address] = node;
        return;
    }
    auto node = found->second;
    if (close) return remove(node);
    for (const auto &[address, name] : node->addresses())
        _byAddress.erase(address);
    node->update(message);
    for (const auto &[address, name] : node->addresses())
        _byAddress[address] = node;
}

void Connection::onComplete()
{
    _tokenizer.reset();
}

void Connection::remove(const std::shared_ptr<Node> &node)
{
    // the caller's pointer may be the table's: the record must outlive the erase
    auto keep = node;
    _byId.erase(keep->id());
    _byAddress.clear();
    for (const auto &[id, peer] : _byId)
        for (const auto &[address, name] : peer->addresses())
            _byAddress[address] = peer;
}

void Connection::onError(const std::shared_ptr<Node> &node, const char *)
{
    remove(node);
}

void Connection::onExpired()
{
    if (_leaving)
    {
        Proxy(Global::log, Norvander::Logging::warning) << "[Cluster] The broker did not answer the leave within "
                                                        << _periods.leave << " seconds: the connection ends without it";
        // ends in onError, which completes the leave as a connection lost while leaving does
        _connection->close(true);
        return;
    }
    if (!_connection)
    {
        if (!connect()) reschedule("failed to connect");
        return;
    }
    double now = _loop->now();
    std::vector<std::shared_ptr<Node>> silent;
    for (const auto &[id, node] : _byId)
        if (node->seen() + _periods.silence < now) silent.push_back(node);
    for (const auto &node : silent)
        remove(node);
    publish(*_mtas);
}

bool Connection::publish(const Value &message)
{
    std::string text = message.str();
    // until our own queue is bound, the exchange would give a reload to every instance but this one
    if (_channel && _bound)
        _channel->publish(_config->cluster().exchange(), "", text.data(), text.size());
    else
        _pending.push_back(std::move(text));
    return true;
}

bool Connection::publish(const Status::Mtas &mtas)
{
    if (!_channel) return false;
    try
    {
        return publish(Message(_id, *_config, mtas, _closed, false));
    }
    catch (const std::exception &)
    {
        // nothing may cross the broker library's callbacks, from which this is called
        return false;
    }
}

bool Connection::publish(const Database::UpdateFlag &flags)
{
    Value message(fjson_type_object);
    message.set("reload", Value(flags.mask()));
    return publish(message);
}

bool Connection::publish(const Norvander::Dns::IpAddress &ip, const Value &message)
{
    auto found = _byAddress.find(ip);
    if (found == _byAddress.end()) return false;
    // the record must survive a failure that its forward reports at once
    auto node = found->second;
    return node->publish(message);
}

bool Connection::reconnect()
{
    if (!_established) return false;
    if (_attempts++ > 5) return false;
    _timer.stop();
    _timer.set(_periods.retry, 0);
    _timer.start(_loop->loop());
    return true;
}

void Connection::reschedule(const char *message)
{
    // Leaving (close() began) or given up: nothing reconnects any more. A connection lost while leaving, as when the
    // broker shuts down together with this process, ends the leave as its close would have.
    if (_closed)
    {
        _timer.stop();
        if (_leaving) _handler->onClosed(this);
        _leaving = false;
        return;
    }
    if (reconnect())
    {
        Proxy(Global::log, Norvander::Logging::warning)
            << "[Cluster] Connection error: " << message << ", attempting to reconnect in " << _periods.retry
            << " seconds...";
        return;
    }
    _closed = true;
    _timer.stop();
    _handler->onError(this, message);
}

void Connection::onError(AMQP::TcpConnection *, const char *message)
{
    // the text may live in the connection that goes now
    std::string text = message;
    drop();
    reschedule(text.c_str());
}

void Connection::onChannelError(const char *message)
{
    std::string text = message;
    drop();
    reschedule(text.c_str());
}

void Connection::onClosed(AMQP::TcpConnection *)
{
    // the leave's grace, which would otherwise connect again
    _timer.stop();
    _leaving = false;
    _handler->onClosed(this);
    drop();
}

bool Connection::close()
{
    if (_closed) return false;
    _timer.stop();
    if (!_connection) return false;
    _closed = true;
    publish(*_mtas);
    _channel->cancel("consume");
    _byAddress.clear();
    _byId.clear();
    _leaving = true;
    if (_connection->close())
    {
        // a broker that stops answering holds the leave no longer than this
        _timer.set(_periods.leave, 0);
        _timer.start(_loop->loop());
        return true;
    }
    _leaving = false;
    return false;
}

void Connection::nodes(const std::function<void(const Node &node)> &callback) const
{
    for (const auto &[id, node] : _byId)
        callback(*node);
}

const Node *Connection::owner(const Norvander::Dns::IpAddress &ip) const
{
    auto found = _byAddress.find(ip);
    return found == _byAddress.end() ? nullptr : found->second.get();
}

} // namespace Cluster
