#pragma once
#include "network/tcpactivewatcher.h"

#include <memory>

typedef struct ssl_st SSL;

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

/// The process-wide client context (security level 0), made once on first use by any thread.
const OpenSSL::SslContext &sslContext();

/**
 * Drives a non-blocking TLS connection on a connected socket: handshake,
 * reads into the input buffer, writes from the output buffer, shutdown, and a
 * deadline on every wait for the peer's TLS data.
 */
class TcpSslWatcher : public TcpActiveWatcher, private Event::TimerHandler
{
public:
    enum Status
    {
        none = 0,
        handshaking = 1,
        reading = 2,
        writing = 3,
        shuttingDown = 4
    };

    /// Throws std::runtime_error when the TLS connection cannot be made.
    TcpSslWatcher(TcpSocket *socket, Event::Loop *loop, const OpenSSL::SslContext &context, double timeout,
                  const char *name);
    TcpSslWatcher(TcpSocket *socket, Event::Loop *loop, const OpenSSL::SslContext &context, double timeout,
                  const Dns::TlsaRecords &records, const char *host, const char *baseDomain);
    ~TcpSslWatcher() override;

    void detach() override;
    void attach(Event::Loop *loop) override;
    bool close() override;
    bool tlsStartable() const override { return false; }
    size_t write(const char *data, size_t size, bool buffered) override;
    size_t write(const iovec *vector, size_t count, bool buffered) override;
    size_t buffer(const char *data, size_t size) override;
    size_t buffer(const iovec *vector, size_t count, size_t skip) override;
    bool wait() override;
    bool flush() override;
    /// A record that OpenSSL began to write is not out either.
    bool pending() const override { return !_output.empty() || _status == writing; }

    const OpenSSL::Connection &connection() const { return *_tls; }
    SSL *ssl() const;
    int status() const { return _status; }

private:
    void onActive(int fd, int events) override;
    void onReadable(int fd) override;
    void onWritable(int fd) override;
    void onExpired() override;

    void start();
    void doHandshake();
    void doRead();
    void doWrite();
    void doShutdown();
    enum Drain
    {
        drained,
        waiting,
        fatal
    };
    Drain drain(long &sent);
    /// Drains the output without the ending step; bytes sent, or -1 after a fatal error.
    long send();
    bool reschedule(int result, Status status);
    /// True when the call failed for good (reschedule refused it); its errors then go to the socket.
    bool broken(int result, Status status);
    double now() const;
    void settle();

    std::unique_ptr<OpenSSL::Connection> _tls;
    char *_reserved = nullptr;
    size_t _reservedSize = 0;
    size_t _pending = 0;
    Status _status = handshaking;
    bool _wantWritable = false;
    double _deadline = 0;
    double _timeout;
    Event::TimerWatcher _timer;
};

} // namespace Norvander::Network
