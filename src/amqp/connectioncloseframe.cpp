/*
 * Answers the broker's connection.close with close-ok, then reports the reply text as the
 * connection's error.
 */
#include "amqp/connectioncloseframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectioncloseokframe.h"
#include "amqp/connectionimpl.h"

namespace AMQP
{

bool ConnectionCloseFrame::process(ConnectionImpl *connection)
{
    Monitor monitor(connection);
    connection->send(ConnectionCloseOKFrame());
    // Sending may run a handler that destroys the connection.
    if (monitor.valid()) connection->reportError(text().c_str());
    return true;
}

} // namespace AMQP
