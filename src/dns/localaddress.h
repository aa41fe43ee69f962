#pragma once
#include "dns/ipaddress.h"

#include <sys/socket.h>

namespace Norvander::Dns
{

/**
 * The address this machine uses to reach the internet, learned without sending
 * anything: the kernel picks route and source address for a UDP socket
 * "connected" to a public name server. Blocking only for a few system calls;
 * any thread.
 */
class LocalAddress : public IpAddress
{
public:
    /**
     * 4 for IPv4, any other value for IPv6. Throws std::runtime_error with the
     * system's text when there is no route (no network, no address of that
     * family), Exception "Address family not supported" (Unknown) for another
     * family.
     */
    explicit LocalAddress(int version);
    virtual ~LocalAddress() = default;
};

/// The socket of one LocalAddress, closed when it goes.
class LocalSocket
{
public:
    /// Throws std::runtime_error with the system's text.
    explicit LocalSocket(int family);
    LocalSocket(const LocalSocket &) = delete;
    LocalSocket &operator=(const LocalSocket &) = delete;
    virtual ~LocalSocket();

    /// Connects to the target and reads the local address back; throws std::runtime_error.
    const sockaddr *local(const sockaddr *target, socklen_t size);

private:
    sockaddr_storage _address{};
    int _fd;
};

} // namespace Norvander::Dns
