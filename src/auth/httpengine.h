#pragma once
#include "auth/engine.h"
#include "browse/context.h"
#include "browse/url.h"
#include "dns/resolver.h"

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::Auth::Http
{

/**
 * Logins decided by a web server with HTTP Basic authentication: every check is
 * one GET of the address ("http://" or "https://") with the user name and
 * password in an Authorization header, and a 2xx answer admits. Redirects are
 * not followed. Over https the credentials go only to a peer whose certificate
 * is verified for the host name. The engine has its own resolver (the system's
 * resolv.conf and hosts) and its own client on the loop; operations read the
 * engine's URL, so the owner destroys the engine only after its checks ended.
 */
class Engine : public Auth::Engine
{
public:
    /// Throws std::runtime_error for a malformed URL (the text never holds the address) or resolver setup.
    Engine(Event::Loop *loop, const char *address);
    ~Engine() override;

    Operation *authenticate(const char *user, const char *password, Handler *handler) override;

    const Browse::Url &url() const { return _url; }
    /// The client of the checks, for its time-out and trusted certificate authorities.
    Browse::Context &client() { return _client; }

private:
    Event::Loop *_loop;
    Browse::Url _url;
    Dns::Resolver _resolver;
    Browse::Context _client;
    bool _secure;
};

} // namespace Norvander::Auth::Http
