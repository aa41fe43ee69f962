#include "dns/resolver/udp.h"

#include "dns/resolver/constants.h"
#include "dns/resolver/query.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace DNS
{

Udp::~Udp()
{
    reset();
}

bool Udp::open(int family)
{
    if (_fd >= 0) return true;
    // The descriptor stays blocking: reads pass MSG_DONTWAIT, and a send of one
    // small datagram does not wait.
    _fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (_fd < 0) return false;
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
    socklen_t length = socketaddress(server, 53, storage);
    ssize_t sent =
        sendto(_fd, query.data(), query.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&storage), length);
    return sent < 0 ? nullptr : this;
}

void Udp::notify()
{
    while (_fd >= 0)
    {
        std::vector<unsigned char> buffer(EDNSPacketSize);
        sockaddr_storage from{};
        socklen_t length = sizeof from;
        ssize_t size =
            recvfrom(_fd, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &length);
        if (size < 1) return;
        if (from.ss_family != AF_INET && from.ss_family != AF_INET6) continue;
        buffer.resize(size_t(size));
        // May reach the pool and the core, which only arm a timer.
        received(Ip(reinterpret_cast<const sockaddr *>(&from)), std::move(buffer));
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
