/*
 * Drives the client side of the TLS handshake and then hands the SSL object on. The constructor
 * configures the session and lets the owner adjust it in onSecuring; process() repeats
 * SSL_do_handshake at each readiness until it succeeds or fails; nextstate() asks the owner in
 * onSecured and moves on to SslConnected or SslShutdown. Both onSecured and onError may destroy
 * the connection or this state, so the monitors are checked after them.
 */
#include "amqp/sslhandshake.h"
#include "amqp/flags.h"
#include "amqp/sslconnected.h"
#include "amqp/sslerrorprinter.h"
#include "amqp/sslshutdown.h"
#include "amqp/tcpclosed.h"
#include <arpa/inet.h>
#include <openssl/ssl.h>

namespace AMQP
{

namespace
{

// The name that the broker's certificate must carry; an owner that does not check it is not bothered.
void expect(SSL *ssl, const std::string &hostname)
{
    // The parameters belong to the SSL object and are not freed here.
    X509_VERIFY_PARAM *param = OpenSSL::SSL_get0_param(ssl);
    if (param == nullptr) return;
    unsigned char address[16];
    // Here inet_pton only classifies the name and its output is discarded; 16 octets hold the
    // longer IPv6 form. Certificates list addresses and host names as different kinds of entry,
    // hence the two setters.
    if (inet_pton(AF_INET, hostname.c_str(), address) == 1 || inet_pton(AF_INET6, hostname.c_str(), address) == 1)
        OpenSSL::X509_VERIFY_PARAM_set1_ip_asc(param, hostname.c_str());
    else
        OpenSSL::X509_VERIFY_PARAM_set1_host(param, hostname.data(), hostname.size());
}

} // namespace

SslHandshake::SslHandshake(TcpExtState *state, const std::string &hostname, TcpOutBuffer &&buffer)
    : TcpExtState(state), _context(OpenSSL::TLS_client_method()), _ssl(_context), _out(std::move(buffer))
{
    OpenSSL::SSL_CTX_set_default_verify_paths(_context);
    OpenSSL::SSL_set_connect_state(_ssl);
    OpenSSL::SSL_ctrl(_ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                      const_cast<char *>(hostname.c_str()));
    expect(_ssl, hostname);
    if (OpenSSL::SSL_set_fd(_ssl, _socket) == 0)
        throw std::runtime_error("failed to associate filedescriptor with ssl socket");
    // Comes after the other settings, so the owner can still change them. A refusal throws, and
    // the members built so far are destroyed.
    if (!_parent->onSecuring(this, _ssl)) throw std::runtime_error("failed to initialize SSL structure in user space");
    // The client speaks first, so the handshake begins as soon as the socket is writable.
    _parent->onIdle(this, _socket, writable);
}

TcpState *SslHandshake::nextstate(const Monitor &monitor)
{
    Monitor self(this);
    bool accepted = _parent->onSecured(this, _ssl);
    if (!monitor.valid() || !self.valid()) return nullptr;
    // Whatever _out holds moves along, and SslConnected starts in its sending state if there is
    // any.
    if (accepted) return new SslConnected(this, std::move(_ssl), std::move(_out));
    _parent->onError(this, "TLS connection has been rejected", true);
    if (!monitor.valid() || !self.valid()) return nullptr;
    return new SslShutdown(this, std::move(_ssl));
}

TcpState *SslHandshake::process(const Monitor &monitor, int fd, int flags)
{
    (void)flags;
    if (fd != _socket) return this;
    OpenSSL::ERR_clear_error();
    int result = OpenSSL::SSL_do_handshake(_ssl);
    if (result == 1) return nextstate(monitor);
    int error = OpenSSL::SSL_get_error(_ssl, result);
    switch (error)
    {
    case SSL_ERROR_WANT_READ:
        _parent->onIdle(this, _socket, readable);
        return this;
    case SSL_ERROR_WANT_WRITE:
        _parent->onIdle(this, _socket, readable | writable);
        return this;
    default:
    {
        SslErrorPrinter printer(error);
        Monitor self(this);
        _parent->onError(this, printer.data(), true);
        if (!monitor.valid() || !self.valid()) return nullptr;
        return new TcpClosed(this);
    }
    }
}

} // namespace AMQP
