#include "amqp/basicrecoverokframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"

namespace AMQP
{

bool BasicRecoverOKFrame::process(ConnectionImpl *connection)
{
    auto channel = connection->channel(_channel);
    if (!channel) return false;
    channel->reportSuccess();
    return true;
}

} // namespace AMQP
