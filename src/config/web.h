#pragma once
#include "config/ipaddresses.h"
#include "config/log.h"
#include "config/portrange.h"

#include <string>

namespace Config
{

class Proxy;

/**
 * The web console: where it listens, its files, its login engine, TLS, the
 * cookie and cache policy, rendering of e-mails, and the www log. The
 * certificate and key are loaded once here to refuse broken files at start-up;
 * the server loads them again (and on every change) for its TLS context.
 */
class Web
{
public:
    /**
     * Refuses "Invalid certificate <path>", "Invalid RSA private key" and, with
     * secure ports, "Web certificate does not match private key"; the key's
     * bytes are wiped once read. Without "www-auth", refuses a "www-password"
     * that the fixed list cannot hold whole (a comma, a blank at the end).
     */
    explicit Web(const Proxy &proxy);
    virtual ~Web() = default;

    const IpAddresses &ips() const { return _ips; }
    const PortRange &ports() const { return _ports; }
    const PortRange &securePorts() const { return _securePorts; }
    const std::string &directory() const { return _directory; }
    /**
     * The login engine's address: "www-auth", or the fixed list of the user
     * "kestrom" with "www-password". Secret: never for logs.
     */
    const std::string &auth() const { return _auth; }
    /// Neither "www-auth" nor "www-password" is set: the console admits nobody.
    bool loginless() const { return _loginless; }
    long connections() const { return _connections; }
    /// Absolute; empty when not set.
    const std::string &certificate() const { return _certificate; }
    const std::string &privateKey() const { return _privateKey; }
    const std::string &ciphers() const { return _ciphers; }
    const std::string &cacheControl() const { return _cacheControl; }
    const std::string &sameSite() const { return _sameSite; }
    bool managementOnly() const { return _managementOnly; }
    /// The console's public address, empty when not set.
    const std::string &url() const { return _url; }
    bool renderEnabled() const { return _renderEnabled; }
    const std::string &renderUserAgent() const { return _renderUserAgent; }

    const Log &log() const { return _log; }

private:
    IpAddresses _ips;
    PortRange _ports;
    PortRange _securePorts;
    std::string _directory;
    std::string _auth;
    bool _loginless;
    long _connections;
    std::string _certificate;
    std::string _privateKey;
    std::string _ciphers;
    std::string _cacheControl;
    std::string _sameSite;
    bool _managementOnly;
    std::string _url;
    bool _renderEnabled;
    std::string _renderUserAgent;
    Log _log;
};

} // namespace Config
