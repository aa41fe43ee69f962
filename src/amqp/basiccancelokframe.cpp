#include "amqp/basiccancelokframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"

namespace AMQP
{

bool BasicCancelOKFrame::process(ConnectionImpl *connection)
{
    auto channel = connection->channel(_channel);
    if (!channel) return false;
    channel->reportSuccess(consumerTag());
    return true;
}

} // namespace AMQP
