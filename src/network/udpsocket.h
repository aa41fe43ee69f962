#pragma once
#include "dns/resolver/ip.h"
#include "foundation/event/handler.h"
#include "network/netaddress.h"

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Norvander::Event
{
class Loop;
class IoWatcher;
} // namespace Norvander::Event

namespace Norvander::Network
{

class UdpSocket;

class UdpHandler
{
public:
    /// One datagram; `data` is valid during the call only.
    virtual void onData(UdpSocket *socket, const NetAddress &sender, const char *data, long size)
    {
        (void)socket;
        (void)sender;
        (void)data;
        (void)size;
    }
    virtual ~UdpHandler() = default;
};

/**
 * A non-blocking datagram socket; with a handler and a loop it reports every
 * datagram with its sender on that loop's thread. Without a handler it only
 * sends. The descriptor lives from construction to destruction.
 */
class UdpSocket : private Event::IoHandler
{
public:
    /// Throws "Failed to create socket: " and strerror.
    explicit UdpSocket(int version);
    UdpSocket(Event::Loop *loop, UdpHandler *handler, int version);
    /// Also binds (SO_REUSEADDR on); throws strerror's text when that fails.
    UdpSocket(Event::Loop *loop, UdpHandler *handler, const DNS::Ip &address, uint16_t port);
    UdpSocket(const UdpSocket &) = delete;
    UdpSocket &operator=(const UdpSocket &) = delete;
    ~UdpSocket() override;

    bool bind(const DNS::Ip &address, uint16_t port);
    bool connect(const DNS::Ip &address, uint16_t port);
    ssize_t write(const DNS::Ip &address, uint16_t port, const void *data, size_t size);
    ssize_t write(const void *data, size_t size);

    /// 0.0.0.0 and 0 when unknown.
    NetAddress address() const;
    /// 4 or 6 from the local address family, 0 when unknown.
    int version() const;

    /// False on a socket without a handler.
    bool multicast(const DNS::Ip &group, unsigned interfaceIndex, bool join);
    bool multicast(const DNS::Ip &group, const char *interfaceName, bool join);
    bool interface(const DNS::Ip &address, unsigned interfaceIndex);
    bool interface(const DNS::Ip &address, const char *interfaceName);
    bool interface(unsigned interfaceIndex);
    bool interface(const char *interfaceName);
    bool loopback(bool on);
    bool hops(int hops);

    bool buffer(size_t size);
    /// SO_RCVBUF, 0 on failure.
    size_t buffer() const;
    bool reuseAddr(bool on);
    bool reusePort(bool on);
    bool setsockopt(int level, int option, const void *value, socklen_t length);
    bool getsockopt(int level, int option, void *value, socklen_t *length) const;

    bool detach();
    void attach(Event::Loop *loop);

    int descriptor() const { return _fd; }

private:
    void onReadable(int fd) override;

    int _fd;
    Event::Loop *_loop;
    UdpHandler *_handler;
    std::unique_ptr<char[]> _area;
    size_t _capacity = 0;
    std::unique_ptr<Event::IoWatcher> _watcher;
};

} // namespace Norvander::Network
