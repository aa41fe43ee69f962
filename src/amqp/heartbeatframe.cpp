/*
 * Reports a received heartbeat to its connection and answers that it was taken.
 */
#include "amqp/heartbeatframe.h"
#include "amqp/connectionimpl.h"

namespace AMQP
{

bool HeartbeatFrame::process(ConnectionImpl *connection)
{
    connection->reportHeartbeat();
    return true;
}

} // namespace AMQP
