#pragma once
#include "foundation/event/loop.h"
#include "rabbitmq/errorhandler.h"

#include <memory>

namespace AMQP
{
class TcpChannel;
class TcpConnection;
} // namespace AMQP

namespace Config
{
class Cluster;
}

namespace Cluster
{

/// The notify tool: asks every instance of the cluster to reload all its settings, from a private loop.
class Notify
{
public:
    /// Queues the reload message and the close of the connection; declares nothing.
    explicit Notify(const Config::Cluster &config);
    Notify(const Notify &) = delete;
    Notify &operator=(const Notify &) = delete;
    virtual ~Notify();

    /// Runs the loop until its work is done; false when the connection or the channel failed.
    bool run();

private:
    Norvander::Event::ThreadLoop _loop;
    RabbitMQ::ErrorHandler _handler;
    std::unique_ptr<AMQP::TcpConnection> _connection;
    std::unique_ptr<AMQP::TcpChannel> _channel;
};

} // namespace Cluster
