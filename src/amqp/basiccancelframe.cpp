#include "amqp/basiccancelframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"

namespace AMQP
{

bool BasicCancelFrame::process(ConnectionImpl *connection)
{
    auto channel = connection->channel(_channel);
    if (!channel) return false;
    channel->reportCancelled(consumerTag());
    return true;
}

} // namespace AMQP
