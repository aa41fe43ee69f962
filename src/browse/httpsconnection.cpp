/*
 * Puts a TLS handshake between connecting and the first request. The first ready() starts TLS, and
 * onSecured() records the certificate verdict before passing on to Connection::ready(). The
 * verdict does not stop the connection; callers read it through secure().
 */
#include "browse/httpconnection.h"

#include "dns/hostname.h"
#include "foundation/event/loop.h"
#include "network/certificate.h"

#include <ev.h>

namespace Norvander::Browse
{

void HttpsConnection::ready()
{
    // after the first response a keep-alive connection is offered again without a new handshake
    if (_tls) return Connection::ready();
    _tls = true;
    // The handshake gets only what remains of a running deadline: 100.0 at time 97.5 leaves 2.5
    // seconds.
    double left = _deadline == 0.0 ? _timeout : _deadline - ev_now(_loop->loop());
    if (left <= 0.0) left = 0.001;
    if (!_socket.startTls(*_context, left, _host->utf8())) failHandshake("Failed during ssl handshake");
}

void HttpsConnection::onSecured(Network::TcpSocket *socket)
{
    _secured = true;
    if (socket->tls() == nullptr)
        _verdict = unexamined;
    else
    {
        try
        {
            Network::Certificate certificate(socket);
            if (certificate.secure(*_host, 0))
                _verdict = verified;
            else if (certificate.secure(0))
                _verdict = chain;
        }
        catch (const std::exception &)
        {
            _verdict = unexamined;
        }
    }
    Connection::ready();
}

void HttpsConnection::onLost(Network::TcpSocket *socket)
{
    // A loss before the handshake finished is reported as a failed connection, not a lost one.
    if (!_secured && _state != closed)
    {
        if (_handler != nullptr) _handler->onFailed("Failed during ssl handshake");
        return destroy();
    }
    Connection::onLost(socket);
}

} // namespace Norvander::Browse
