#pragma once
#include "auth/engine.h"
#include "dns/ipaddress.h"

#include <cstdint>
#include <string>

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::Auth::Radius
{

/**
 * Logins checked by a RADIUS server: "radius://nas-identifier:secret@host[:port]",
 * port 1812 by default, the host resolved once here. Every request carries a
 * Message-Authenticator, and replies that carry one must have it right. An empty
 * secret is refused. The owner destroys the engine only after its checks ended.
 */
class Engine : public Auth::Engine
{
public:
    /// Throws std::runtime_error for a malformed address or a host without addresses; texts never hold the secret.
    Engine(Event::Loop *loop, const char *address);

    Operation *authenticate(const char *user, const char *password, Handler *handler) override;

    const std::string &secret() const { return _secret; }

private:
    Event::Loop *_loop;
    std::string _identifier;
    std::string _secret;
    Dns::IpAddress _address;
    uint16_t _port = 1812;
};

} // namespace Norvander::Auth::Radius
