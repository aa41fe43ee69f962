#include "auth/ldapoperation.h"

#include "auth/bindresponse.h"
#include "auth/ldapengine.h"
#include "network/buffer.h"
#include "openssl/certificate.h"

#include <exception>

namespace Norvander::Auth::Ldap
{

namespace
{

constexpr double connectTimeout = 1.0;
constexpr double tlsTimeout = 60.0;
/// Fewer bytes than this cannot be a BindResponse.
constexpr size_t shortest = 10;

} // namespace

Operation::Operation(Auth::Handler *handler, const char *user, const char *password, const Engine &engine)
    : Auth::Operation(handler, user), _socket(engine.loop(), this),
      _request(1, DistinguishedName(user, engine.base()), password), _timer(engine.loop(), engine.timeout(), 0.0, this),
      _host(engine.host()), _named(engine.named()), _tls(engine.tls())
{
    // Refused at once (no descriptor): the time limit's watcher then reports on the next iteration.
    if (!_socket.connect(engine.address(), engine.port(), connectTimeout))
    {
        _timer.stop();
        _timer.set(0.0, 0.0);
        _timer.start(engine.loop()->loop());
    }
}

void Operation::cancel()
{
    _handler = nullptr;
    // After the verdict the operation ends on its own.
    if (reported()) return;
    _timer.stop();
    _socket.disconnect();
    delete this;
}

void Operation::refuse()
{
    verdict(false);
    _socket.close();
}

void Operation::end()
{
    verdict(false);
    delete this;
}

void Operation::onFailure(Network::TcpSocket *)
{
    end();
}

void Operation::onTimeout(Network::TcpSocket *)
{
    end();
}

void Operation::onLost(Network::TcpSocket *)
{
    end();
}

void Operation::onClosed(Network::TcpSocket *)
{
    end();
}

void Operation::onExpired()
{
    verdict(false);
    _socket.disconnect();
    delete this;
}

void Operation::onConnected(Network::TcpSocket *socket)
{
    if (!_tls)
        socket->write(_request.bytes().data(), _request.bytes().size());
    else if (!socket->startTls(tlsTimeout, _named ? _host.ascii() : nullptr))
        refuse();
}

void Operation::onSecured(Network::TcpSocket *socket)
{
    // The password goes only to a server that proved to be the one named.
    bool trusted = false;
    try
    {
        trusted = OpenSSL::Certificate(socket->tls()).secure(_host, 0);
    }
    catch (const std::exception &)
    {
        // No certificate at all.
    }
    if (!trusted) return refuse();
    socket->write(_request.bytes().data(), _request.bytes().size());
}

void Operation::onData(Network::TcpSocket *socket, Network::Buffer *buffer)
{
    if (reported())
    {
        buffer->shrink(buffer->size());
        return;
    }
    if (buffer->size() < shortest) return;
    const size_t size = buffer->size();
    const char *bytes = buffer->buffer(0, size);
    uint32_t code;
    size_t total;
    try
    {
        BindResponse response({bytes, size});
        code = response.resultCode();
        total = response.header().total();
    }
    catch (const std::exception &)
    {
        // Incomplete, or not a BindResponse: wait for more, or for the end.
        return;
    }
    buffer->shrink(total);
    const UnbindRequest unbind;
    socket->write(unbind.bytes().data(), unbind.bytes().size());
    // Every bind result code but success refuses; none may pass by its low byte alone.
    verdict(code == 0);
}

} // namespace Norvander::Auth::Ldap
