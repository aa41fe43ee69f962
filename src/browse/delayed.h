#pragma once
#include "browse/handler.h"
#include "dns/resolver/ip.h"

#include <cstdint>

namespace Norvander::Dns
{
class Hostname;
}
namespace Norvander::Event
{
class Loop;
}
namespace Norvander::OpenSSL
{
class SslContext;
}

namespace Norvander::Browse
{

class Base;
class FixedHeaders;
class HttpConnection;
class Via;

/// A connection request that waits until the pool allows another connection.
class Delayed : public Operation
{
public:
    class Parent
    {
    public:
        virtual void onAborted(Delayed *delayed) = 0;

    protected:
        ~Parent() = default;
    };

    Delayed(const Dns::Hostname *host, const DNS::Ip &address, uint16_t port, bool secure, Handler *handler,
            Parent *parent)
        : _host(host), _address(address), _port(port), _secure(secure), _handler(handler), _parent(parent)
    {
    }
    ~Delayed() override = default;

    void abort() override;
    /// The new connection, or null after the handler was told onFailed.
    HttpConnection *upgrade(Base *pool, Event::Loop *loop, const FixedHeaders *fixed, const DNS::Ip &local,
                            const OpenSSL::SslContext *context, double timeout, const Via *via);
    HttpConnection *connection() const { return _connection; }
    Handler *handler() const { return _handler; }

private:
    const Dns::Hostname *_host;
    DNS::Ip _address;
    uint16_t _port;
    bool _secure;
    Handler *_handler;
    Parent *_parent;
    HttpConnection *_connection = nullptr;
};

} // namespace Norvander::Browse
