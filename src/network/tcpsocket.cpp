/*
 * Drives a TCP connection through its states by swapping the watcher that does the I/O. connect,
 * listen and accept open a descriptor and install a watcher; reportSuccess and startTls replace
 * it, and write, wait, detach and close are passed on to the current one. Watchers answer through
 * the report methods, which call the handler last, since it may destroy the socket. Reports that
 * end a connection run disconnect() first, which destroys the calling watcher, so that watcher
 * must return without touching its members.
 */
#include "network/tcpsocket.h"

#include "foundation/event/loop.h"
#include "network/tcpactivewatcher.h"
#include "network/tcpconnectwatcher.h"
#include "network/tcplistenwatcher.h"
#include "network/tcpsslwatcher.h"
#include "openssl/openssl.h"
#include "openssl/sslcontext.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Norvander::Network
{

namespace
{

// Ephemeral ports can run out for good; past this many fresh descriptors the
// connect fails instead of spinning.
constexpr int maximumAttempts = 16;

const DNS::Ip &anyAddress(unsigned version)
{
    static const DNS::Ip any4("0.0.0.0");
    static const DNS::Ip any6("::");
    return version == 6 ? any6 : any4;
}

// Reads errno, so it has to be called before anything else can overwrite the failed call's value.
std::runtime_error systemError()
{
    return std::runtime_error(std::strerror(errno));
}

} // namespace

TcpSocket::TcpSocket(Event::Loop *loop, TcpHandler *handler) : _handler(handler), _loop(loop) {}

TcpSocket::TcpSocket(TcpSocket *listening, TcpHandler *handler)
    : TcpSocket(static_cast<Event::Loop *>(nullptr), listening, handler)
{
}

TcpSocket::TcpSocket(Event::Loop *loop, TcpSocket *listening, TcpHandler *handler) : _handler(handler), _loop(loop)
{
    // A failed accept leaves no descriptor behind, which matters because the destructor does not
    // run when this constructor throws.
    if (!accept(*listening)) throw systemError();
}

TcpSocket::TcpSocket(TcpSocket &&other) noexcept
    : _fd(other._fd), _state(other._state), _handler(other._handler), _loop(other._loop),
      _watcher(std::move(other._watcher)), _detached(other._detached), _tlsErrors(std::move(other._tlsErrors)),
      _tlsExpired(other._tlsExpired)
{
    other._fd = -1;
    other._state = Idle;
    other._detached = false;
    // The watcher must point at the new object before onMoved runs, as the handler may use the new
    // socket at once.
    if (_watcher) _watcher->socket(this);
    if (_handler) _handler->onMoved(&other, this);
}

TcpSocket &TcpSocket::operator=(TcpSocket &&other) noexcept
{
    if (this == &other) return *this;
    // Releases whatever the target still holds; overwriting _fd without this would leak the
    // descriptor.
    disconnect();
    _fd = other._fd;
    _state = other._state;
    _handler = other._handler;
    _loop = other._loop;
    _watcher = std::move(other._watcher);
    _detached = other._detached;
    _tlsErrors = std::move(other._tlsErrors);
    _tlsExpired = other._tlsExpired;
    other._fd = -1;
    other._state = Idle;
    other._detached = false;
    if (_watcher) _watcher->socket(this);
    return *this;
}

TcpSocket::~TcpSocket()
{
    disconnect();
}

bool TcpSocket::createSocket(unsigned version)
{
    // An open descriptor is never overwritten. Version 0 is refused as well, while any other value
    // except 6 opens an IPv4 socket.
    if (version == 0 || _fd >= 0) return false;
    _fd = ::socket(version == 6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (_fd < 0) return false;
    int on = 1;
    (void)setsockopt(_fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    return true;
}

bool TcpSocket::reusable(bool address, bool port)
{
    int a = address, p = port;
    return setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &a, sizeof a) == 0 &&
           setsockopt(_fd, SOL_SOCKET, SO_REUSEPORT, &p, sizeof p) == 0;
}

// The descriptor must come from createSocket with the same address version. Port 0 lets the kernel
// pick a free port.
bool TcpSocket::bind(const DNS::Ip &address, uint16_t port)
{
    if (address.version() == 6)
    {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        std::memcpy(&in6.sin6_addr, address.data(), 16);
        return ::bind(_fd, reinterpret_cast<sockaddr *>(&in6), sizeof in6) == 0;
    }
    sockaddr_in in4{};
    in4.sin_family = AF_INET;
    in4.sin_port = htons(port);
    std::memcpy(&in4.sin_addr, address.data(), 4);
    return ::bind(_fd, reinterpret_cast<sockaddr *>(&in4), sizeof in4) == 0;
}

void TcpSocket::closeDescriptor()
{
    if (_fd >= 0)
    {
        // Callers read errno after a failed connect or listen, and close() could replace it.
        int saved = errno;
        ::close(_fd);
        errno = saved;
    }
    _fd = -1;
    _state = Idle;
}

namespace
{

// On a non-blocking descriptor -1 with EINPROGRESS is the normal start of a connect, so callers
// must check errno before treating the result as a failure.
int connectTo(int fd, const DNS::Ip &address, uint16_t port)
{
    if (address.version() == 6)
    {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        std::memcpy(&in6.sin6_addr, address.data(), 16);
        return ::connect(fd, reinterpret_cast<sockaddr *>(&in6), sizeof in6);
    }
    sockaddr_in in4{};
    in4.sin_family = AF_INET;
    in4.sin_port = htons(port);
    std::memcpy(&in4.sin_addr, address.data(), 4);
    return ::connect(fd, reinterpret_cast<sockaddr *>(&in4), sizeof in4);
}

} // namespace

bool TcpSocket::connect(const DNS::Ip &address, uint16_t port, double timeout)
{
    if (_state != Idle) return false;
    for (int attempt = 0; attempt < maximumAttempts; ++attempt)
    {
        if (!createSocket(address.version())) return false;
        // Binding to port 0 fixes the local port before the connect, so each attempt with a fresh
        // descriptor can get another port.
        if (!reusable(true, false) || !bind(anyAddress(address.version()), 0))
        {
            closeDescriptor();
            return false;
        }
        _state = Connecting;
        int result = connectTo(_fd, address, port);
        if (result == 0 || errno == EINPROGRESS)
        {
            // A connect that completes at once still goes through the watcher, with time-out 0.0,
            // so the handler is not called from inside connect().
            _watcher = std::make_unique<TcpConnectWatcher>(this, result == 0 ? 0.0 : timeout);
            return true;
        }
        int error = errno;
        closeDescriptor();
        errno = error;
        // Only a clash over the local address is worth another port; ECONNREFUSED, for example,
        // ends the loop on the first attempt.
        if (error != EADDRINUSE && error != EADDRNOTAVAIL) return false;
    }
    // errno still holds the error of the last attempt.
    return false;
}

// Makes a single attempt, unlike the overload without a local address: a port the caller chose
// would be the same on a retry.
bool TcpSocket::connect(const DNS::Ip &local, uint16_t localPort, const DNS::Ip &remote, uint16_t port, double timeout)
{
    if (_state != Idle) return false;
    // One socket has one address family, so an IPv4 local address cannot reach an IPv6 remote.
    // errno is not set for this refusal.
    if (local.version() != remote.version()) return false;
    if (!createSocket(remote.version())) return false;
    if (!reusable(true, false) || !bind(local, localPort))
    {
        closeDescriptor();
        return false;
    }
    _state = Connecting;
    int result = connectTo(_fd, remote, port);
    if (result != 0 && errno != EINPROGRESS)
    {
        closeDescriptor();
        return false;
    }
    _watcher = std::make_unique<TcpConnectWatcher>(this, result == 0 ? 0.0 : timeout);
    return true;
}

bool TcpSocket::listen(const DNS::Ip &address, uint16_t port, bool reusePort)
{
    if (_state != Idle) return false;
    unsigned version = address.version();
    if (version != 4 && version != 6)
    {
        if (!createSocket(4) && !createSocket(6)) return false;
    }
    else if (!createSocket(version))
    {
        return false;
    }
    // The result is ignored: a refused option does not stop the listen, and bind() decides whether
    // the address can be had.
    reusable(true, reusePort);
    _state = Listening;
    // the kernel caps it at net.core.somaxconn: a burst of clients waits there for the accept, never refused
    if (!bind(address, port) || ::listen(_fd, SOMAXCONN) != 0)
    {
        closeDescriptor();
        return false;
    }
    _watcher = std::make_unique<TcpListenWatcher>(this);
    return true;
}

bool TcpSocket::listen(uint16_t port, bool reusePort)
{
    return listen(anyAddress(4), port, reusePort);
}

bool TcpSocket::accept(const TcpSocket &listening)
{
    if (_state != Idle) return false;
    // Linux does not pass O_NONBLOCK on to accepted descriptors, so it is asked for here. With no
    // client waiting, the non-blocking listener makes this fail with EAGAIN.
    int fd = accept4(listening._fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return false;
    _fd = fd;
    _state = Connected;
    // The loop is this socket's own, not the listener's, so a connection can be served on another
    // loop than the one that accepted it.
    _watcher = std::make_unique<TcpActiveWatcher>(this, _loop);
    return true;
}

size_t TcpSocket::write(const char *data, size_t size, bool buffered)
{
    return _watcher ? _watcher->write(data, size, buffered) : 0;
}

size_t TcpSocket::write(const iovec *vector, int count, bool buffered)
{
    // The count is tested before the cast, since -1 would turn into a huge size_t.
    return _watcher && count > 0 ? _watcher->write(vector, static_cast<size_t>(count), buffered) : 0;
}

size_t TcpSocket::buffer(const char *data, size_t size)
{
    return _watcher ? _watcher->buffer(data, size) : 0;
}

bool TcpSocket::pending() const
{
    return _watcher && _watcher->pending();
}

bool TcpSocket::wait()
{
    return _state == Connected && _watcher && _watcher->wait();
}

void TcpSocket::report()
{
    if (_watcher) _watcher->report();
}

void TcpSocket::detach()
{
    // Set even without a watcher, and before the call, so detached() is already true while the
    // watcher stops.
    _detached = true;
    if (_watcher) _watcher->detach();
}

void TcpSocket::attach(Event::Loop *loop)
{
    _loop = loop;
    _detached = false;
    if (_watcher) _watcher->attach(loop);
}

// Undoes detach() on the loop the socket already has; attach() is for changing the loop.
void TcpSocket::resume()
{
    _detached = false;
    if (_watcher) _watcher->attach(_loop);
}

bool TcpSocket::close()
{
    if (_state == Idle) return false;
    if (_state == Listening)
    {
        disconnect();
        return true;
    }
    // While connecting or connected the watcher decides when the close is complete and reports it,
    // so the descriptor stays open here.
    return _watcher && _watcher->close();
}

void TcpSocket::disconnect()
{
    // The watcher goes first, so that nothing still watches a descriptor number the kernel may
    // hand out again after the close.
    _watcher.reset();
    closeDescriptor();
}

bool TcpSocket::nodelay() const
{
    if (_fd < 0) return false;
    int on = 0;
    socklen_t length = sizeof on;
    return getsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &on, &length) == 0 && on != 0;
}

void TcpSocket::setNodelay(bool on)
{
    if (_fd < 0) return;
    int value = on;
    (void)setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

void TcpSocket::blocking(bool on)
{
    int flags = fcntl(_fd, F_GETFL);
    if (flags < 0) throw systemError();
    bool isBlocking = (flags & O_NONBLOCK) == 0;
    // Nothing changes when the mode already fits, and the output is not flushed either.
    if (isBlocking == on) return;
    if (on)
    {
        fcntl(_fd, F_SETFL, flags & ~O_NONBLOCK);
        // Runs after O_NONBLOCK is cleared, so the flush works on a blocking descriptor.
        if (_watcher) _watcher->flush();
    }
    else
    {
        fcntl(_fd, F_SETFL, flags | O_NONBLOCK);
    }
}

// Reading SO_ERROR also clears it, so a second call can return 0 after the same failure. If the
// query itself fails, its errno is returned instead.
int TcpSocket::error() const
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

bool TcpSocket::connected() const
{
    if (_state == Connected) return true;
    // No error only means that the connect has not failed so far; getpeername() below succeeds
    // once there is a peer. As error() clears what it reads, a failure seen here is not seen again
    // by a later query.
    if (_state != Connecting || error() != 0) return false;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    return getpeername(_fd, reinterpret_cast<sockaddr *>(&peer), &length) == 0;
}

bool TcpSocket::startTlsChecks(const OpenSSL::SslContext &context) const
{
    return _state == Connected && _watcher && _watcher->tlsStartable() && context.context() != nullptr;
}

bool TcpSocket::tlsStartable() const
{
    return startTlsChecks(sslContext());
}

bool TcpSocket::startTls(const std::function<std::unique_ptr<TcpWatcher>()> &make, const OpenSSL::SslContext &context)
{
    if (!startTlsChecks(context)) return false;
    // Cleared only after the checks pass, so a refused call keeps the reasons of the previous TLS
    // connection.
    _tlsErrors.clear();
    _tlsExpired = false;
    // What a failure leaves on the thread's queue is this socket's alone.
    OpenSSL::ERR_clear_error();
    std::unique_ptr<TcpWatcher> watcher;
    try
    {
        // The old watcher stays in place until the new one is complete; if its constructor throws,
        // the socket keeps the plain watcher and the call returns false.
        watcher = make();
    }
    catch (const std::exception &)
    {
        return false;
    }
    // Unread plain input in the old watcher is dropped with it.
    _watcher = std::move(watcher);
    return true;
}

bool TcpSocket::startTls(const OpenSSL::SslContext &context, double timeout, const char *name)
{
    // Capturing by reference is enough, because the function is called before startTls returns and
    // is not stored.
    return startTls([&] { return std::make_unique<TcpSslWatcher>(this, _loop, context, timeout, name); }, context);
}

bool TcpSocket::startTls(const OpenSSL::SslContext &context, double timeout, const Dns::TlsaRecords &records,
                         const char *host, const char *baseDomain)
{
    return startTls(
        [&] { return std::make_unique<TcpSslWatcher>(this, _loop, context, timeout, records, host, baseDomain); },
        context);
}

bool TcpSocket::startTls(double timeout, const char *name)
{
    return startTls(sslContext(), timeout, name);
}

SSL *TcpSocket::ssl() const
{
    // The cast gives null for a plain watcher and also for no watcher, so an idle socket needs no
    // test of its own.
    auto *tls = dynamic_cast<const TcpSslWatcher *>(_watcher.get());
    return tls ? tls->ssl() : nullptr;
}

const OpenSSL::Connection *TcpSocket::tls() const
{
    auto *tls = dynamic_cast<const TcpSslWatcher *>(_watcher.get());
    return tls ? &tls->connection() : nullptr;
}

bool TcpSocket::handshaking() const
{
    auto *tls = dynamic_cast<const TcpSslWatcher *>(_watcher.get());
    return tls != nullptr && tls->status() == TcpSslWatcher::handshaking;
}

void TcpSocket::reportSuccess(Buffer &output)
{
    // The state and the watcher are both in place before onConnected, so the handler can write or
    // start TLS from inside it. `output` goes to the new watcher's constructor, which runs before
    // the assignment destroys the old watcher.
    _state = Connected;
    // Replacing the watcher destroys the connect watcher that is calling us.
    _watcher = std::make_unique<TcpActiveWatcher>(this, _loop, &output);
    if (_handler) _handler->onConnected(this);
}

void TcpSocket::reportFailure()
{
    // Destroying the watcher may change errno; restoring it lets onFailure read why the connect
    // failed.
    int saved = errno;
    disconnect();
    errno = saved;
    if (_handler) _handler->onFailure(this);
}

void TcpSocket::reportTimeout()
{
    disconnect();
    if (_handler) _handler->onTimeout(this);
}

void TcpSocket::reportConnect()
{
    if (_handler) _handler->onConnect(this);
}

void TcpSocket::reportData(Buffer *input)
{
    if (_handler) _handler->onData(this, input);
}

void TcpSocket::reportWritable()
{
    if (_handler) _handler->onWritable(this);
}

void TcpSocket::reportLost()
{
    disconnect();
    if (_handler) _handler->onLost(this);
}

void TcpSocket::reportExpired()
{
    // Set before reportLost(), because onLost reads it and may destroy the socket.
    _tlsExpired = true;
    reportLost();
}

void TcpSocket::tlsFailed(std::vector<std::string> errors)
{
    // Kept in the socket rather than the watcher, since disconnect() destroys the watcher before
    // onLost asks for the reasons.
    _tlsErrors = std::move(errors);
}

void TcpSocket::reportSecured()
{
    if (_handler) _handler->onSecured(this);
}

void TcpSocket::reportClosed()
{
    disconnect();
    if (_handler) _handler->onClosed(this);
}

} // namespace Norvander::Network
