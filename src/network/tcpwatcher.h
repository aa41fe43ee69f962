#pragma once
#include <sys/uio.h>

#include <cstddef>

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::Network
{

class TcpSocket;

/**
 * The state-specific half of a TcpSocket, owned by it and replaced as the
 * connection changes state. After any report to the socket the watcher may
 * no longer exist, so it returns at once.
 */
class TcpWatcher
{
public:
    explicit TcpWatcher(TcpSocket *socket) : _socket(socket) {}
    TcpWatcher(const TcpWatcher &) = delete;
    TcpWatcher &operator=(const TcpWatcher &) = delete;
    virtual ~TcpWatcher() = default;

    virtual void detach() {}
    virtual void attach(Event::Loop *loop) { (void)loop; }
    virtual bool close() { return false; }
    virtual bool tlsStartable() const { return false; }
    virtual size_t write(const char *data, size_t size, bool buffered);
    /// Element by element; stops after the first one not written in full.
    virtual size_t write(const iovec *vector, size_t count, bool buffered);
    virtual size_t buffer(const char *data, size_t size);
    /// Leaves out the first `skip` bytes of the array.
    virtual size_t buffer(const iovec *vector, size_t count, size_t skip);
    virtual bool wait() { return false; }
    virtual void report() {}
    virtual bool flush() { return false; }
    /// Bytes taken by write() that the kernel has not got yet.
    virtual bool pending() const { return false; }

    void socket(TcpSocket *socket) { _socket = socket; }
    TcpSocket *socket() const { return _socket; }

protected:
    TcpSocket *_socket;
};

} // namespace Norvander::Network
