#include "amqp/basicreturnframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"
#include "amqp/deferredrecall.h"

namespace AMQP
{

bool BasicReturnFrame::process(ConnectionImpl *connection)
{
    auto channel = connection->channel(_channel);
    if (!channel) return false;
    auto recall = channel->recalls();
    if (!recall) return false;
    recall->process(*this);
    return true;
}

} // namespace AMQP
