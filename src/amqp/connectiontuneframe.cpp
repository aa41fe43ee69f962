#include "amqp/connectiontuneframe.h"
#include "amqp/channelimpl.h"
#include "amqp/connectionimpl.h"
#include "amqp/connectionopenframe.h"
#include "amqp/connectiontuneokframe.h"

namespace AMQP
{

bool ConnectionTuneFrame::process(ConnectionImpl *connection)
{
    Monitor monitor(connection);
    connection->setCapacity(_channelMax, _frameMax);
    uint16_t heartbeat = connection->setHeartbeat(_heartbeat);
    if (!monitor.valid()) return true;
    connection->send(ConnectionTuneOKFrame(_channelMax, _frameMax, heartbeat));
    if (!monitor.valid()) return true;
    connection->send(ConnectionOpenFrame(connection->vhost(), false));
    return true;
}

} // namespace AMQP
