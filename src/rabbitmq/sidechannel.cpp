#include "rabbitmq/sidechannel.h"

#include "amqp/deferreddelete.h"
#include "amqp/deferredqueue.h"
#include "amqp/flags.h"
#include "amqp/tcpchannel.h"

#include <exception>
#include <memory>

namespace RabbitMQ
{

namespace
{

/// `done`, called once, whichever of the answer and the failure comes first.
std::function<void(bool)> once(const std::function<void(bool)> &done)
{
    auto answer = std::make_shared<std::function<void(bool)>>(done);
    return [answer](bool result)
    {
        if (!*answer) return;
        auto callback = std::move(*answer);
        *answer = nullptr;
        callback(result);
    };
}

/// Sends the request on a channel of its own, closed at once: its answer still arrives, and a refusal closes
/// that channel only. `failed` with the reason at once when no channel can be had (the connection is going, which
/// its owner hears of).
template <typename Request>
void aside(AMQP::TcpConnection &connection, const std::function<void(const char *)> &failed, const Request &request)
{
    try
    {
        AMQP::TcpChannel side(&connection);
        request(side).onError(failed);
    }
    catch (const std::exception &error)
    {
        failed(error.what());
    }
}

} // namespace

void removeIfIdle(AMQP::TcpConnection &connection, const std::string &name, bool quorum,
                  const std::function<void(bool removed)> &done)
{
    auto settle = once(done);
    if (quorum) return settle(false);
    aside(
        connection, [settle](const char *) { settle(false); },
        [&](AMQP::TcpChannel &side) -> AMQP::DeferredDelete & {
            return side.removeQueue(name, AMQP::ifempty | AMQP::ifunused)
                .onSuccess([settle](uint32_t) { settle(true); });
        });
}

void probe(AMQP::TcpConnection &connection, const std::string &name, const std::function<void(bool available)> &done)
{
    auto settle = once(done);
    aside(
        connection, [settle](const char *) { settle(false); },
        [&](AMQP::TcpChannel &side) -> AMQP::DeferredQueue &
        {
            return side.declareQueue(name, AMQP::passive)
                .onSuccess([settle](const std::string &, uint32_t, uint32_t) { settle(true); });
        });
}

void declare(AMQP::TcpConnection &connection, const std::string &name, int flags, const AMQP::Table &arguments,
             const std::string &exchange, const std::function<void(const std::string &, uint32_t, uint32_t)> &declared,
             const std::function<void(const char *)> &refused)
{
    aside(connection, refused,
          [&](AMQP::TcpChannel &side) -> AMQP::DeferredQueue &
          {
              auto &deferred = side.declareQueue(name, flags, arguments).onSuccess(declared);
              if (!exchange.empty()) side.bindQueue(exchange, name, name);
              return deferred;
          });
}

} // namespace RabbitMQ
