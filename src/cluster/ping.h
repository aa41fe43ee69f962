#pragma once
#include "foundation/event/handler.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "foundation/json/tokenizer.h"
#include "rabbitmq/libev.h"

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
class Cluster;
}

namespace Cluster
{

/**
 * The list tool: pings the cluster exchange from a private loop on the calling
 * thread and writes the console URL of every instance that answers within
 * "cluster-timeout" seconds to standard output, each once. A connection or
 * channel error goes to standard error and ends the listing.
 */
class Ping : private RabbitMQ::LibEv::Handler, private Norvander::Event::TimerHandler
{
public:
    /// Runs the whole listing and returns when it is over.
    explicit Ping(const Config::Cluster &config);
    Ping(const Ping &) = delete;
    Ping &operator=(const Ping &) = delete;
    virtual ~Ping();

private:
    void onError(AMQP::TcpConnection *connection, const char *message) override;
    void onExpired() override;
    void onQueueDeclared(const std::string &name);
    void onData(const char *data, size_t size);

    Norvander::Event::ThreadLoop _loop;
    RabbitMQ::LibEv _handler;
    Norvander::JSON::Tokenizer _tokenizer;
    const Config::Cluster *_config;
    std::unique_ptr<AMQP::TcpConnection> _connection;
    std::unique_ptr<AMQP::TcpChannel> _channel;
    std::vector<std::string> _seen;
    Norvander::Event::TimerWatcher _timer;
};

} // namespace Cluster
