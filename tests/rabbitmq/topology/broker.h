#pragma once
// What the broker-layer tests share: the private node, what rabbitmqctl reads back from it, the exact counts of the
// queues, a consumer with a bounded wait, and the application log's lines.
#include "amqp/libevhandler.h"
#include "amqp/tcpchannel.h"
#include "amqp/tcpconnection.h"
#include "config/helpers.h"
#include "database/lines.h"
#include "fixtures/rabbitmq.h"
#include "foundation/event/loop.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace RabbitMQTest
{

using Lines = DatabaseTest::Lines;

/// The shared node; the test fails at once when it did not start.
Fixtures::RabbitMQ &node();

/// The output lines of rabbitmqctl with these arguments against the node (tab-separated columns).
std::vector<std::string> ctl(const std::string &arguments);

/**
 * The queues whose names begin with `prefix`, with the messages ready in each: a quorum queue's from the queue itself
 * (a passive declare), since the broker's listing of a quorum queue lags behind it by seconds.
 */
std::vector<std::pair<std::string, size_t>> ready(const std::string &prefix);

/// Deletes every parking queue on the node: a flushed quorum one stays until its own lifetime ends, and the next
/// test's queue of the same name and place would be counted beside it.
void removeParkingQueues();

/// A closed port of 127.0.0.1: nothing listens there.
int closedPort();

/// The loop first, so that it outlives the handler built on it.
struct OwnLoop
{
    Norvander::Event::ThreadLoop own;
};

/// A plain client on a private loop that consumes one queue (acknowledging nothing) and publishes. Its connection is
/// set up when it is made, its consumer when consume() returns, and it keeps no heartbeats, so that it outlasts the
/// test's other steps, however long they take.
class Client : private OwnLoop, public AMQP::LibEvHandler
{
public:
    explicit Client(const std::string &url);
    ~Client() override;

    void consume(const std::string &queue);
    /// Consumes without ever acknowledging: what it takes stays unacknowledged, counted out of the queue's
    /// messages, until the client goes.
    void hold(const std::string &queue);
    /// Removes `queue`, makes it again as a plain durable queue bound to `exchange` by its name, and consumes it
    /// exclusively, holding what it takes: the broker refuses any other consumer of it. All on one channel, so that
    /// nothing else can consume it in between; whether all of it went through (when not, the client is spent).
    bool take(const std::string &queue, const std::string &exchange);
    void publish(const std::string &exchange, const std::string &key, const std::string &body);
    /// The next body consumed, waiting at most `seconds`.
    std::optional<std::string> next(double seconds);

private:
    void start(const std::string &queue, int flags);
    void onError(AMQP::TcpConnection *, const char *message) override;
    /// None: the loop, which runs only while the test waits for the client, could not keep them.
    uint16_t onNegotiate(AMQP::TcpConnection *connection, uint16_t) override
    {
        return LibEvHandler::onNegotiate(connection, 0);
    }

    std::unique_ptr<AMQP::TcpConnection> _connection;
    std::unique_ptr<AMQP::TcpChannel> _channel;
    std::vector<std::string> _bodies;
    std::string _error;
    bool _ready = false;
};

} // namespace RabbitMQTest
