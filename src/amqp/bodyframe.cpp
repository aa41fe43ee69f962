#include "amqp/bodyframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"
#include "amqp/deferredreceiver.h"

namespace AMQP
{

bool BodyFrame::process(ConnectionImpl *connection)
{
    auto channel = connection->channel(_channel);
    if (!channel) return false;
    auto receiver = channel->receiver();
    if (!receiver) return false;
    receiver->process(*this);
    return true;
}

} // namespace AMQP
