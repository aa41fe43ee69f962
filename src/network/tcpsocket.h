#pragma once
/*
 * Network: non-blocking TCP and UDP sockets on the event loops.
 *
 * A TcpSocket is the endpoint under every stream protocol: it connects with a
 * time-out, listens and accepts, writes at once or through an output Buffer,
 * reads into a segmented input Buffer, can run TLS, and reports every event to
 * one TcpHandler. The work is done by a watcher that the socket owns and
 * replaces as the connection changes state (connect, listen, active, TLS).
 * Proxy handshakes (SOCKS5, HTTP CONNECT) take the socket's handler over while
 * they run; ProxyHeader reads and builds PROXY v2 headers; TcpLineHandler cuts
 * input into lines; UdpSocket reports datagrams to a UdpHandler.
 *
 * A socket and its watcher belong to the thread running the loop they are
 * attached to; nothing is locked. To hand a connection to another thread:
 * detach() on the old thread, hand the pointer (or a moved object) over, then
 * attach(loop) and usually report() on the new thread.
 *
 * Users must not: call into a socket from a thread other than its loop's;
 * touch a socket after destroying it inside a callback; rely on write() errors
 * (they return 0, the read side reports the loss). The process must ignore
 * SIGPIPE, since writes use plain write()/writev().
 *
 * Non-blocking TCP sockets on the loops (`TcpSocket`, one `TcpHandler` per socket, the state watchers
 * `TcpConnectWatcher`, `TcpListenWatcher`, `TcpActiveWatcher` and `TcpSslWatcher` for TLS with its peer-data
 * deadline; `sslContext()` the shared client context; `Certificate`, `Cipher` of a TLS socket), the segmented
 * `Buffer` of every connection, SOCKS5 and HTTP CONNECT client handshakes that borrow the socket's handler place,
 * PROXY v2 headers read synchronously after accept (only from trusted ranges, `ProxyHeader::accept`) or built for
 * relays, `SocketAddress`/`PeerAddress`, the line cutter `TcpLineHandler`, datagrams with multicast (`UdpSocket`);
 * a socket lives on the thread of the loop it is attached to and moves by `detach`/`attach`/`report`.
 *
 * It links: foundation_event, dns, openssl.
 */
#include "dns/resolver/ip.h"
#include "network/tcphandler.h"

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct ssl_st SSL;

namespace Norvander::Event
{
class Loop;
}
namespace Norvander::OpenSSL
{
class SslContext;
class Connection;
} // namespace Norvander::OpenSSL
namespace Norvander::Dns
{
class TlsaRecords;
}

namespace Norvander::Network
{

class Buffer;
class TcpWatcher;

class TcpSocket
{
public:
    enum State
    {
        Idle = 0,
        Connecting = 1,
        Connected = 2,
        Listening = 3
    };

    explicit TcpSocket(TcpHandler *handler) : TcpSocket(static_cast<Event::Loop *>(nullptr), handler) {}
    TcpSocket(Event::Loop *loop, TcpHandler *handler);
    /// Accepts one pending connection; throws std::runtime_error (strerror) when accept4 fails.
    TcpSocket(TcpSocket *listening, TcpHandler *handler);
    TcpSocket(Event::Loop *loop, TcpSocket *listening, TcpHandler *handler);
    /// Calls handler->onMoved(old, this).
    TcpSocket(TcpSocket &&other) noexcept;
    /// No onMoved; the target must be idle.
    TcpSocket &operator=(TcpSocket &&other) noexcept;
    TcpSocket(const TcpSocket &) = delete;
    TcpSocket &operator=(const TcpSocket &) = delete;
    /// Calls disconnect(): no callback.
    virtual ~TcpSocket();

