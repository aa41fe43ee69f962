#include "amqp/channel.h"
#include "amqp/connection.h"
#include <stdexcept>

namespace AMQP
{

Channel::Channel(Connection *connection) : _implementation(std::make_shared<ChannelImpl>())
{
    if (!connection->usable()) throw std::runtime_error("failed to open channel: connection is not active");
    if (!_implementation->attach(connection->implementation()))
        throw std::runtime_error("failed to open channel: max number of channels has been reached");
}

Channel::~Channel()
{
    if (_implementation) _implementation->close();
}

} // namespace AMQP
