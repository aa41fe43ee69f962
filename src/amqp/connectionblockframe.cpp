/*
 * Passes the broker's reason for blocking on to the connection's blocked report.
 */
#include "amqp/connectionblockframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"

namespace AMQP
{

bool ConnectionBlockFrame::process(ConnectionImpl *connection)
{
    connection->reportBlocked(reason().c_str());
    return true;
}

} // namespace AMQP
