/*
 * Drives one broker connection on its own loop and funnels channel and connection failures into
 * one report to the hub. A channel error closes the connection and then takes the connection's
 * error path, which also stops the wake-up.
 */
#include "rabbitmq/base.h"
#include "rabbitmq/localaddress.h"

#include "config/rabbit.h"
#include "rabbitmq/parent.h"

#include <exception>

#include <limits>

namespace RabbitMQ
{

namespace
{

/// 0 means no limit.
size_t limit(long throttle)
{
    // Negative values are caught before the cast: -5 gives the largest size_t, 200 stays 200.
    return throttle <= 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(throttle);
}

} // namespace

Base::Base(Parent *hub, const Config::Rabbit &rabbit, const Config::Email &email)
    : _hub(hub), _handler(&_loop, &rabbit.address(), rabbit.verify(), this), _rabbit(&rabbit), _email(&email),
      _connection(&_handler, rabbit.address()), _channel(&_connection), _reliable(_channel, limit(rabbit.throttle())),
      _wakeup(nullptr, this)
{
    _reliable.onError(
        [this](const char *message)
        {
            _connection.close(false);
            onError(&_connection, message);
        });
}

Base::~Base()
{
    std::lock_guard lock(_mutex);
    _wakeup.stop();
}

void Base::run()
{
    {
        std::lock_guard lock(_mutex);
        _wakeup.start(_loop.loop());
    }
    // Runs with the mutex released: onError() locks it on this same thread and would otherwise
    // deadlock.
    ev_run(_loop.loop(), 0);
}

std::string Base::address() const
{
    return localAddress(_connection).value_or(std::string());
}

void Base::onError(AMQP::TcpConnection *, const char *message)
{
    {
        std::lock_guard lock(_mutex);
        _wakeup.stop();
    }
    if (_failed) return;
    _failed = true;
    _hub->report(message);
}

} // namespace RabbitMQ
