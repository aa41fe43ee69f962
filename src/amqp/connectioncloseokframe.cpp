/*
 * Completes the close handshake by reporting the connection as closed.
 */
#include "amqp/connectioncloseokframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"

namespace AMQP
{

bool ConnectionCloseOKFrame::process(ConnectionImpl *connection)
{
    connection->reportClosed();
    return true;
}

} // namespace AMQP
