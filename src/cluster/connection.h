#pragma once
/*
 * The cluster link of a running server: its own connection to the cluster
 * broker ("cluster-address", the entry that the start-up check chose), the
 * fanout exchange "cluster-exchange" with an exclusive queue of its own bound to
 * it, this instance's node messages (a hello when bound, then every minute), the
 * peers by node id and by sending address, reload requests for the application,
 * and forwarding to the peer that owns a sending address.
 *
 * Made by the application on the main loop once the delivery state exists, and
 * used there only. A link that was bound once reconnects after an error (10
 * seconds later, at most six times in a row); one that never was, or that ran out
 * of attempts, gives up and tells its handler. While broken, texts to publish
 * wait in a list and go out after the next hello; node messages are not kept.
 *
 * The cluster (namespace `Cluster`, main loop unless said): `Message` (the node message: id, "ips" from `Ips` over
 * the available sending MTAs, the own broker address without its login, verify, exchange, outbox routing key and
 * queue, console URL with host, secure and port, the settings database and message store without passwords, the
 * "close" and "hello" flags) and the reading rules `truth` and `text`; `Connection` (the link, a
 * `RabbitMQ::Verifier` and `Cluster::Link`: its own connection to the chosen "cluster-address", the fanout exchange
 * and an exclusive queue, a hello on binding and a node message every 60 s, peers by id and by address with the
 * last announcer owning an address and the greatest id after a removal, expiry after 300 s of silence, reload
 * requests to its `Handler`, texts kept while broken and sent after the next hello, reconnection 10 s after an
 * error of an established link at most six times in a row, `close` with a last node message; `Periods` lets tests
 * shorten the times); `Node` (a peer: its node message and addresses, the console `port`) with `NodeConnection`
 * (forwarding to the peer's own broker, checked first: "amqp" with a host, exchange and routing key as JSON strings
 * of at most 255 bytes; this instance's broker login and "rabbitmq-verify", never the received ones; raw text
 * without properties; closed at the first check 300 s after its last use; deletes itself once detached; an error
 * removes the peer); the tools `Ping` (list-cluster: console URLs of the answering instances, each once, until
 * "cluster-timeout") and `Notify` (notify-cluster: a reload of all groups; `run` false on any error, through
 * `RabbitMQ::ErrorHandler`), each on a private loop on the calling thread.
 *
 * It links: status_cluster, status, rabbitmq, amqp, browse, nosql, config, database, dns, foundation_event,
 * foundation_json, foundation_logging, foundation_toolbox, global.
 */
#include "cluster/node.h"
#include "database/updateflag.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "foundation/json/tokenizer.h"
#include "rabbitmq/verifier.h"
#include "status/cluster/link.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace AMQP
{
class TcpChannel;
class TcpConnection;
} // namespace AMQP

namespace Config
{
class File;
}

namespace Status
{
class Mtas;
}

namespace Cluster
{

class Connection;

/// What the link tells the application; on the main loop.
class Handler
{
public:
    /// A reload message arrived, also one that this instance sent.
    virtual void onReload(Connection *link, Database::UpdateFlag flags) = 0;
    /// The link has given up; it does nothing more on its own.
    virtual void onError(Connection *link, const char *message) = 0;
    /// The connection closed after `close()`.
    virtual void onClosed(Connection *link) = 0;

protected:
    ~Handler() = default;
};

class Connection : public RabbitMQ::Verifier, private Norvander::Event::TimerHandler, private NodeHandler, public Link
{
public:
    /// Makes the node id and connects; throws "failed to connect" when not even the AMQP connection can be made.
    Connection(Norvander::Event::Loop *loop, Cluster::Handler *handler, const Status::Mtas &mtas,
               const Config::File &config, const Periods &periods = Periods());
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    /// Sends nothing: without `close()` the broker sees the connection drop.
    ~Connection() override;

    /// Any cluster message; while broken its text waits for the next binding. Always true.
    bool publish(const Norvander::JSON::Value &message);
    /// This instance's node message; false, and nothing kept, while broken.
    bool publish(const Status::Mtas &mtas);
    bool publish(const Database::UpdateFlag &flags) override;
    bool publish(const Norvander::Dns::IpAddress &ip, const Norvander::JSON::Value &message) override;

    /// Leaves the cluster; true when `onClosed` of the handler will follow, also when the broker goes before the
    /// close completes (nothing reconnects once this was called).
    bool close();

    /// Every peer, in ascending node-id order.
    void nodes(const std::function<void(const Node &node)> &callback) const;
    /// This instance's node id.
    const std::string &id() const { return _id; }
    /// The peer that owns the address, or null.
    const Node *owner(const Norvander::Dns::IpAddress &ip) const;

    void onError(AMQP::TcpConnection *connection, const char *message) override;
    void onClosed(AMQP::TcpConnection *connection) override;

private:
    void onExpired() override;
    void onError(const std::shared_ptr<Node> &node, const char *message) override;

    bool connect();
    void onChannelError(const char *message);
    void onQueueDeclared(const std::string &name);
    void onQueueBound();
    void onData(const char *data, size_t size);
    void onComplete();
    bool reconnect();
    void reschedule(const char *message);
    void remove(const std::shared_ptr<Node> &node);
    /// One whole received message.
    void handle(const Norvander::JSON::Value &message);
    /// Drops the channel, the connection and its watchers.
    void drop();

    Norvander::JSON::Tokenizer _tokenizer;
    Norvander::Event::Loop *_loop;
    Cluster::Handler *_handler;
    std::unique_ptr<AMQP::TcpConnection> _connection;
    std::unique_ptr<AMQP::TcpChannel> _channel;
    std::string _id;
    const Config::File *_config;
    const Status::Mtas *_mtas;
    Periods _periods;
    uint64_t _attempts = 0;
    std::map<std::string, std::shared_ptr<Node>> _byId;
    std::map<Norvander::Dns::IpAddress, std::shared_ptr<Node>> _byAddress;
    Norvander::Event::TimerWatcher _timer;
    bool _closed = false;
    /// A graceful close has begun and the handler's onClosed has not been called yet.
    bool _leaving = false;
    bool _established = false;
    /// This instance's queue is bound to the exchange, so what is published reaches it too.
    bool _bound = false;
    std::vector<std::string> _pending;
};

} // namespace Cluster
