/*
 * Runs an established TLS connection on a non-blocking socket as one state of a state machine. On
 * readiness, process() goes to write() or receive(), which work until OpenSSL has to wait or
 * nothing is left, and the next interest is registered with the parent. The _state field remembers
 * which operation must be repeated; while it is not idle, send() only queues in _out. The result
 * of process() is this object, a new state to replace it, or null when this object must not be
 * touched any more.
 */
#include "amqp/sslconnected.h"
#include "amqp/flags.h"
#include "amqp/poll.h"
#include "amqp/sslerrorprinter.h"
#include "amqp/sslshutdown.h"
#include "amqp/tcpclosed.h"
#include <openssl/ssl.h>

namespace AMQP
{

// Both _state and the body ask _out, because buffer has been moved from by then; _out must stay
// declared before _state.
SslConnected::SslConnected(TcpExtState *state, SslWrapper &&ssl, TcpOutBuffer &&buffer)
    : TcpExtState(state), _ssl(std::move(ssl)), _out(std::move(buffer)), _in(4096),
      _state(_out ? state_sending : state_idle)
{
    _parent->onIdle(this, _socket, _out ? readable | writable : readable);
}

TcpState *SslConnected::process(const Monitor &monitor, int fd, int flags)
{
    if (fd != _socket) return this;
    switch (_state)
    {
    case state_sending:
        // OpenSSL wants the same write repeated, whichever readiness came
        return write(monitor);
    case state_receiving:
        return receive(monitor);
    case state_error:
        return new TcpClosed(this);
    case state_idle:
        break;
    }
    if (flags & readable) return receive(monitor);
    if (_out) return write(monitor);
    return proceed();
}

TcpState *SslConnected::write(const Monitor &monitor)
{
    _state = state_idle;
    Poll poll(_socket);
    do
    {
        int result = _out.sendto(_ssl);
        if (result <= 0) return repeat(monitor, state_sending, OpenSSL::SSL_get_error(_ssl, result));
    } while (_out && !poll.readable());
    // Waiting input ends the loop above early, so that a long queue does not hold up reading.
    if (poll.readable()) return receive(monitor);
    return proceed();
}

TcpState *SslConnected::receive(const Monitor &monitor)
{
    // SSL_get_error also looks at the thread's error queue, so an old entry could make a mere wait
    // look like a failure.
    OpenSSL::ERR_clear_error();
    // Octets that OpenSSL has already decrypted do not make the socket readable again, so the loop
    // goes on while SSL_pending reports some.
    do
    {
        _state = state_idle;
        // a parse that gave up leaves its octets held: the read would then ask for none at all, which
        // OpenSSL answers as an error that is reported a second time
        if (_closed) _in.shrink(_in.size());
        int result = _in.receivefrom(_ssl, _parent->expected());
        if (result <= 0) return repeat(monitor, state_receiving, OpenSSL::SSL_get_error(_ssl, result));
        // as over plain TCP: what arrives after this side gave up is drained, never parsed again
        if (_closed)
            _in.shrink(_in.size());
        else if (TcpState *next = parse(monitor); next != this)
            return next;
        // A callback during the parse may have called send(), whose write is now pending or
        // failed; that call has already registered the interest.
        if (_state != state_idle) return this;
    } while (OpenSSL::SSL_pending(_ssl) > 0);
    if (_out && Poll(_socket).writable()) return write(monitor);
    return proceed();
}

TcpState *SslConnected::parse(const Monitor &monitor)
{
    return TcpExtState::parse(monitor, _in, _reallocate) ? this : nullptr;
}

TcpState *SslConnected::proceed()
{
    // Queued octets go out before a requested close starts the TLS shutdown.
    if (_out)
    {
        _parent->onIdle(this, _socket, readable | writable);
        return this;
    }
    if (_closed) return new SslShutdown(this, std::move(_ssl));
    _parent->onIdle(this, _socket, readable);
    return this;
}

bool SslConnected::repeat(State state, int error)
{
    switch (error)
    {
    case SSL_ERROR_NONE:
        _state = state_idle;
        _parent->onIdle(this, _socket, _out ? readable | writable : readable);
        return true;
    case SSL_ERROR_WANT_READ:
        _state = state;
        _parent->onIdle(this, _socket, readable);
        return true;
    case SSL_ERROR_WANT_WRITE:
        _state = state;
        _parent->onIdle(this, _socket, readable | writable);
        return true;
    default:
    {
        // Set before the callback, so that a send() from inside it only queues.
        _state = state_error;
        SslErrorPrinter printer(error);
        _parent->onError(this, printer.data(), true);
        return false;
    }
    }
}

TcpState *SslConnected::repeat(const Monitor &monitor, State state, int error)
{
    Monitor self(this);
    if (!repeat(state, error))
    {
        // The error callback may have destroyed the connection or this object, so both monitors
        // must hold before this is used again.
        if (!monitor.valid() || !self.valid()) return nullptr;
        return new TcpClosed(this);
    }
    if (_closed && _state == state_idle) return new SslShutdown(this, std::move(_ssl));
    return this;
}

void SslConnected::send(const char *data, std::size_t size)
{
    if (_closed) return;
    if (_state != state_idle || _out)
    {
        _out.add(data, size);
        return;
    }
    OpenSSL::ERR_clear_error();
    // Partial writes are not enabled, so a positive result means that all of data was taken.
    // Otherwise the copy in _out serves the repeat.
    int result = OpenSSL::SSL_write(_ssl, data, int(size));
    if (result > 0) return;
    _out.add(data, size);
    int error = OpenSSL::SSL_get_error(_ssl, result);
    // a failed write ends the state at the next readiness
    Monitor self(this);
    if (!repeat(state_sending, error) && self.valid()) _parent->onIdle(this, _socket, readable);
}

void SslConnected::close()
{
    _closed = true;
    // When idle, nothing else may wake this state: a writable socket soon calls process(), and
    // proceed() starts the shutdown.
    if (_state == state_idle) _parent->onIdle(this, _socket, readable | writable);
}

} // namespace AMQP
