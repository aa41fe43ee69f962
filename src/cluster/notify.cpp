/*
 * Queues one message asking for a full reload on a private loop, then waits until the loop has
 * delivered it and the connection is closed. The constructor just prepares the work; run() or,
 * failing that, the destructor drives it.
 */
#include "cluster/notify.h"

#include "amqp/tcpchannel.h"
#include "amqp/tcpconnection.h"
#include "config/rabbit.h"
#include "database/updateflag.h"

#include <ev.h>

#include <functional>

namespace Cluster
{

Notify::Notify(const Config::Cluster &config) : _handler(&_loop, &config.address(), config.verify())
{
    _connection = std::make_unique<AMQP::TcpConnection>(&_handler, config.address());
    _channel = std::make_unique<AMQP::TcpChannel>(_connection.get());
    _channel->onError(std::ref(_handler));
    Norvander::JSON::Value message(fjson_type_object);
    message.set("reload", Database::UpdateFlag(Database::UpdateFlag::all).toJSON());
    std::string text = message.str();
    _channel->publish(config.exchange(), "", text.data(), text.size());
    _connection->close();
}

Notify::~Notify()
{
    // After run() nothing is left to watch and this returns at once.
    ev_run(_loop.loop(), 0);
    _channel.reset();
    _connection.reset();
}

bool Notify::run()
{
    ev_run(_loop.loop(), 0);
    return _handler.ok();
}

} // namespace Cluster
