#include "amqp/tcpextstate.h"
#include <unistd.h>

namespace AMQP
{

void TcpExtState::cleanup()
{
    if (_socket < 0) return;
    _parent->onIdle(this, _socket, 0);
    ::close(_socket);
    _socket = -1;
    _parent->onLost(this);
}

} // namespace AMQP
