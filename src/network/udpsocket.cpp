/*
 * Wraps one non-blocking datagram socket whose family is fixed when it is constructed. Sending,
 * binding and connecting all turn an address and port into a kernel structure through one helper,
 * and the option setters share one thin wrapper that maps success to true. When both a loop and a
 * handler are given, a watcher calls back on readable data, and each call reads one datagram into
 * a reusable area and hands it to the handler. Detaching only stops that watcher, so the same
 * socket can later be attached to another loop.
 */
#include "network/udpsocket.h"

#include "foundation/event/watcher.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Norvander::Network
{

namespace
{

constexpr size_t defaultArea = 1500;

// Returns the length that belongs to the family, as the kernel expects it beside the pointer.
// Every version other than 6 is treated as IPv4.
socklen_t fill(sockaddr_storage &storage, const DNS::Ip &address, uint16_t port)
{
    // Clearing first leaves the fields not set below, such as the IPv6 flow info and scope id, at
    // 0.
    std::memset(&storage, 0, sizeof storage);
    if (address.version() == 6)
    {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        std::memcpy(&in6->sin6_addr, address.data(), 16);
        return sizeof *in6;
    }
    auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(port);
    std::memcpy(&in4->sin_addr, address.data(), 4);
    return sizeof *in4;
}

// Adds only a constructor and no data, so returning it as a plain NetAddress loses nothing.
class Sender : public NetAddress
{
public:
    explicit Sender(const sockaddr *address) { assign(address); }
};

} // namespace

UdpSocket::UdpSocket(int version) : UdpSocket(nullptr, nullptr, version) {}

UdpSocket::UdpSocket(Event::Loop *loop, UdpHandler *handler, int version)
    : _fd(::socket(version == 6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)), _loop(loop),
      _handler(handler)
{
    if (_fd < 0) throw std::runtime_error(std::string("Failed to create socket: ") + std::strerror(errno));
    // The watcher and its area are made here or not at all; attach() restarts an existing watcher
    // but creates none.
    if (handler && loop)
    {
        _area.reset(new char[defaultArea]);
        _capacity = defaultArea;
        _watcher = std::make_unique<Event::IoWatcher>(loop, _fd, EV_READ, static_cast<Event::IoHandler *>(this));
    }
}

UdpSocket::UdpSocket(Event::Loop *loop, UdpHandler *handler, const DNS::Ip &address, uint16_t port)
    : UdpSocket(loop, handler, static_cast<int>(address.version()))
{
    // The order matters: SO_REUSEADDR is examined by the kernel during bind, so setting it
    // afterwards would not help this bind.
    if (!reuseAddr(true) || !bind(address, port))
    {
        // The delegated constructor has finished, so the destructor runs and closes the descriptor.
        throw std::runtime_error(std::strerror(errno));
    }
}

UdpSocket::~UdpSocket()
{
    // The watcher goes before the descriptor is closed; otherwise the loop could still watch a
    // number that the system may already have given to another file.
    _watcher.reset();
    ::close(_fd);
}

bool UdpSocket::bind(const DNS::Ip &address, uint16_t port)
{
    sockaddr_storage storage;
    socklen_t length = fill(storage, address, port);
    return ::bind(_fd, reinterpret_cast<sockaddr *>(&storage), length) == 0;
}

// No packet is sent. The kernel stores the peer, which the write without an address needs, and
// from then on delivers only datagrams from that peer.
bool UdpSocket::connect(const DNS::Ip &address, uint16_t port)
{
    sockaddr_storage storage;
    socklen_t length = fill(storage, address, port);
    return ::connect(_fd, reinterpret_cast<sockaddr *>(&storage), length) == 0;
}

ssize_t UdpSocket::write(const DNS::Ip &address, uint16_t port, const void *data, size_t size)
{
    sockaddr_storage storage;
    socklen_t length = fill(storage, address, port);
    return sendto(_fd, data, size, 0, reinterpret_cast<sockaddr *>(&storage), length);
}

// Needs an earlier connect(); without a stored peer the kernel refuses the call and the result is
// -1.
ssize_t UdpSocket::write(const void *data, size_t size)
{
    return send(_fd, data, size, 0);
}

NetAddress UdpSocket::address() const
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (getsockname(_fd, reinterpret_cast<sockaddr *>(&storage), &length) != 0) return {};
    return Sender(reinterpret_cast<const sockaddr *>(&storage));
}

// Asks the kernel instead of keeping a copy, so each call costs a system call. It also works
// before bind, because the family is set when the socket is created.
int UdpSocket::version() const
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (getsockname(_fd, reinterpret_cast<sockaddr *>(&storage), &length) != 0) return 0;
    return storage.ss_family == AF_INET6 ? 6 : storage.ss_family == AF_INET ? 4 : 0;
}

bool UdpSocket::multicast(const DNS::Ip &group, unsigned interfaceIndex, bool join)
{
    if (!_handler) return false;
    if (group.version() == 6)
    {
        ipv6_mreq request{};
        std::memcpy(&request.ipv6mr_multiaddr, group.data(), 16);
        request.ipv6mr_interface = interfaceIndex;
        return setsockopt(IPPROTO_IPV6, join ? IPV6_ADD_MEMBERSHIP : IPV6_DROP_MEMBERSHIP, &request, sizeof request);
    }
    ip_mreqn request{};
    std::memcpy(&request.imr_multiaddr, group.data(), 4);
    request.imr_address.s_addr = htonl(INADDR_ANY);
    // With imr_address left at any, a non-zero index selects the interface, and 0 leaves the
    // choice to the kernel.
    request.imr_ifindex = static_cast<int>(interfaceIndex);
    return setsockopt(IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &request, sizeof request);
}

