#include "dns/resolver/udp.h"

#include "dns/resolver/constants.h"
#include "dns/resolver/idgenerator.h"
#include "dns/resolver/query.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace DNS
{

Udp::~Udp()
{
    reset();
}

namespace
{

/**
 * The ports this thread's sockets took last. One comes back only after 64
 * others, so that no port carries more than one socket's queries in a burst
 * of a thousand.
 */
class Recent
{
public:
    bool contains(uint16_t port) const
    {
        return std::find(std::begin(_ports), std::end(_ports), port) != std::end(_ports);
    }
    void add(uint16_t port)
    {
        _ports[_next] = port;
        _next = (_next + 1) % std::size(_ports);
    }

private:
    uint16_t _ports[64] = {};
    size_t _next = 0;
};

thread_local Recent recent;

} // namespace

void Udp::bind(int family)
{
    // The kernel's own choice (port 0) would keep to its ephemeral range, less
    // than half the ports an off-path forger has to guess from. A port in use
    // is drawn again; after a run of those the kernel picks one at the send.
    Ip any = family == AF_INET6 ? Ip(in6addr_any) : Ip();
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        uint16_t port = 0;
        while (port < 1024 || recent.contains(port))
            port = random16();
        sockaddr_storage storage;
        socklen_t length = socketaddress(any, port, storage);
        if (::bind(_fd, reinterpret_cast<sockaddr *>(&storage), length) == 0)
        {
            recent.add(port);
            return;
        }
        if (errno != EADDRINUSE) return;
    }
}

bool Udp::open(int family)
{
    if (_fd >= 0) return true;
    // The descriptor stays blocking: reads pass MSG_DONTWAIT, and a send of one
    // small datagram does not wait.
    _fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (_fd < 0) return false;
    try
    {
        bind(family);
    }
    catch (const std::runtime_error &)
    {
        // no random port: the kernel's
    }
    _sent = 0;
    _watcher = _loop->add(_fd, 1, this);
    if (_buffersize != 0)
    {
        int size = static_cast<int>(_buffersize);
        setsockopt(_fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    return true;
}

Inbound *Udp::send(const Ip &server, const Query &query)
{
    if (!open(server.version() == 6 ? AF_INET6 : AF_INET)) return nullptr;
    sockaddr_storage storage;
    socklen_t length = socketaddress(server, NameServerPort, storage);
    ++_sent;
    ssize_t sent =
        sendto(_fd, query.data(), query.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&storage), length);
    return sent < 0 ? nullptr : this;
}

namespace
{
/// The port of a sender, or 0 for a family other than IPv4 and IPv6.
uint16_t senderPort(const sockaddr_storage &from)
{
    if (from.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in *>(&from)->sin_port);
    if (from.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6 *>(&from)->sin6_port);
    return 0;
}
} // namespace

void Udp::notify()
{
    // With a few queries per socket, most readings end in the one that finds nothing: that one allocates nothing.
    unsigned char buffer[EDNSPacketSize];
    while (_fd >= 0)
    {
        sockaddr_storage from{};
        socklen_t length = sizeof from;
        ssize_t size = recvfrom(_fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &length);
        if (size < 1) return;
        // Any local user can send from the address of a name server on this
        // host, only not from its port: an answer counts from that port alone.
        if (senderPort(from) != NameServerPort) continue;
        // May reach the pool and the core, which only arm a timer.
        received(Ip(reinterpret_cast<const sockaddr *>(&from)), std::vector<unsigned char>(buffer, buffer + size));
    }
}

void Udp::reset()
{
    if (_fd < 0) return;
    _loop->remove(_watcher, _fd, this);
    _watcher = nullptr;
    ::close(_fd);
    _fd = -1;
}

} // namespace DNS
