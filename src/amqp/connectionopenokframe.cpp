#include "amqp/connectionopenokframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"

namespace AMQP
{

bool ConnectionOpenOKFrame::process(ConnectionImpl *connection)
{
    connection->setReady();
    return true;
}

} // namespace AMQP
