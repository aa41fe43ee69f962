#include "amqp/basicgetokframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"
#include "amqp/deferredreceiver.h"

namespace AMQP
{

bool BasicGetOKFrame::process(ConnectionImpl *connection)
{
    auto channel = connection->channel(_channel);
    if (!channel) return false;
    Monitor monitor(channel.get());
    if (!channel->reportSuccess(_messageCount, _deliveryTag, redelivered())) return true;
    auto receiver = channel->receiver();
    if (!receiver) return false;
    receiver->initialize(exchange(), routingKey());
    return true;
}

} // namespace AMQP
