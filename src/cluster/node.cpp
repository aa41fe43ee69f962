#include "cluster/node.h"

#include "amqp/tcpchannel.h"
#include "amqp/tcpconnection.h"
#include "cluster/message.h"
#include "config/rabbit.h"
#include "foundation/event/loop.h"

#include <atomic>
#include <stdexcept>

namespace Cluster
{

namespace
{

using Norvander::JSON::Value;

std::atomic<size_t> connections{0};

/// An exchange or routing key as a broker takes it: a JSON string of a short string's length.
std::string name(const Value &value, const char *missing)
{
    if (value.type() == fjson_type_null) throw std::runtime_error(missing);
    if (value.type() != fjson_type_string || value.size() > 255) throw std::runtime_error("unusable forwarding target");
    return value.str();
}

/// The peer's broker with this instance's own login: a received login is never used.
AMQP::Address target(const std::string &announced, const AMQP::Login &login)
{
    AMQP::Address peer(announced);
    if (peer.hostname().empty()) throw std::runtime_error("no AMQP address is known");
    std::string text = Cluster::announced(peer);
    size_t scheme = text.find("://") + 3;
    return AMQP::Address(text.substr(0, scheme) + login.user() + ":" + login.password() + "@" + text.substr(scheme));
}

} // namespace

NodeConnection::NodeConnection(NodeConnectionHandler *node, Norvander::Event::Loop *loop, const AMQP::Address &address,
                               bool verify, std::string exchange, std::string routingkey, const Periods &periods)
    : _node(node), _loop(loop), _address(address), _handler(loop, &_address, verify, this),
      _exchange(std::move(exchange)), _routingkey(std::move(routingkey)), _idle(periods.idle), _used(loop->now()),
      _timer(nullptr, periods.check, periods.announce, this)
{
    _connection = std::make_unique<AMQP::TcpConnection>(&_handler, _address);
    _channel = std::make_unique<AMQP::TcpChannel>(_connection.get());
    // a channel that failed (an exchange the broker lacks) would swallow every later forward
    _channel->onError(
        [this](const char *message)
        {
            fail(message);
            _connection->close();
        });
    _timer.start(loop->loop());
    ++connections;
}

NodeConnection::~NodeConnection()
{
    --connections;
}

size_t NodeConnection::alive()
{
    return connections;
}

void NodeConnection::publish(const std::string &text)
{
    _used = _loop->now();
    _channel->publish(_exchange, _routingkey, text.data(), text.size());
}

void NodeConnection::detach()
{
    _node = nullptr;
    _timer.stop();
    // a connection that cannot close gracefully (not yet connected) is dropped, which detaches it at once
    if (!_connection->close()) _connection->close(true);
}

void NodeConnection::fail(const char *message)
{
    if (_node == nullptr) return;
    auto *node = _node;
    _node = nullptr;
    node->onError(this, message);
}

void NodeConnection::onError(AMQP::TcpConnection *, const char *message)
{
    fail(message);
}

void NodeConnection::onDetached(AMQP::TcpConnection *)
{
    // a record that still counts on this connection must not keep a dangling pointer
    fail("connection closed");
    delete this;
}

void NodeConnection::onExpired()
{
    if (_loop->now() < _used + _idle) return;
    _timer.stop();
    auto *node = _node;
    _node = nullptr;
    if (node != nullptr) node->onExpired(this);
    // last: dropping a connection that cannot close gracefully deletes this object
    if (!_connection->close()) _connection->close(true);
}

Node::Node(NodeHandler *owner, Norvander::Event::Loop *loop, const Config::Rabbit &rabbit, const Value &message,
           const Periods &periods)
    : _owner(owner), _loop(loop), _rabbit(&rabbit), _periods(periods), _message(message), _seen(loop->now())
{
    if (message.type() != fjson_type_object || !message.contains("id"))
        throw std::runtime_error("missing id for cluster node");
    update(message);
}

Node::~Node()
{
    if (_connection != nullptr) _connection->detach();
}

std::string Node::id() const
{
    return text(_message["id"]).value_or("");
}

void Node::update(const Value &message)
{
    _seen = _loop->now();
    auto ips = message["ips"];
    if (ips.type() != fjson_type_object) return;
    ips.members(
        [this](const char *name, const Value &value)
        {
            try
            {
                _addresses.emplace(Norvander::Dns::IpAddress(name), value.str());
            }
            catch (const std::exception &)
            {
                // a name that is no address announces nothing
            }
        });
}

NodeConnection *Node::connect()
{
    auto amqp = text(_message["amqp"]);
    if (!amqp) throw std::runtime_error("no AMQP address is known");
    std::string exchange = name(_message["exchange"], "no exchange is known");
    std::string routingkey =
        name(_message.contains("routingkey") ? _message["routingkey"] : _message["outbox"], "no rouingkey is known");
    auto address = target(*amqp, _rabbit->address().login());
    return new NodeConnection(this, _loop, address, _rabbit->verify(), std::move(exchange), std::move(routingkey),
                              _periods);
}

bool Node::publish(const Value &message)
{
    if (_connection == nullptr)
    {
        try
        {
            _connection = connect();
        }
        catch (const std::exception &)
        {
            // the next forward tries again
            return false;
        }
    }
    _connection->publish(message.str());
    return true;
}

int Node::port() const
{
    auto port = _message["port"].numeric();
    bool secure = truth(_message["secure"]);
    if ((port == 80 && !secure) || (port == 443 && secure)) return 0;
    return static_cast<int>(port);
}

void Node::onError(NodeConnection *connection, const char *message)
{
    if (connection != _connection) return;
    _connection = nullptr;
    // the owner may drop its last reference to this record
    auto self = shared_from_this();
    _owner->onError(self, message);
}

void Node::onExpired(NodeConnection *connection)
{
    if (connection == _connection) _connection = nullptr;
}

} // namespace Cluster
