/*
 * Waits for a connect to finish, with a writability watcher and a one-shot timer on the same loop.
 * Data written meanwhile is queued and handed over with the success report.
 */
#include "network/tcpconnectwatcher.h"

#include "network/tcpsocket.h"

#include <cerrno>

namespace Norvander::Network
{

TcpConnectWatcher::TcpConnectWatcher(TcpSocket *socket, double timeout)
    : TcpWatcher(socket), _io(socket->loop(), socket->descriptor(), EV_WRITE, this),
      _timer(socket->loop(), timeout, 0.0, this)
{
}

void TcpConnectWatcher::detach()
{
    _io.stop();
    _timer.stop();
}

void TcpConnectWatcher::attach(Event::Loop *loop)
{
    // Stopping keeps the time left, so the deadline carries over to the new loop.
    double left = _timer.remaining();
    detach();
    if (!loop) return;
    _timer.set(left > 0 ? left : 0.0, 0.0);
    _io.start(loop->loop());
    _timer.start(loop->loop());
}

bool TcpConnectWatcher::close()
{
    if (_closing) return true;
    _closing = true;
    auto *loop = _timer.loop();
    _timer.stop();
    // A zero timer lets onExpired() report the closing from the loop rather than from inside this
    // call.
    _timer.set(0.0, 0.0);
    if (loop) _timer.start(loop);
    return true;
}

size_t TcpConnectWatcher::write(const char *data, size_t size, bool buffered)
{
    (void)buffered;
    return _output.append(data, size);
}

void TcpConnectWatcher::onWritable(int fd)
{
    (void)fd;
    if (_closing) return _socket->reportClosed();
    // Writability marks the end of the attempt, successful or not; the socket error tells which.
    int error = _socket->error();
    if (error == 0) return _socket->reportSuccess(_output);
    if (error == ETIMEDOUT) return _socket->reportTimeout();
    errno = error;
    _socket->reportFailure();
}

void TcpConnectWatcher::onExpired()
{
    if (_closing) return _socket->reportClosed();
    // The connection may have been established just as the timer ran out.
    if (_socket->connected()) return _socket->reportSuccess(_output);
    _socket->reportTimeout();
}

} // namespace Norvander::Network
