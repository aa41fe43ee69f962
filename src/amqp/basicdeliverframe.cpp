#include "amqp/basicdeliverframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"
#include "amqp/deferredconsumer.h"

namespace AMQP
{

bool BasicDeliverFrame::process(ConnectionImpl *connection)
{
    auto channel = connection->channel(_channel);
    if (!channel) return false;
    auto consumer = channel->consumer(consumerTag());
    if (!consumer) return false;
    consumer->process(*this);
    return true;
}

} // namespace AMQP
