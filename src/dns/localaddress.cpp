/*
 * Finds the local address by connecting a datagram socket to a fixed target and asking the kernel
 * which source address it chose. LocalAddress runs all of this in its base initialiser, and the
 * socket is gone once the address has been built.
 */
#include "dns/localaddress.h"

#include "dns/exception.h"

#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Norvander::Dns
{

namespace
{
// The targets are root name servers: stable, globally routed, and never sent anything.
constexpr const char *target4 = "198.41.0.4";
constexpr const char *target6 = "2001:503:ba3e::2:30";

[[noreturn]] void fail()
{
    // Call this directly after the failed system call, before errno can change. The text is built
    // before unwinding closes the socket.
    throw std::runtime_error(strerror(errno));
}

template <typename Target> IpAddress ask(const Target &target)
{
    LocalSocket socket(reinterpret_cast<const sockaddr *>(&target)->sa_family);
    // The returned pointer leads into the socket object, so the address must be built from it
    // before the function ends.
    return IpAddress(socket.local(reinterpret_cast<const sockaddr *>(&target), sizeof target));
}

IpAddress learn(int version)
{
    if (version == 4)
    {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(53);
        target.sin_addr = IpAddress(target4);
        return ask(target);
    }
    sockaddr_in6 target{};
    target.sin6_family = AF_INET6;
    target.sin6_port = htons(53);
    target.sin6_addr = IpAddress(target6);
    return ask(target);
}
} // namespace

LocalSocket::LocalSocket(int family) : _fd(socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    // Throwing here skips the destructor, so close never sees a negative descriptor.
    if (_fd < 0) fail();
}

LocalSocket::~LocalSocket()
{
    close(_fd);
}

const sockaddr *LocalSocket::local(const sockaddr *target, socklen_t size)
{
    // Connecting a datagram socket sends no packet but fixes its local address, which getsockname
    // could not report before.
    if (connect(_fd, target, size) != 0) fail();
    socklen_t length = sizeof _address;
    if (getsockname(_fd, reinterpret_cast<sockaddr *>(&_address), &length) != 0) fail();
    if (_address.ss_family != AF_INET && _address.ss_family != AF_INET6)
        throw Exception("Address family not supported", Error::Unknown);
    return reinterpret_cast<const sockaddr *>(&_address);
}

LocalAddress::LocalAddress(int version) : IpAddress(learn(version)) {}

} // namespace Norvander::Dns
