#pragma once
#include "config/ipaddresses.h"

#include <cstdint>

namespace Config
{

class Proxy;

/// Tuning of the delivery state's DNS resolver, each value held within its bounds.
class Resolver
{
public:
    explicit Resolver(const Proxy &proxy);
    virtual ~Resolver() = default;

    /// Empty: the system's resolv.conf names them.
    const IpAddresses &nameservers() const { return _nameservers; }
    /// Seconds between retries, 0.1 to 60.
    double interval() const { return _interval; }
    /// Seconds until a lookup fails, 0.1 to 300.
    double timeout() const { return _timeout; }
    /// 1 to 50.
    long attempts() const { return _attempts; }
    /// Lookups in flight, 1 to 5000.
    long capacity() const { return _capacity; }
    long sockets() const { return _sockets; }
    bool rotate() const { return _rotate; }
    uint64_t bufferSize() const { return _bufferSize; }
    /// Seconds; 0 when not given.
    uint32_t minTtl() const { return _minTtl; }

private:
    IpAddresses _nameservers;
    double _interval, _timeout;
    long _attempts, _capacity, _sockets;
    bool _rotate;
    uint64_t _bufferSize;
    uint32_t _minTtl;
};

} // namespace Config
