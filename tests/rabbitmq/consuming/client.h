#pragma once
// A plain broker client on a loop of the test's thread: fills the outbox, reads a queue's counts, and
// consumes a queue keeping every delivery with its properties.
#include "amqp/libevhandler.h"
#include "amqp/metadata.h"
#include "amqp/reliable.h"
#include "amqp/tcpchannel.h"
#include "amqp/tcpconnection.h"
#include "fixtures/rabbitmq.h"
#include "foundation/event/loop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ConsumingTest
{

/// The shared node; the test fails at once when it did not start.
Fixtures::RabbitMQ &node();

struct Delivery
{
    std::string body;
    AMQP::MetaData meta;
};

/// The loop first, so that it outlives the handler built on it.
struct OwnLoop
{
    Norvander::Event::ThreadLoop own;
};

class Client : private OwnLoop, public AMQP::LibEvHandler
{
public:
    Client();
    ~Client() override;

    /// Publishes into the queue through the default exchange and waits for the confirmation.
    void publish(const std::string &queue, const std::string &body, const AMQP::MetaData &meta = AMQP::MetaData());
    /// Declares a plain queue (or a quorum queue, as an operator would) and waits until the broker agreed.
    void declare(const std::string &queue, bool quorum = false);
    /// The ready messages and the consumers of a queue.
    std::pair<uint32_t, uint32_t> counts(const std::string &queue);
    /// Consumes a queue (acknowledging everything) into `deliveries`.
    void consume(const std::string &queue);
    /// Runs the client's loop until the condition holds, at most `seconds`; whether it held.
    bool until(const std::function<bool()> &condition, double seconds = 20.0);

    std::vector<Delivery> deliveries;

private:
    void onError(AMQP::TcpConnection *, const char *message) override;
    void onDetached(AMQP::TcpConnection *connection) override;

    std::unique_ptr<AMQP::TcpConnection> _connection;
    std::unique_ptr<AMQP::TcpChannel> _channel;
    std::unique_ptr<AMQP::Reliable<>> _reliable;
    std::string _error;
    bool _detached = false;
};

} // namespace ConsumingTest
