/*
 * Sends a greeting to the cluster exchange and prints the address found in the replies. The
 * constructor runs the whole exchange: it declares the exchange and a private queue, then blocks
 * in the loop while the callbacks bind, publish and collect. The loop ends when the timer closes
 * the connection or when an error breaks it.
 */
#include "cluster/ping.h"

#include "amqp/deferredconsumer.h"
#include "amqp/deferredqueue.h"
#include "amqp/flags.h"
#include "amqp/tcpchannel.h"
#include "amqp/tcpconnection.h"
#include "cluster/message.h"
#include "config/rabbit.h"

#include <ev.h>

#include <algorithm>
#include <iostream>

namespace Cluster
{

Ping::Ping(const Config::Cluster &config)
    : _handler(&_loop, &config.address(), config.verify(), this), _config(&config),
      _timer(nullptr, static_cast<double>(config.timeout()), 0, this)
{
    _connection = std::make_unique<AMQP::TcpConnection>(&_handler, config.address());
    _channel = std::make_unique<AMQP::TcpChannel>(_connection.get());
    // an exchange of another type fails the channel: without this the tool would wait for ever
    _channel->onError([this](const char *message) { onError(_connection.get(), message); });
    _channel->declareExchange(config.exchange(), AMQP::fanout);
    _channel->declareQueue("", AMQP::exclusive)
        .onSuccess([this](const std::string &name, uint32_t, uint32_t) { onQueueDeclared(name); });
    ev_run(_loop.loop(), 0);
}

Ping::~Ping()
{
    // After an error broke the loop the timer may still be armed, so it is stopped before what its
    // callback uses goes away.
    _timer.stop();
    _seen.clear();
    _channel.reset();
    _connection.reset();
}

void Ping::onQueueDeclared(const std::string &name)
{
    _channel->bindQueue(_config->exchange(), name, "")
        .onSuccess(
            [this]
            {
                static const char ping[] = "{\"hello\": true}";
                // The greeting waits for the bind to be confirmed, so no answer can arrive before
                // the queue receives from the exchange. The size leaves out the terminating zero:
                // 16 - 1 = 15 bytes.
                _channel->publish(_config->exchange(), "", ping, sizeof ping - 1);
                _timer.start(_loop.loop());
            });
    _channel->consume(name, "consume", AMQP::noack | AMQP::exclusive)
        .onData(
            [this](const char *data, size_t size)
            {
                if (size > 0) onData(data, size);
            })
        .onComplete([this](uint64_t, bool) { _tokenizer.reset(); });
}

void Ping::onData(const char *data, size_t size)
{
    auto message = _tokenizer.parse(data, size);
    if (message.type() != fjson_type_object) return;
    auto id = text(message["id"]);
    // The exchange also delivers the tool's own greeting here, which carries neither id nor url.
    if (!id || std::find(_seen.begin(), _seen.end(), *id) != _seen.end()) return;
    _seen.push_back(*id);
    auto url = text(message["url"]);
    if (url) std::cout << *url << std::endl;
}

void Ping::onExpired()
{
    // once closed, nothing watches the loop and it ends
    _connection->close();
}

void Ping::onError(AMQP::TcpConnection *, const char *message)
{
    std::cerr << message << std::endl;
    // A running timer would keep the loop alive, so it is broken explicitly.
    ev_break(_loop.loop(), EVBREAK_ONE);
}

} // namespace Cluster