    // Connecting, listening, accepting: false when refused; errno tells why
    // where a system call failed. The outcome of a connect is always reported
    // later through the loop, never from within the call.
    bool connect(const DNS::Ip &address, uint16_t port, double timeout);
    bool connect(const DNS::Ip &local, uint16_t localPort, const DNS::Ip &remote, uint16_t port, double timeout);
    bool connect(const DNS::Ip &local, const DNS::Ip &remote, uint16_t port, double timeout)
    {
        return connect(local, 0, remote, port, timeout);
    }
    bool listen(const DNS::Ip &address, uint16_t port, bool reusePort);
    bool listen(uint16_t port, bool reusePort);
    bool listen() { return listen(0, false); }
    bool accept(const TcpSocket &listening);

    /// Bytes taken (written now or queued); 0 without a watcher or on a closing socket.
    size_t write(const char *data, size_t size, bool buffered = true);
    size_t write(const iovec *vector, int count, bool buffered = true);
    size_t buffer(const char *data, size_t size);
    /// Asks for onWritable once the output is drained; false when closing or not connected.
    bool wait();
    /// Written bytes that still wait for the kernel (in the output buffer, or a TLS record begun).
    bool pending() const;
    /// Delivers bytes already in the input buffer to onData (after a move).
    void report();

    void detach();
    void attach(Event::Loop *loop);
    void resume();
    /// From detach() until the next attach() or resume().
    bool detached() const { return _detached; }
    /// Orderly close, reported later by onClosed; a listening socket closes at once, silently.
    bool close();
    /// Closes at once without any callback.
    void disconnect();

    bool nodelay() const;
    void setNodelay(bool on);
    /// Throws std::runtime_error (strerror) when the flags cannot be read.
    void blocking(bool on);
    bool connected() const;
    int error() const;

    /// Connected, the watcher allows TLS, and the default context exists.
    bool tlsStartable() const;
    bool startTlsChecks(const OpenSSL::SslContext &context) const;
    bool startTls(const OpenSSL::SslContext &context, double timeout, const char *name);
    bool startTls(const OpenSSL::SslContext &context, double timeout, const Dns::TlsaRecords &records, const char *host,
                  const char *baseDomain);
    bool startTls(double timeout, const char *name);
    /// The OpenSSL handle of a TLS socket, null otherwise.
    SSL *ssl() const;
    const OpenSSL::Connection *tls() const;
    /// Whether the socket runs TLS and its handshake has not completed yet.
    bool handshaking() const;
    /**
     * Why the last TLS connection of the socket ended, for onLost: OpenSSL's
     * errors of the call that failed, the connection's own (empty when the
     * peer went away without an error or let the deadline pass), and whether
     * it was the deadline. Both are cleared by the next startTls.
     */
    const std::vector<std::string> &tlsErrors() const { return _tlsErrors; }
    bool tlsExpired() const { return _tlsExpired; }

    int descriptor() const { return _fd; }
    int state() const { return _state; }
    TcpHandler *handler() const { return _handler; }
    void handler(TcpHandler *handler) { _handler = handler; }
    Event::Loop *loop() const { return _loop; }
    TcpWatcher *watcher() const { return _watcher.get(); }

    // For the watchers only.
    void reportSuccess(Buffer &output);
    void reportFailure();
    void reportTimeout();
    void reportConnect();
    void reportData(Buffer *input);
    void reportWritable();
    void reportLost();
    /// A TLS deadline passed: lost, and tlsExpired() says so.
    void reportExpired();
    void tlsFailed(std::vector<std::string> errors);
    void reportSecured();
    void reportClosed();

private:
    bool createSocket(unsigned version);
    bool reusable(bool address, bool port);
    bool bind(const DNS::Ip &address, uint16_t port);
    void closeDescriptor();
    bool startTls(const std::function<std::unique_ptr<TcpWatcher>()> &make, const OpenSSL::SslContext &context);

    int _fd = -1;
    int _state = Idle;
    TcpHandler *_handler;
    Event::Loop *_loop;
    std::unique_ptr<TcpWatcher> _watcher;
    bool _detached = false;
    std::vector<std::string> _tlsErrors;
    bool _tlsExpired = false;
};

} // namespace Norvander::Network
