/*
 * Passes read readiness of a listening descriptor on to the socket; the accept itself is left to
 * the handler.
 */
#include "network/tcplistenwatcher.h"

#include "network/tcpsocket.h"

namespace Norvander::Network
{

TcpListenWatcher::TcpListenWatcher(TcpSocket *socket)
    : TcpWatcher(socket), _io(socket->loop(), socket->descriptor(), EV_READ, this)
{
}

void TcpListenWatcher::attach(Event::Loop *loop)
{
    detach();
    // A null loop leaves the watcher stopped.
    if (loop) _io.start(loop->loop());
}

void TcpListenWatcher::onReadable(int fd)
{
    (void)fd;
    _socket->reportConnect();
}

} // namespace Norvander::Network
