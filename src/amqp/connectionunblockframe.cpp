#include "amqp/connectionunblockframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"

namespace AMQP
{

bool ConnectionUnblockFrame::process(ConnectionImpl *connection)
{
    connection->reportUnblocked();
    return true;
}

} // namespace AMQP
