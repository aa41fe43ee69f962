#include "amqp/basicgetemptyframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"

namespace AMQP
{

bool BasicGetEmptyFrame::process(ConnectionImpl *connection)
{
    auto channel = connection->channel(_channel);
    if (!channel) return false;
    channel->reportSuccess();
    return true;
}

} // namespace AMQP
