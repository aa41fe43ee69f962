#include "amqp/tcpconnected.h"
#include "amqp/flags.h"
#include "amqp/tcpclosed.h"
#include <cerrno>
#include <sys/socket.h>

namespace AMQP
{

TcpConnected::TcpConnected(TcpExtState *state, TcpOutBuffer &&buffer)
    : TcpExtState(state), _out(std::move(buffer)), _in(4096)
{
    if (_out) _out.sendto(_socket);
    _parent->onIdle(this, _socket, _out ? readable | writable : readable);
}

bool TcpConnected::reportError(ssize_t result)
{
    if (result > 0) return false;
    if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    if (!_closed) _parent->onError(this, "connection lost", true);
    return true;
}

TcpState *TcpConnected::finalState(const Monitor &monitor)
{
    if (!monitor.valid()) return nullptr;
    return new TcpClosed(this);
}

TcpState *TcpConnected::process(const Monitor &monitor, int fd, int flags)
{
    if (fd != _socket) return this;
    Monitor self(this);
    if (flags & writable)
    {
        ssize_t result = _out.sendto(_socket);
        if (result < 0 && reportError(result)) return self.valid() ? finalState(monitor) : nullptr;
        if (_out) return this;
        if (_closed) ::shutdown(_socket, SHUT_WR);
        _parent->onIdle(this, _socket, readable);
    }
    if (!(flags & readable)) return this;
    // frames that are already in the socket are taken in the same call, without another wait; the
    // budget keeps one busy connection from starving the others on the loop
    for (int budget = 256; budget > 0; --budget)
    {
        ssize_t result = _in.receivefrom(_socket, _parent->expected());
        if (reportError(result)) return self.valid() ? finalState(monitor) : nullptr;
        // once this side gave up (an error, or the close was answered) nothing more is parsed: after a
        // frame out of step the same octets would be reported again with every read
        if (_closed)
            _in.shrink(_in.size());
        else if (!parse(monitor, _in, _reallocate))
            return nullptr;
        if (!_in.more()) break;
    }
    return this;
}

void TcpConnected::send(const char *data, std::size_t size)
{
    if (_closed) return;
    // Frames made in one turn of the loop leave together: the first waits until the loop finds the socket
    // writable, which it is at once, and what the turn adds meanwhile goes out in the same write.
    bool waiting = bool(_out);
    _out.add(data, size);
    if (!waiting) _parent->onIdle(this, _socket, readable | writable);
}

void TcpConnected::close()
{
    if (_closed) return;
    _closed = true;
    if (_out) return;
    ::shutdown(_socket, SHUT_WR);
    _parent->onIdle(this, _socket, readable);
}

} // namespace AMQP
