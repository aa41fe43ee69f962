#pragma once
#include "browse/connection.h"
#include "browse/handler.h"

#include <memory>

namespace Norvander::OpenSSL
{
class SslContext;
}

namespace Norvander::Browse
{

class Base;

/// A connection of a pool, with its abort handle.
class HttpConnection : public Connection, public Operation
{
public:
    HttpConnection(Base *pool, Event::Loop *loop, const Dns::Hostname *host, const FixedHeaders *fixed,
                   const DNS::Ip &local, const DNS::Ip &remote, uint16_t port, double timeout, const Via *via,
                   Browse::Handler *handler)
        : Connection(loop, host, fixed, local, remote, port, timeout, via, handler), _pool(pool)
    {
    }
    ~HttpConnection() override;

    /// The handler gets onAborted, then the connection is destroyed.
    void abort() override;
    /// The pool is gone: nothing to tell when this connection ends.
    void orphan() { _pool = nullptr; }
    /// Keeps the pool's parts alive that this connection reads while it runs.
    void keep(std::shared_ptr<const void> tls, std::shared_ptr<const void> headers)
    {
        _keepTls = std::move(tls);
        _keepHeaders = std::move(headers);
    }

private:
    Base *_pool;
    std::shared_ptr<const void> _keepTls;
    std::shared_ptr<const void> _keepHeaders;
};

/// A TLS connection with the verdict on its peer's certificate.
class HttpsConnection : public HttpConnection
{
public:
    enum Verdict
    {
        none = 0,
        unexamined = 1,
        chain = 2,
        verified = 3,
    };

    HttpsConnection(Base *pool, Event::Loop *loop, const Dns::Hostname *host, const FixedHeaders *fixed,
                    const DNS::Ip &local, const DNS::Ip &remote, uint16_t port, double timeout, const Via *via,
                    Browse::Handler *handler, const OpenSSL::SslContext *context)
        : HttpConnection(pool, loop, host, fixed, local, remote, port, timeout, via, handler), _context(context)
    {
    }
    ~HttpsConnection() override = default;

    bool https() const override { return true; }
    bool secure(bool hostname) const override { return _verdict == verified || (_verdict == chain && !hostname); }
    int verdict() const { return _verdict; }

private:
    void ready() override;
    void onLost(Network::TcpSocket *socket) override;
    void onSecured(Network::TcpSocket *socket) override;

    const OpenSSL::SslContext *_context;
    int _verdict = none;
    bool _tls = false;
    bool _secured = false;
};

} // namespace Norvander::Browse
