#pragma once
#include "dns/ipaddress.h"

#include <cstdint>

namespace Norvander::Network
{

/// An address and a port (host order).
class NetAddress
{
public:
    NetAddress() = default;
    NetAddress(const DNS::Ip &address, uint16_t port) : _address(address), _port(port) {}
    virtual ~NetAddress() = default;

    const Dns::IpAddress &address() const { return _address; }
    uint16_t port() const { return _port; }

protected:
    /// An IPv4-mapped IPv6 address becomes IPv4; other families give 0.0.0.0 and port 0.
    void assign(const sockaddr *address);

    Dns::IpAddress _address;
    uint16_t _port = 0;
};

} // namespace Norvander::Network
