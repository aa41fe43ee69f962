/*
 * Releases the socket of a state and feeds received octets to the parent.
 */
#include "amqp/tcpextstate.h"
#include "amqp/tcpinbuffer.h"
#include <unistd.h>

namespace AMQP
{

void TcpExtState::cleanup()
{
    if (_socket < 0) return;
    _parent->onIdle(this, _socket, 0);
    ::close(_socket);
    // Cleared before the report, so that fileno() already gives -1 in the callback and another
    // cleanup does nothing.
    _socket = -1;
    _parent->onLost(this);
}

bool TcpExtState::parse(const Monitor &monitor, TcpInBuffer &buffer, std::size_t &reallocate)
{
    Monitor self(this);
    TcpInBuffer local(std::move(buffer));
    uint64_t consumed = _parent->onReceived(this, local);
    if (!monitor.valid() || !self.valid()) return false;
    local.shrink(consumed);
    // The unconsumed octets, such as half a frame, return for the next read.
    buffer = std::move(local);
    if (reallocate)
    {
        buffer.reallocate(reallocate);
        reallocate = 0;
    }
    return true;
}

} // namespace AMQP
