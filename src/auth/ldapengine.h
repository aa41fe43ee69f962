#pragma once
#include "auth/engine.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"

#include <cstdint>
#include <string>

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::Auth::Ldap
{

/**
 * Logins checked with an LDAP simple bind: "ldap://host[:port][/base DN]" or
 * "ldaps://..." for TLS from the start (ports 389 and 636 by default). The user
 * binds as uid=<name>,<base DN>. Over TLS the password is only sent once the
 * server's certificate verified against the trusted CAs (the system's, or the
 * file named by SSL_CERT_FILE) and is valid for the host; an IP literal host
 * therefore cannot pass under ldaps. Empty passwords are refused unsent, since
 * the server would take them as an anonymous bind. The host is resolved once,
 * here. Checks read the engine only when they start, so the engine may go
 * while they run.
 */
class Engine : public Auth::Engine
{
public:
    /// Seconds from the start of a check to its verdict before it is refused.
    static constexpr double defaultTimeout = 30.0;

    /// Throws std::runtime_error "failed to resolve ldap hostname", or the lookup's own error.
    Engine(Event::Loop *loop, const char *address, double timeout = defaultTimeout);

    Operation *authenticate(const char *user, const char *password, Handler *handler) override;

    Event::Loop *loop() const { return _loop; }
    const std::string &base() const { return _base; }
    const Dns::IpAddress &address() const { return _address; }
    /// The name the certificate must be valid for.
    const Dns::Hostname &host() const { return _host; }
    /// Whether host() is a name that may go into SNI (not an address literal).
    bool named() const { return _named; }
    uint16_t port() const { return _port; }
    bool tls() const { return _tls; }
    double timeout() const { return _timeout; }

private:
    Event::Loop *_loop;
    std::string _base;
    Dns::IpAddress _address;
    Dns::Hostname _host;
    bool _named = false;
    uint16_t _port = 389;
    bool _tls = false;
    double _timeout;
};

} // namespace Norvander::Auth::Ldap
