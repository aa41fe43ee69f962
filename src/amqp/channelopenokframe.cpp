/*
 * Turns channel.open-ok into the channel's ready report, or returns false when its id is unknown.
 */
#include "amqp/channelopenokframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"

namespace AMQP
{

bool ChannelOpenOKFrame::process(ConnectionImpl *connection)
{
    auto channel = connection->channel(_channel);
    if (!channel) return false;
    channel->reportReady();
    return true;
}

} // namespace AMQP
