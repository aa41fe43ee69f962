#pragma once
// What the publishing tests share: the private node, a plain consumer that keeps every delivery with
// its properties, a reliable channel of its own for publish operations, and recorders of what the
// operations report.
#include "amqp/libevhandler.h"
#include "amqp/metadata.h"
#include "amqp/reliable.h"
#include "amqp/tcpchannel.h"
#include "amqp/tcpconnection.h"
#include "amqp/throttle.h"
#include "fixtures/rabbitmq.h"
#include "foundation/event/loop.h"
#include "rabbitmq/publishoperation.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace PublishingTest
{

/// The shared node; the test fails at once when it did not start.
Fixtures::RabbitMQ &node();

/// One delivery as the consumer saw it.
struct Delivery
{
    std::string queue;
    std::string routingkey;
    std::string body;
    AMQP::MetaData meta;
};

/// The loop first, so that it outlives the handler built on it.
struct OwnLoop
{
    Norvander::Event::ThreadLoop own;
};

/**
 * A client on a private loop, run by the test's thread: declares queues, consumes them (acknowledging
 * nothing), and offers a reliable channel with a throttle on a second channel for the operations.
 */
class Peer : private OwnLoop, public AMQP::LibEvHandler
{
public:
    explicit Peer(size_t throttle = 100);
    ~Peer() override;

    Norvander::Event::Loop *clock() { return &own; }
    /// Declares (arguments as given), purges and consumes the queue; waits until the broker agreed.
    void queue(const std::string &name, const AMQP::Table &arguments = AMQP::Table());
    /// Purges and consumes a queue that exists already (declared with arguments of its own).
    void consume(const std::string &name);
    /// Runs the loop until the condition holds, at most `seconds`; whether it held.
    bool until(const std::function<bool()> &condition, double seconds = 10.0);
    /// The deliveries of one queue, in order.
    std::vector<Delivery> of(const std::string &queue) const;

    AMQP::Reliable<AMQP::Throttle> *reliable() { return _reliable.get(); }
    /// The error text of the publishing channel, empty while it works.
    const std::string &failure() const { return _failure; }

    std::vector<Delivery> deliveries;

private:
    void onError(AMQP::TcpConnection *, const char *message) override;
    void onDetached(AMQP::TcpConnection *connection) override;

    std::unique_ptr<AMQP::TcpConnection> _connection;
    std::unique_ptr<AMQP::TcpChannel> _consuming;
    std::unique_ptr<AMQP::TcpChannel> _publishing;
    std::unique_ptr<AMQP::Reliable<AMQP::Throttle>> _reliable;
    std::string _failure;
    std::string _error;
    bool _detached = false;
};

/// The owner of operations: records what finished, in order, and counts what completed.
class Owner : public RabbitMQ::LastOperation::Parent
{
public:
    void onCompleted(RabbitMQ::Operation *) override { ++completed; }
    void onProcessed(const std::shared_ptr<const Email::Message> &) override { processed.push_back("message"); }
    void onProcessed(const Norvander::JSON::Value &json) override { processed.push_back(json["name"].str()); }

    int completed = 0;
    std::vector<std::string> processed;
};

/// The party that asked: the routing keys of what was published and what failed, in order.
class Asker : public RabbitMQ::Caller
{
public:
    void onPublished(RabbitMQ::PublishOperation *operation) override { published.push_back(name(operation)); }
    void onFailed(RabbitMQ::PublishOperation *operation) override { failed.push_back(name(operation)); }

    std::vector<std::string> published, failed;

private:
    static std::string name(RabbitMQ::PublishOperation *operation)
    {
        auto name = operation->json()["name"];
        return name.type() == fjson_type_null ? operation->routingkey() : name.str();
    }
};

} // namespace PublishingTest
