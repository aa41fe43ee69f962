#include "network/tcpsslwatcher.h"

#include "foundation/event/monitor.h"
#include "network/tcpsocket.h"
#include "openssl/connection.h"
#include "openssl/exception.h"
#include "openssl/openssl.h"
#include "openssl/sslcontext.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>

namespace Norvander::Network
{

namespace
{

// OpenSSL's values, under names of our own so its headers are not needed.
constexpr int errorNone = 0;        // SSL_ERROR_NONE
constexpr int errorWantRead = 2;    // SSL_ERROR_WANT_READ
constexpr int errorWantWrite = 3;   // SSL_ERROR_WANT_WRITE
constexpr int receivedShutdown = 2; // SSL_RECEIVED_SHUTDOWN
constexpr size_t readSpace = 10240;
// SSL_write takes an int: a longer call would be cast to a negative or short length.
constexpr size_t largestWrite = INT_MAX;

/**
 * Whether OpenSSL holds bytes of a record it has not completed. Bound by hand
 * since the access layer has no wrapper for it; a library without it (1.0)
 * makes every wait for more data count as one in the middle of a record.
 */
bool partialRecord(const SSL *ssl)
{
    using HasPending = int (*)(const SSL *);
    static const HasPending hasPending = []
    {
        void *handle = OpenSSL::handle();
        return handle ? reinterpret_cast<HasPending>(dlsym(handle, "SSL_has_pending")) : nullptr;
    }();
    return hasPending ? hasPending(ssl) != 0 : true;
}

} // namespace

const OpenSSL::SslContext &sslContext()
{
    static const OpenSSL::SslContext *context = []
    {
        auto *made = new OpenSSL::SslContext(true);
        made->set_security_level(0);
        return made;
    }();
    return *context;
}

TcpSslWatcher::TcpSslWatcher(TcpSocket *socket, Event::Loop *loop, const OpenSSL::SslContext &context, double timeout,
                             const char *name)
    : TcpActiveWatcher(socket, loop), _timeout(timeout), _timer(nullptr, timeout, 0.0, this)
{
    _tls = std::make_unique<OpenSSL::Connection>(context, socket->descriptor(), name);
    start();
}

TcpSslWatcher::TcpSslWatcher(TcpSocket *socket, Event::Loop *loop, const OpenSSL::SslContext &context, double timeout,
                             const Dns::TlsaRecords &records, const char *host, const char *baseDomain)
    : TcpActiveWatcher(socket, loop), _timeout(timeout), _timer(nullptr, timeout, 0.0, this)
{
    _tls = std::make_unique<OpenSSL::Connection>(context, socket->descriptor(), records, host, baseDomain);
    start();
}

TcpSslWatcher::~TcpSslWatcher() = default;

void TcpSslWatcher::start()
{
    // The first loop pass runs the handshake. Its deadline is set now, once: a
    // peer that drips its part a byte at a time gets no more time than one that
    // sends nothing.
    interest(EV_READ | EV_WRITE);
    _deadline = now() + _timeout;
    if (!_loop) return;
    _timer.set(_timeout, 0.0);
    _timer.start(_loop->loop());
}

SSL *TcpSslWatcher::ssl() const
{
    return _tls->ssl();
}

double TcpSslWatcher::now() const
{
    return _loop ? ev_now(_loop->loop()) : ev_time();
}

void TcpSslWatcher::settle()
{
    _status = none;
    _deadline = 0;
    interest(_wantWritable ? EV_READ | EV_WRITE : EV_READ);
}

bool TcpSslWatcher::reschedule(int result, Status status)
{
    switch (OpenSSL::SSL_get_error(ssl(), result))
    {
    case errorWantRead:
        // A plain read that wants more keeps a requested writable notice or
        // queued output alive; only an operation stuck on the peer reads alone.
        interest(status == none && (_wantWritable || !_output.empty()) ? EV_READ | EV_WRITE : EV_READ);
        _status = status;
        // the handshake keeps the deadline it got at its start
        if (status == handshaking) return true;
        // Between records (after session tickets, say) the connection is idle,
        // not waiting on the peer: no deadline then.
        if (status == none && !partialRecord(ssl()))
        {
            _deadline = 0;
            return true;
        }
        _deadline = now() + _timeout;
        if (!_timer.loop() && _loop)
        {
            _timer.set(_timeout, 0.0);
            _timer.start(_loop->loop());
        }
        return true;
    case errorWantWrite:
        // A waiting operation runs again on any event, and only writability
        // moves it on: with read interest as well, bytes from the peer (which
        // are not read meanwhile) would wake the loop on every pass.
        interest(status == none ? EV_READ | EV_WRITE : EV_WRITE);
        _status = status;
        if (status != handshaking) _deadline = 0;
        return true;
    case errorNone:
        interest(_wantWritable || !_output.empty() ? EV_READ | EV_WRITE : EV_READ);
        _status = none;
        _deadline = 0;
        return true;
    default:
        return false;
    }
}

bool TcpSslWatcher::broken(int result, Status status)
{
    if (reschedule(result, status)) return false;
    // The queue was cleared before the call: what it holds now is this
    // connection's, and is taken off it so that no other connection on the
    // thread reads it as its own.
    _socket->tlsFailed(OpenSSL::Errors().messages());
    return true;
}

void TcpSslWatcher::onActive(int fd, int events)
{
    switch (_status)
    {
    case handshaking:
        return doHandshake();
    case reading:
        return doRead();
    case writing:
        return doWrite();
    case shuttingDown:
        return doShutdown();
    default:
        break;
    }
    if ((events & EV_WRITE) && (events & EV_READ))
    {
        Event::Monitor alive(static_cast<Event::Watchable *>(this));
        auto *loop = _loop;
        onWritable(fd);
        if (alive.valid() && _loop == loop) onReadable(fd);
    }
    else if (events & EV_WRITE)
    {
        onWritable(fd);
    }
    else if (events & EV_READ)
    {
        onReadable(fd);
    }
}

void TcpSslWatcher::onReadable(int fd)
{
    (void)fd;
    doRead();
}

void TcpSslWatcher::onWritable(int fd)
{
    (void)fd;
    if (!_output.empty()) return doWrite();
    interest(EV_READ);
    if (!_wantWritable) return;
    _wantWritable = false;
    _socket->reportWritable();
}

void TcpSslWatcher::onExpired()
{
    if (_deadline == 0) return;
    double left = _deadline - now();
    if (left <= 0) return _socket->reportExpired();
    // A later wait moved the deadline: sleep for the rest.
    _timer.set(left, 0.0);
    if (_loop) _timer.start(_loop->loop());
}

void TcpSslWatcher::doHandshake()
{
    OpenSSL::ERR_clear_error();
    int result = OpenSSL::SSL_do_handshake(ssl());
    if (result == 1)
    {
        Event::Monitor alive(static_cast<Event::Watchable *>(this));
        _socket->reportSecured();
        if (!alive.valid()) return;
        if (!_output.empty()) return doWrite();
        if (_closing) return doShutdown();
        return settle();
    }
    if (result == 0)
    {
        _socket->tlsFailed(OpenSSL::Errors().messages());
        return _socket->reportLost();
    }
    if (broken(result, handshaking)) _socket->reportLost();
}

void TcpSslWatcher::doRead()
{
    _status = none;
    _deadline = 0;
    bool got = false;
    for (;;)
    {
        if (!_reserved)
        {
            _reservedSize = std::max(static_cast<size_t>(std::max(OpenSSL::SSL_pending(ssl()), 0)), readSpace);
            _reserved = _input.reserve(_reservedSize);
        }
        OpenSSL::ERR_clear_error();
        int result = OpenSSL::SSL_read(ssl(), _reserved, static_cast<int>(_reservedSize));
        size_t taken = result > 0 ? static_cast<size_t>(result) : 0;
        _input.release(_reservedSize - taken);
        _reserved = nullptr;
        _reservedSize = 0;
        if (result > 0)
        {
            // What OpenSSL already decrypted goes out with this report: the
            // handler may detach the socket or hand it to another thread, and
            // bytes left inside OpenSSL would wait for a read event that need
            // not come.
            got = true;
            if (OpenSSL::SSL_pending(ssl()) > 0) continue;
            return _socket->reportData(&_input);
        }
        if (got) return _socket->reportData(&_input);
        if (!broken(result, none)) return;
        if (OpenSSL::SSL_get_shutdown(ssl()) == receivedShutdown)
        {
            // the answer to the peer's close is all there is to it: what it fails of is nobody's error
            OpenSSL::SSL_shutdown(ssl());
            OpenSSL::ERR_clear_error();
        }
        return _socket->reportLost();
    }
}

TcpSslWatcher::Drain TcpSslWatcher::drain(long &sent)
{
    while (!_output.empty())
    {
        iovec stretch;
        _output.copyto(&stretch, 1, 0, 0);
        size_t length = _pending ? _pending : std::min(stretch.iov_len, largestWrite);
        OpenSSL::ERR_clear_error();
        int result = OpenSSL::SSL_write(ssl(), stretch.iov_base, static_cast<int>(length));
        if (result <= 0)
        {
            _pending = length;
            return broken(result, writing) ? fatal : waiting;
        }
        _output.shrink(static_cast<size_t>(result));
        _pending = 0;
        sent += result;
    }
    return drained;
}

long TcpSslWatcher::send()
{
    long sent = 0;
    switch (drain(sent))
    {
    case fatal:
        _output.shrink(_output.size());
        return -1;
    case drained:
        _status = none;
        break;
    case waiting:
        break;
    }
    return sent;
}

void TcpSslWatcher::doWrite()
{
    long sent = 0;
    switch (drain(sent))
    {
    case fatal:
        return _socket->reportLost();
    case waiting:
        return;
    case drained:
        break;
    }
    if (_closing) return doShutdown();
    settle();
}

void TcpSslWatcher::doShutdown()
{
    OpenSSL::ERR_clear_error();
    int result = OpenSSL::SSL_shutdown(ssl());
    // Our close notification is out; the peer's is not awaited.
    if (result == 0 || result == 1) return _socket->reportClosed();
    if (broken(result, shuttingDown)) _socket->reportLost();
}

size_t TcpSslWatcher::write(const char *data, size_t size, bool buffered)
{
    if (_closing || size == 0) return 0;
    if (!_output.empty() || _status != none)
    {
        if (!buffered) return 0;
        return _output.append(data, size);
    }
    size_t done = 0;
    while (done < size)
    {
        // A failed call must be retried with the same length; bounding it by the
        // cursor segment's room keeps those bytes in one stretch once queued.
        size_t room = _output.room();
        size_t chunk = std::min(room ? std::min(room, size - done) : size - done, largestWrite);
        OpenSSL::ERR_clear_error();
        int result = OpenSSL::SSL_write(ssl(), data + done, static_cast<int>(chunk));
        if (result > 0)
        {
            done += static_cast<size_t>(result);
            continue;
        }
        _output.append(data + done, size - done);
        _pending = chunk;
        if (!broken(result, writing)) return size;
        _output.shrink(_output.size());
        _pending = 0;
        return 0;
    }
    return size;
}

size_t TcpSslWatcher::write(const iovec *vector, size_t count, bool buffered)
{
    return TcpWatcher::write(vector, count, buffered);
}

size_t TcpSslWatcher::buffer(const char *data, size_t size)
{
    if (_closing || size == 0) return 0;
    _output.append(data, size);
    if (_status == none && send() < 0) return 0;
    return size;
}

size_t TcpSslWatcher::buffer(const iovec *vector, size_t count, size_t skip)
{
    if (_closing) return 0;
    size_t added = _output.append(vector, count, skip);
    if (added == 0) return 0;
    if (_status == none && send() < 0) return 0;
    return added;
}

bool TcpSslWatcher::wait()
{
    if (_closing) return false;
    _wantWritable = true;
    if (_status == none) interest(EV_READ | EV_WRITE);
    return true;
}

bool TcpSslWatcher::flush()
{
    if (_status != none && _status != writing) return false;
    return send() >= 0 && _status == none;
}

bool TcpSslWatcher::close()
{
    if (_closing) return true;
    _closing = true;
    if (!_output.empty() || _status != none) return true;
    _status = shuttingDown;
    interest(EV_READ | EV_WRITE);
    return true;
}

void TcpSslWatcher::detach()
{
    TcpActiveWatcher::detach();
    _timer.stop();
}

void TcpSslWatcher::attach(Event::Loop *loop)
{
    TcpActiveWatcher::attach(loop);
    _timer.stop();
    if (_deadline == 0 || !loop) return;
    _timer.set(std::max(_deadline - ev_now(loop->loop()), 0.0), 0.0);
    _timer.start(loop->loop());
}

} // namespace Norvander::Network
