#include "auth/ldapengine.h"

#include "auth/ldapoperation.h"
#include "auth/resolvedoperation.h"
#include "dns/context.h"
#include "dns/ipaddresses.h"
#include "openssl/pattern.h"

#include <strings.h>

#include <cstdlib>
#include <stdexcept>

namespace Norvander::Auth::Ldap
{

namespace
{

Dns::IpAddress resolve(const std::string &host)
{
    if (host.empty()) throw std::runtime_error("failed to resolve ldap hostname");
    Dns::Context context;
    Dns::IpAddresses addresses(context, host.c_str(), 0);
    if (addresses.empty()) throw std::runtime_error("failed to resolve ldap hostname");
    return addresses[0];
}

} // namespace

Engine::Engine(Event::Loop *loop, const char *address, double timeout) : _loop(loop), _timeout(timeout)
{
    _tls = strncasecmp(address, "ldaps://", 8) == 0;
    if (_tls) _port = 636;
    const size_t skip = _tls ? 8 : 7;
    const std::string rest = std::string(address).size() > skip ? address + skip : "";
    const size_t slash = rest.find('/');
    // A ':' inside the base DN is part of a value, never the start of a port.
    const std::string server = rest.substr(0, slash);
    if (slash != std::string::npos) _base = rest.substr(slash + 1);
    const size_t colon = server.find(':');
    if (colon != std::string::npos) _port = static_cast<uint16_t>(std::strtol(server.c_str() + colon + 1, nullptr, 10));
    const std::string host = server.substr(0, colon);
    _address = resolve(host);
    _named = !Norvander::OpenSSL::addressText(host.c_str());
    if (_tls) _host = Dns::Hostname(host.c_str());
}

Auth::Operation *Engine::authenticate(const char *user, const char *password, Handler *handler)
{
    if (*password == '\0') return new ResolvedOperation(handler, user, _loop, false);
    return new Operation(handler, user, password, *this);
}

} // namespace Norvander::Auth::Ldap
