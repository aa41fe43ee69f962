#include "amqp/channelcloseframe.h"
#include "amqp/channelcloseokframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"

namespace AMQP
{

bool ChannelCloseFrame::process(ConnectionImpl *connection)
{
    // answered whether or not the channel is known here, so that the broker can release the number
    Monitor monitor(connection);
    connection->send(ChannelCloseOKFrame(_channel));
    if (!monitor.valid()) return true;
    auto channel = connection->channel(_channel);
    if (!channel) return false;
    channel->reportError(text().c_str(), true);
    return true;
}

} // namespace AMQP
