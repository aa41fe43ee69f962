#pragma once
#include "dns/resolver/ip.h"

#include <cstdint>
#include <string>

namespace Norvander::Browse
{

/// A proxy address: "http://" (CONNECT, type 0), "socks://" (SOCKS5, type 1) or "haproxy://" (PROXY v2, type 2).
class Proxy
{
public:
    /// Throws "empty proxy url", "unknown proxy type", "invalid port" or the host name's error.
    explicit Proxy(const char *address);
    virtual ~Proxy() = default;

    const std::string &host() const { return _host; }
    uint16_t port() const { return _port; }
    int type() const { return _type; }

private:
    std::string _host;
    uint16_t _port = 0;
    int _type = 0;
};

/// A proxy with a resolved address.
class Via : public Proxy
{
public:
    /// Resolves the host at once (blocking); throws "no ips associated with hostname".
    explicit Via(const Proxy &proxy);
    ~Via() override = default;

    const DNS::Ip &address() const { return _address; }

protected:
    DNS::Ip _address;
};

} // namespace Norvander::Browse
