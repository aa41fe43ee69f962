#pragma once
#include "dns/resolver/ip.h"

namespace Norvander::Dns
{

class IpMask;

/**
 * The address type of the application: ordered by version (4 before 6), then
 * by the address bytes.
 */
class IpAddress : public DNS::Ip
{
public:
    IpAddress() = default;
    IpAddress(const DNS::Ip &ip) : DNS::Ip(ip) {}
    IpAddress(const in_addr &address) : DNS::Ip(address) {}
    IpAddress(const in6_addr &address) : DNS::Ip(address) {}
    explicit IpAddress(const sockaddr *address) : DNS::Ip(address) {}
    /**
     * A numeric address; with lookup a host name too, resolved by the system's
     * resolver (blocking). Throws GaiException with getaddrinfo's code.
     */
    explicit IpAddress(const char *text, bool lookup = false);
    /// The network mask of the prefix; throws "invalid ip version".
    explicit IpAddress(const IpMask &mask);

    /// 127.0.0.0/8 or ::1: the address stays on this machine.
    bool loopback() const;
    /// 0.0.0.0/8 or ::, which Linux takes as this host.
    bool unspecified() const;

    /// The next address; the highest one stays as it is.
    IpAddress &operator++();
    IpAddress operator++(int);
};

} // namespace Norvander::Dns
