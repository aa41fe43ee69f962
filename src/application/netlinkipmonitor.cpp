#include "application/netlinkipmonitor.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace Net
{

namespace
{

int openSocket()
{
    // Non-blocking: the read loop below drains the socket until the kernel has nothing more.
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) throw std::runtime_error("failed to create netlink socket");
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_pid = 0; // assigned by the kernel
    address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
    {
        ::close(fd);
        throw std::runtime_error("failed to bind to netlink socket");
    }
    return fd;
}

} // namespace

NetlinkIpMonitor::NetlinkIpMonitor(Norvander::Event::Loop *loop, IpMonitor::Handler *handler)
    : _loop(loop), _handler(handler), _fd(openSocket()), _watcher(loop, _fd, EV_READ, this), _retry(nullptr, 0, 0, this)
{
}

NetlinkIpMonitor::~NetlinkIpMonitor()
{
    close();
}

void NetlinkIpMonitor::close()
{
    _watcher.stop();
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
}

void NetlinkIpMonitor::onReadable(int fd)
{
    char buffer[4096];
    bool changed = false;
    bool ended = false;
    while (true)
    {
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got > 0)
        {
            changed = true;
            continue;
        }
        if (got == 0)
        {
            ended = true;
            break;
        }
        if (errno == EINTR) continue;
        // The kernel dropped notifications that did not fit: what they said is unknown, so re-read.
        if (errno == ENOBUFS)
        {
            changed = true;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) changed = true;
        break;
    }
    if (ended) close();
    if (changed) report();
}

void NetlinkIpMonitor::onExpired()
{
    report();
}

void NetlinkIpMonitor::report()
{
    LocalIps current;
    if (current.failed())
    {
        if (_retry.loop() != nullptr) return;
        // set again: a one-shot timer that fired would otherwise fire at once
        _retry.set(1.0, 0);
        _retry.start(_loop->loop());
        return;
    }
    _retry.stop();
    _handler->onIpsChanged(current);
}

} // namespace Net
