#include "auth/radiusoperation.h"

#include "auth/radiusengine.h"
#include "dns/ipaddress.h"

namespace Norvander::Auth::Radius
{

Operation::Operation(Auth::Handler *handler, const char *user, const char *password, const std::string &nas,
                     Engine *engine, Event::Loop *loop, const Dns::IpAddress &address, uint16_t port)
    : Auth::Operation(handler, user), _engine(engine), _request(user, password, nas, engine->secret()),
      _timer(loop, 0.5, 0.5, this), _socket(loop, this, 4)
{
    _socket.connect(address, port);
    _socket.write(_request.bytes().data(), _request.bytes().size());
    _attempts = 1;
}

void Operation::cancel()
{
    if (reported()) return;
    delete this;
}

void Operation::onExpired()
{
    if (++_attempts > 5)
    {
        verdict(false);
        delete this;
        return;
    }
    _socket.write(_request.bytes().data(), _request.bytes().size());
    ++_attempts;
}

void Operation::onData(Network::UdpSocket *, const Network::NetAddress &, const char *data, long size)
{
    if (size < 20) return;
    std::string reply(data, static_cast<size_t>(size));
    if (static_cast<unsigned char>(reply[1]) != _request.identifier()) return;
    bool accepted = reply[0] == 2 && _request.verifies(reply, _engine->secret());
    verdict(accepted);
    delete this;
}

} // namespace Norvander::Auth::Radius
