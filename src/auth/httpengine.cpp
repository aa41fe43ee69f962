#include "auth/httpengine.h"

#include "auth/httpoperation.h"
#include "auth/resolvedoperation.h"
#include "dns/resolver/ip.h"

#include <strings.h>

#include <cstring>
#include <stdexcept>

namespace Norvander::Auth::Http
{

namespace
{

Browse::Url parse(const char *address)
{
    try
    {
        return Browse::Url(address);
    }
    catch (const std::exception &)
    {
        // the parser quotes its input, and the address may carry a password
        throw std::runtime_error("invalid URL for http authentication");
    }
}

} // namespace

Engine::Engine(Event::Loop *loop, const char *address)
    : _loop(loop), _url(parse(address)), _resolver(loop, true), _client(loop, DNS::Ip("0.0.0.0"), _resolver),
      _secure(strncasecmp(address, "https://", 8) == 0)
{
}

Engine::~Engine() = default;

Auth::Operation *Engine::authenticate(const char *user, const char *password, Handler *handler)
{
    // Basic credentials cannot carry a ':' in the user name: the server would split
    // "a:b" + "c" as user "a" with password "b:c" and admit a name it never checked.
    if (std::strchr(user, ':') != nullptr) return new ResolvedOperation(handler, user, _loop, false);
    auto *operation = new Operation(handler, user, password, &_url);
    _client.connect(_url, operation, _secure);
    return operation;
}

} // namespace Norvander::Auth::Http
