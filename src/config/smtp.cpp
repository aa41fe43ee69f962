#include "config/smtp.h"

#include "config/proxy.h"
#include "config/realpath.h"
#include "foundation/toolbox/tokenize.h"

#include <strings.h>

#include <algorithm>
#include <stdexcept>

namespace Config
{

namespace
{

IpRanges ranges(const Proxy &proxy, const char *name, const char *fallback)
{
    std::string text = proxy.get(name, fallback);
    return named(name, [&text] { return IpRanges(text); });
}

uint16_t port(const Proxy &proxy, const char *name, const char *fallback)
{
    long value = proxy.integer(name, fallback);
    if (value < 0 || value > 65535) throw std::runtime_error(std::string(name) + " must be a number from 0 to 65535");
    return static_cast<uint16_t>(value);
}

uint64_t count(const Proxy &proxy, const char *name, const char *fallback = "0")
{
    return static_cast<uint64_t>(std::max(0L, proxy.integer(name, fallback)));
}

} // namespace

Sink::Sink(const Proxy &proxy)
    : _hostname(proxy.get("smtp-sink-address")), _port(Config::port(proxy, "smtp-sink-port", "25")),
      _username(proxy.get("smtp-sink-username")), _password(proxy.get("smtp-sink-password"))
{
    if (!_hostname.empty())
        _address = named("smtp-sink-address", [this] { return Norvander::Dns::IpAddress(_hostname.c_str(), true); });
    else if (const std::string &ip = proxy.get("smtp-sink-ip"); !ip.empty())
    {
        _address = named("smtp-sink-ip", [&ip] { return Norvander::Dns::IpAddress(ip.c_str(), false); });
        _hostname = ip;
    }
}

SMTP::SMTP(const Proxy &proxy)
    : _threads(std::max(1L, proxy.integer("smtp-threads", "1"))), _ips(Config::addresses(proxy, "smtp-ip", "0.0.0.0")),
      _ports(Config::ports(proxy, "smtp-port", "25")), _securePorts(Config::ports(proxy, "smtp-secure-port", "")),
      _certificate(optionalPath(proxy, "smtp-certificate")), _privateKey(optionalPath(proxy, "smtp-privatekey")),
      _ciphers(Config::ciphers(proxy, "smtp-ciphers")), _auth(proxy.get("smtp-auth")),
      _protection(proxy.boolean("smtp-protection", "1")), _range(ranges(proxy, "smtp-range", "")),
      _proxy(Config::ranges(proxy, "smtp-proxy", "")), _maxSize(proxy.size("smtp-maxsize", "100MB")),
      _timeout(std::max(1L, proxy.integer("smtp-timeout", "300"))), _hostname(proxy.get("smtp-hostname")),
      _validateAddress(proxy.strict("smtp-validate-address")), _extract(proxy.boolean("smtp-extract", "1")),
      _dsnAdvertise(proxy.boolean("dsn-advertise", "1")),
      _defaultIps(
          named("smtp-default-ips",
                [&proxy] {
                    return DefaultIps(proxy.first({"smtp-default-ips", "smtp-defaultips", "smtp-defaultip"}, ""));
                })),
      _mappableIps(ranges(proxy, "smtp-mappable-ips", "0.0.0.1/0")),
      _unmappableIps(ranges(proxy, "smtp-unmappable-ips", "127.0.0.0/8;192.168.0.0/16")),
      _reports(!proxy.get("rabbitmq-reports").empty()), _spamassassinHost(proxy.get("spamassassin-host")),
      _spamassassinPort(std::max<uint16_t>(1, port(proxy, "spamassassin-port", "783"))),
      _connections(count(proxy, "smtp-connections")), _connectionsOut(count(proxy, "smtp-connections-out")),
      _connectionsIn(count(proxy, "smtp-connections-in")), _sink(proxy),
      _dkimSignatures(count(proxy, "smtp-dkim-signatures", "5"))
{
    for (const auto &word : Norvander::Toolbox::Tokenize(proxy.get("smtp-check"), ", ", true))
    {
        // other words are left for newer versions
        if (strcasecmp(word.c_str(), "spf") == 0) _checkSpf = true;
        if (strcasecmp(word.c_str(), "dkim") == 0) _checkDkim = true;
        if (strcasecmp(word.c_str(), "dmarc") == 0) _checkDmarc = true;
        if (strcasecmp(word.c_str(), "spam") == 0) _checkSpam = true;
        if (strcasecmp(word.c_str(), "arc") == 0) _checkArc = true;
    }
    for (const auto &word : Norvander::Toolbox::Tokenize(proxy.get("smtp-auth-results"), ", ", true))
    {
        bool both = strcasecmp(word.c_str(), "yes") == 0 || strcasecmp(word.c_str(), "true") == 0;
        if (both || strcasecmp(word.c_str(), "local") == 0) _authResultsLocal = true;
        if (both || strcasecmp(word.c_str(), "nonlocal") == 0) _authResultsNonlocal = true;
    }
    // A total of 0 means "no total of its own" and must not erase the per-direction limits.
    if (_connections != 0)
    {
        _connectionsOut = std::min(_connectionsOut, _connections);
        _connectionsIn = std::min(_connectionsIn, _connections);
    }
}

} // namespace Config
