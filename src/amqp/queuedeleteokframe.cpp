/*
 * Reports the message count to the channel the frame names, or returns false when the connection
 * has no such channel.
 */
#include "amqp/queuedeleteokframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"

namespace AMQP
{

bool QueueDeleteOKFrame::process(ConnectionImpl *connection)
{
    auto channel = connection->channel(_channel);
    if (!channel) return false;
    channel->reportSuccess(static_cast<uint32_t>(_messageCount));
    return true;
}

} // namespace AMQP
