#include "auth/radiusengine.h"

#include "auth/accessrequest.h"
#include "auth/radiusoperation.h"
#include "auth/resolvedoperation.h"
#include "dns/context.h"
#include "dns/ipaddresses.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Norvander::Auth::Radius
{

namespace
{

Dns::IpAddress resolve(const std::string &host)
{
    Dns::Context context;
    Dns::IpAddresses addresses(context, host.c_str(), 0);
    // The host is not secret, but the text stays free of the address around it.
    if (addresses.empty()) throw std::runtime_error("cannot resolve radius server " + host);
    return addresses[0];
}

} // namespace

Engine::Engine(Event::Loop *loop, const char *address) : _loop(loop)
{
    std::string rest = std::strlen(address) > 9 ? address + 9 : "";
    // Host names hold no '@', so the last one ends the secret, which may hold any.
    auto at = rest.rfind('@');
    if (at == std::string::npos) throw std::runtime_error("cannot parse radius URL, missing shared secret");
    auto colon = rest.find(':');
    if (colon == std::string::npos || colon > at)
        throw std::runtime_error("cannot parse radius URL, missing identifier:secret combination");
    _identifier = rest.substr(0, colon);
    _secret = rest.substr(colon + 1, at - colon - 1);
    // Without a secret anybody could forge an Access-Accept.
    if (_secret.empty()) throw std::runtime_error("cannot parse radius URL, missing shared secret");
    std::string server = rest.substr(at + 1);
    auto portColon = server.find(':');
    if (portColon != std::string::npos)
    {
        _port = static_cast<uint16_t>(std::strtol(server.c_str() + portColon + 1, nullptr, 10));
        server.resize(portColon);
    }
    _address = resolve(server);
}

Auth::Operation *Engine::authenticate(const char *user, const char *password, Handler *handler)
{
    // Values that no attribute can carry are refused rather than cut.
    if (std::strlen(user) > AccessRequest::maximumValue || std::strlen(password) > AccessRequest::maximumPassword ||
        _identifier.size() > AccessRequest::maximumValue)
        return new ResolvedOperation(handler, user, _loop, false);
    return new Operation(handler, user, password, _identifier, this, _loop, _address, _port);
}

} // namespace Norvander::Auth::Radius
