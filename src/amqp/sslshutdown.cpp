/*
 * Drives SSL_shutdown on the socket taken over from the previous state, once for every report that
 * it is ready, and ends in TcpClosed.
 */
#include "amqp/sslshutdown.h"
#include "amqp/flags.h"
#include "amqp/tcpclosed.h"
#include <openssl/ssl.h>

namespace AMQP
{

SslShutdown::SslShutdown(TcpExtState *state, SslWrapper &&ssl) : TcpExtState(state), _ssl(std::move(ssl))
{
    _parent->onIdle(this, _socket, readable | writable);
}

TcpState *SslShutdown::proceed(const Monitor &monitor)
{
    (void)monitor;
    return new TcpClosed(this);
}

TcpState *SslShutdown::process(const Monitor &monitor, int fd, int flags)
{
    (void)flags;
    if (fd != _socket) return this;
    OpenSSL::ERR_clear_error();
    int result;
    // A result of 0 means that close_notify went out but the peer's has not come in; the repeated
    // call then tries to read it.
    while ((result = OpenSSL::SSL_shutdown(_ssl)) == 0)
    {
    }
    if (result == 1) return proceed(monitor);
    switch (OpenSSL::SSL_get_error(_ssl, result))
    {
    case SSL_ERROR_WANT_READ:
        _parent->onIdle(this, _socket, readable);
        return this;
    case SSL_ERROR_WANT_WRITE:
        _parent->onIdle(this, _socket, readable | writable);
        return this;
    default:
        return proceed(monitor);
    }
}

} // namespace AMQP
