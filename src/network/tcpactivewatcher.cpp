#include "network/tcpactivewatcher.h"

#include "foundation/event/monitor.h"
#include "network/tcpsocket.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Norvander::Network
{

namespace
{
constexpr size_t gather = 10;
/// What one read takes before it asks whether more is waiting.
constexpr size_t chunk = 4096;
/// The most one readable event takes; the loop is level-triggered, so the rest is read at its next turn.
constexpr size_t burst = 256 * 1024;
} // namespace

TcpActiveWatcher::TcpActiveWatcher(TcpSocket *socket, Event::Loop *loop, Buffer *output)
    : TcpWatcher(socket), _loop(loop), _io(nullptr, socket->descriptor(), EV_READ, this), _events(EV_READ)
{
    if (output) _output.swap(*output);
    if (!_output.empty()) interest(EV_READ | EV_WRITE);
    if (_loop) _io.start(_loop->loop());
}

void TcpActiveWatcher::interest(int events)
{
    if (events == _events) return;
    _events = events;
    auto *loop = _io.loop();
    _io.stop();
    _io.set(_socket->descriptor(), events);
    if (loop) _io.start(loop);
}

void TcpActiveWatcher::detach()
{
    _loop = nullptr;
    _io.stop();
}

void TcpActiveWatcher::attach(Event::Loop *loop)
{
    _io.stop();
    _loop = loop;
    if (loop) _io.start(loop->loop());
}

bool TcpActiveWatcher::close()
{
    if (_closing) return true;
    _closing = true;
    if (_output.empty()) shutdown(_socket->descriptor(), SHUT_RDWR);
    return true;
}

size_t TcpActiveWatcher::write(const char *data, size_t size, bool buffered)
{
    if (_closing) return 0;
    // Queued bytes go first: a direct write now would overtake them.
    if (!_output.empty()) return buffered ? buffer(data, size) : 0;
    ssize_t written = ::write(_socket->descriptor(), data, size);
    if (written == static_cast<ssize_t>(size)) return size;
    if (written < 0)
    {
        if (errno != EINTR && errno != EAGAIN) return 0;
        written = 0;
    }
    if (!buffered) return static_cast<size_t>(written);
    return static_cast<size_t>(written) + buffer(data + written, size - static_cast<size_t>(written));
}

size_t TcpActiveWatcher::write(const iovec *vector, size_t count, bool buffered)
{
    if (_closing) return 0;
    size_t total = 0;
    for (size_t i = 0; i < count; ++i)
        total += vector[i].iov_len;
    if (!_output.empty()) return buffered ? buffer(vector, count, 0) : 0;
    ssize_t written = writev(_socket->descriptor(), vector, static_cast<int>(count));
    if (written == static_cast<ssize_t>(total)) return total;
    if (written < 0)
    {
        if (errno != EINTR && errno != EAGAIN) return 0;
        written = 0;
    }
    if (!buffered) return static_cast<size_t>(written);
    return static_cast<size_t>(written) + buffer(vector, count, static_cast<size_t>(written));
}

size_t TcpActiveWatcher::buffer(const char *data, size_t size)
{
    if (size == 0 || _closing) return 0;
    _output.append(data, size);
    interest(EV_READ | EV_WRITE);
    return size;
}

size_t TcpActiveWatcher::buffer(const iovec *vector, size_t count, size_t skip)
{
    if (_closing) return 0;
    size_t added = _output.append(vector, count, skip);
    if (added == 0) return 0;
    interest(EV_READ | EV_WRITE);
    return added;
}

void TcpActiveWatcher::onWritable(int fd)
{
    while (!_output.empty())
    {
        iovec vector[gather];
        size_t count = _output.copyto(vector, gather, 0, 0);
        ssize_t written = writev(fd, vector, static_cast<int>(count));
        if (written < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (written <= 0)
        {
            // Keep the data; the read side sees the loss and reports it.
            interest(EV_READ);
            return;
        }
        _output.shrink(static_cast<size_t>(written));
    }
    interest(EV_READ);
    if (_closing)
    {
        shutdown(fd, SHUT_RDWR);
        return;
    }
    _socket->reportWritable();
}

void TcpActiveWatcher::onActive(int fd, int events)
{
    if (events != (EV_READ | EV_WRITE)) return IoHandler::onActive(fd, events);
    Event::Monitor alive(static_cast<Event::Watchable *>(this));
    auto *loop = _loop;
    onWritable(fd);
    // A handler that detached the socket inside onWritable, or moved it to
    // another loop, gets nothing more from this loop's event.
    if (alive.valid() && _loop == loop) onReadable(fd);
}

void TcpActiveWatcher::onReadable(int fd)
{
    // One read of a fixed size takes what usually waits (a reply, a command, a request) in one system call; only a
    // read that filled all of it asks how much more there is and takes that too, up to a burst. The handler sees
    // those bytes before the next read, so a peer that sends fast grows the input by a burst, not by all the kernel
    // holds (tens of MB).
    ssize_t result = _input.readfrom(fd, chunk);
    if (result == static_cast<ssize_t>(chunk))
    {
        int waiting = 0;
        if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0)
        {
            ssize_t more = _input.readfrom(fd, std::min(static_cast<size_t>(waiting), burst - chunk));
            if (more > 0) result += more;
        }
    }
    if (result > 0) return _socket->reportData(&_input);
    if (result < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // End of stream after our own close, with nothing left to send, is the orderly end; anything else is a loss.
    if (_closing && (result < 0 || _output.empty())) return _socket->reportClosed();
    _socket->reportLost();
}

bool TcpActiveWatcher::wait()
{
    if (_closing) return false;
    interest(EV_READ | EV_WRITE);
    return true;
}

void TcpActiveWatcher::report()
{
    if (!_input.empty()) _socket->reportData(&_input);
}

bool TcpActiveWatcher::flush()
{
    int fd = _socket->descriptor();
    while (!_output.empty())
    {
        iovec vector[gather];
        size_t count = _output.copyto(vector, gather, 0, 0);
        ssize_t written = writev(fd, vector, static_cast<int>(count));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        _output.shrink(static_cast<size_t>(written));
    }
    return true;
}

} // namespace Norvander::Network
