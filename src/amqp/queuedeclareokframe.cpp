/*
 * Reports the queue's name and both counts to the channel the frame names, or returns false when
 * the connection has no such channel.
 */
#include "amqp/queuedeclareokframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"

namespace AMQP
{

bool QueueDeclareOKFrame::process(ConnectionImpl *connection)
{
    auto channel = connection->channel(_channel);
    if (!channel) return false;
    channel->reportSuccess(name(), static_cast<uint32_t>(_messageCount), static_cast<uint32_t>(_consumerCount));
    return true;
}

} // namespace AMQP
