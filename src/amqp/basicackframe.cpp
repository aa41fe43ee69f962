#include "amqp/basicackframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"
#include "amqp/deferredconfirm.h"

namespace AMQP
{

bool BasicAckFrame::process(ConnectionImpl *connection)
{
    auto channel = connection->channel(_channel);
    if (!channel) return false;
    auto confirm = channel->confirm();
    if (!confirm) return false;
    confirm->process(*this);
    return true;
}

} // namespace AMQP
