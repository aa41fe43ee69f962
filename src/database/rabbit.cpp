/*
 * Runs queued broker work to its end on a private event loop.
 */
#include "database/rabbit.h"

#include "config/rabbit.h"

#include <ev.h>

namespace Database
{

Rabbit::Rabbit(const Config::Rabbit &settings)
    : _settings(settings), _handler(_loop.loop(), settings.verify()), _connection(&_handler, settings.address())
{
}

bool Rabbit::Handler::onSecured(AMQP::TcpConnection *connection, const SSL *ssl)
{
    // With verification off the base class check is skipped and the connection is accepted.
    return !_verify || AMQP::LibEvHandler::onSecured(connection, ssl);
}

void Rabbit::run()
{
    _connection.close(false);
    ev_run(_loop.loop(), 0);
}

} // namespace Database