bool UdpSocket::multicast(const DNS::Ip &group, const char *interfaceName, bool join)
{
    unsigned index = 0;
    // A null name keeps index 0, so the kernel chooses the interface, while a name the system does
    // not know fails here instead of silently becoming that same 0.
    if (interfaceName && (index = if_nametoindex(interfaceName)) == 0) return false;
    return multicast(group, index, join);
}

bool UdpSocket::interface(const DNS::Ip &address, unsigned interfaceIndex)
{
    // IPv6 selects the outgoing interface by index alone, so the address is used for IPv4 only.
    if (version() == 6) return setsockopt(IPPROTO_IPV6, IPV6_MULTICAST_IF, &interfaceIndex, sizeof interfaceIndex);
    ip_mreqn request{};
    std::memcpy(&request.imr_address, address.data(), 4);
    request.imr_ifindex = static_cast<int>(interfaceIndex);
    return setsockopt(IPPROTO_IP, IP_MULTICAST_IF, &request, sizeof request);
}

bool UdpSocket::interface(const DNS::Ip &address, const char *interfaceName)
{
    // Unlike in multicast(), a null name is refused here, as is an unknown one: both give index 0.
    unsigned index = interfaceName ? if_nametoindex(interfaceName) : 0;
    return index != 0 && interface(address, index);
}

bool UdpSocket::interface(unsigned interfaceIndex)
{
    // The any address of the socket's own family leaves the index as the sole selector.
    return interface(version() == 6 ? DNS::Ip("::") : DNS::Ip("0.0.0.0"), interfaceIndex);
}

bool UdpSocket::interface(const char *interfaceName)
{
    return interface(version() == 6 ? DNS::Ip("::") : DNS::Ip("0.0.0.0"), interfaceName);
}

bool UdpSocket::loopback(bool on)
{
    if (version() == 6)
    {
        // The IPv6 option takes an int-sized value, whereas the IPv4 one below also accepts a
        // single byte.
        unsigned value = on;
        return setsockopt(IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &value, sizeof value);
    }
    unsigned char value = on;
    return setsockopt(IPPROTO_IP, IP_MULTICAST_LOOP, &value, sizeof value);
}

// Limits multicast datagrams only; the TTL of unicast traffic is a separate option.
bool UdpSocket::hops(int hops)
{
    if (version() == 6) return setsockopt(IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops);
    return setsockopt(IPPROTO_IP, IP_MULTICAST_TTL, &hops, sizeof hops);
}

bool UdpSocket::buffer(size_t size)
{
    // Linux doubles the requested size for its own bookkeeping and caps it by a system limit, so
    // buffer() may read back a different number, such as 131072 after 65536.
    int value = static_cast<int>(size);
    return setsockopt(SOL_SOCKET, SO_RCVBUF, &value, sizeof value);
}

size_t UdpSocket::buffer() const
{
    int value = 0;
    socklen_t length = sizeof value;
    return getsockopt(SOL_SOCKET, SO_RCVBUF, &value, &length) ? static_cast<size_t>(value) : 0;
}

bool UdpSocket::reuseAddr(bool on)
{
    int value = on;
    return setsockopt(SOL_SOCKET, SO_REUSEADDR, &value, sizeof value);
}

bool UdpSocket::reusePort(bool on)
{
    int value = on;
    return setsockopt(SOL_SOCKET, SO_REUSEPORT, &value, sizeof value);
}

bool UdpSocket::setsockopt(int level, int option, const void *value, socklen_t length)
{
    return ::setsockopt(_fd, level, option, value, length) == 0;
}

bool UdpSocket::getsockopt(int level, int option, void *value, socklen_t *length) const
{
    return ::getsockopt(_fd, level, option, value, length) == 0;
}

// Returns false when there is no loop to leave, so a second call in a row changes nothing. The
// watcher and the area are kept for attach().
bool UdpSocket::detach()
{
    if (!_loop) return false;
    if (_watcher) _watcher->stop();
    _loop = nullptr;
    return true;
}

void UdpSocket::attach(Event::Loop *loop)
{
    _loop = loop;
    if (_watcher && loop) _watcher->start(loop->loop());
}

void UdpSocket::onReadable(int fd)
{
    int waiting = 0;
    // For a datagram socket FIONREAD gives the size of the next waiting datagram. Sizing the area
    // by it matters because recvfrom drops whatever does not fit. If the query fails, 1500 is
    // assumed.
    size_t next = ioctl(fd, FIONREAD, &waiting) == 0 ? static_cast<size_t>(waiting) : defaultArea;
    // The area only grows: after a datagram of 4000 bytes it stays at 4000 for the smaller ones
    // that follow. Its old content is finished with, so nothing is copied.
    if (next > _capacity)
    {
        _area.reset(new char[next]);
        _capacity = next;
    }
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    ssize_t size = recvfrom(fd, _area.get(), _capacity, 0, reinterpret_cast<sockaddr *>(&storage), &length);
    // Covers errors, including a wakeup with nothing left to read, and also empty datagrams, which
    // are taken off the queue without a report.
    if (size <= 0) return;
    auto family = storage.ss_family;
    if (family != AF_INET && family != AF_INET6) return;
    Sender sender(reinterpret_cast<const sockaddr *>(&storage));
    // The next read overwrites the same area, so a handler must copy the bytes it wants to keep.
    _handler->onData(this, sender, _area.get(), static_cast<long>(size));
}

} // namespace Norvander::Network
