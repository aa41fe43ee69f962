#pragma once
#include "dns/ipaddress.h"

#include <set>

/**
 * The addresses of the machine's network interfaces, in address order (IPv4
 * before IPv6), each once. Read with getifaddrs: all interfaces count,
 * loopback and interfaces that are down included.
 */
class LocalIps : public std::set<Norvander::Dns::IpAddress>
{
public:
    /// The current addresses; empty when the system call fails (see failed()).
    LocalIps();
    /// A copy; without loopback it lacks exactly 127.0.0.1 and ::1 (other 127/8 addresses stay).
    LocalIps(const LocalIps &other, bool loopback);
    /// The current addresses, filtered as above.
    explicit LocalIps(bool loopback) : LocalIps(LocalIps(), loopback) {}
    LocalIps(const LocalIps &other) = default;
    LocalIps &operator=(const LocalIps &other) = default;
    virtual ~LocalIps() = default;

    /// Whether reading failed (no descriptor or memory left): empty then says nothing about the machine.
    bool failed() const { return _failed; }

private:
    bool _failed = false;
};
