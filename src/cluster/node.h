#pragma once
/*
 * A peer of the cluster as its node message announced it, and the connection
 * that forwards outgoing messages straight to the outbox of the peer's own
 * broker. The link (connection.h) owns the peers through shared pointers; a
 * forwarding connection owns itself and is gone once its AMQP connection has
 * been detached. Main loop only.
 *
 * The target is checked before anything connects: "amqp" must name a host,
 * "exchange" and the routing key must be JSON strings of at most 255 bytes. The
 * forwarder logs in with the login of its own broker address and checks the
 * peer broker's certificate as its own "rabbitmq-verify" says; the login and
 * "verify" of a received message are never used. Whoever may publish to the
 * cluster exchange can therefore only steer forwarding to brokers that accept
 * this instance's own account.
 */
#include "amqp/address.h"
#include "dns/ipaddress.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "foundation/json/value.h"
#include "rabbitmq/libev.h"

#include <map>
#include <memory>
#include <string>

namespace AMQP
{
class TcpChannel;
class TcpConnection;
} // namespace AMQP

namespace Config
{
class Rabbit;
}

namespace Norvander::Event
{
class Loop;
}

namespace Cluster
{

/// The link's periods in seconds; tests pass shorter ones.
struct Periods
{
    /// Between node messages and expiry checks.
    double announce = 60;
    /// A peer that announced nothing for longer is removed.
    double silence = 300;
    /// Before reconnecting a broken link.
    double retry = 10;
    /// A forwarding connection unused for this long closes.
    double idle = 300;
    /// The first idle check after a forwarding connection is made; then every `announce`.
    double check = 301;
    /// A leave that the broker has not answered within this long ends its connection without the answer.
    double leave = 3;
};

class Node;
class NodeConnection;

/// What a forwarding connection tells its peer record.
class NodeConnectionHandler
{
public:
    /// The connection failed; it reports nothing more.
    virtual void onError(NodeConnection *connection, const char *message) = 0;
    /// The connection closes after being idle; it reports nothing more.
    virtual void onExpired(NodeConnection *connection) = 0;

protected:
    ~NodeConnectionHandler() = default;
};

/// What a peer record tells the link.
class NodeHandler
{
public:
    /// The peer's forwarding connection failed; the peer may be dropped here (the record keeps itself alive).
    virtual void onError(const std::shared_ptr<Node> &node, const char *message) = 0;

protected:
    ~NodeHandler() = default;
};

/// The connection to a peer's broker that forwards messages to its outbox; deletes itself once detached.
class NodeConnection : private RabbitMQ::LibEv::Handler, private Norvander::Event::TimerHandler
{
public:
    /// Throws when the AMQP connection or its channel cannot be made.
    NodeConnection(NodeConnectionHandler *node, Norvander::Event::Loop *loop, const AMQP::Address &address, bool verify,
                   std::string exchange, std::string routingkey, const Periods &periods);
    NodeConnection(const NodeConnection &) = delete;
    NodeConnection &operator=(const NodeConnection &) = delete;
    virtual ~NodeConnection();

    /// Publishes the text without properties or flags; the library holds it until the channel is open.
    void publish(const std::string &text);
    /// The record goes: close gracefully, report nothing more.
    void detach();

    /// Forwarding connections that have not yet deleted themselves.
    static size_t alive();

private:
    void onError(AMQP::TcpConnection *connection, const char *message) override;
    void onDetached(AMQP::TcpConnection *connection) override;
    void onExpired() override;
    /// Tells the record once, and then no more.
    void fail(const char *message);

    NodeConnectionHandler *_node;
    Norvander::Event::Loop *_loop;
    AMQP::Address _address;
    RabbitMQ::LibEv _handler;
    std::unique_ptr<AMQP::TcpConnection> _connection;
    std::unique_ptr<AMQP::TcpChannel> _channel;
    std::string _exchange;
    std::string _routingkey;
    double _idle;
    double _used;
    Norvander::Event::TimerWatcher _timer;
};

/// One peer: its node message, its sending addresses and, after the first forward, its forwarding connection.
class Node : public std::enable_shared_from_this<Node>, private NodeConnectionHandler
{
public:
    /**
     * From a node message; `rabbit` is this instance's broker section, whose login
     * and verify setting every forward uses. Throws "missing id for cluster node"
     * for a message that is no object with an "id".
     */
    Node(NodeHandler *owner, Norvander::Event::Loop *loop, const Config::Rabbit &rabbit,
         const Norvander::JSON::Value &message, const Periods &periods = Periods());
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;
    virtual ~Node();

    /// Seen now; adds the addresses of the message's "ips" that it does not know yet.
    void update(const Norvander::JSON::Value &message);
    /// Forwards an outgoing message record; false when no forwarding connection can be made.
    bool publish(const Norvander::JSON::Value &message);
    /// The console's port to show: 0 for none, or for the scheme's default.
    int port() const;

    const Norvander::JSON::Value &message() const { return _message; }
    const std::map<Norvander::Dns::IpAddress, std::string> &addresses() const { return _addresses; }
    double seen() const { return _seen; }
    /// The node id as text.
    std::string id() const;

private:
    void onError(NodeConnection *connection, const char *message) override;
    void onExpired(NodeConnection *connection) override;
    /// Throws the reason why the peer cannot be forwarded to.
    NodeConnection *connect();

    NodeHandler *_owner;
    Norvander::Event::Loop *_loop;
    const Config::Rabbit *_rabbit;
    Periods _periods;
    Norvander::JSON::Value _message;
    std::map<Norvander::Dns::IpAddress, std::string> _addresses;
    NodeConnection *_connection = nullptr;
    double _seen = 0;
};

} // namespace Cluster
