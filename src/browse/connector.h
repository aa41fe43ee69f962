#pragma once
#include "browse/base.h"
#include "browse/ipaddresses.h"

namespace Norvander::Browse
{

class Proxy;
class Url;

/// The pool with the address filter and the choice between plain and TLS connections.
class Connector : public Base
{
public:
    Connector(Event::Loop *loop, const DNS::Ip &local) : Base(loop, local) {}
    ~Connector() override = default;

    /// The abort handle of a new connection, a deferred request or a failure report.
    Operation *connect(const Dns::Hostname *host, const DNS::Ip &address, uint16_t port, bool secure, Handler *handler);
    /// For the URL's host name (the URL must outlive the request), effective port and scheme.
    Operation *connect(const Url &url, const DNS::Ip &address, Handler *handler);

    /// Installs a fixed proxy endpoint; false (and the old one kept) when it cannot be made.
    virtual bool proxy(const Proxy *proxy);
    virtual bool proxy(const Proxy &proxy) { return this->proxy(&proxy); }

    IpAddresses blacklist;
    IpAddresses whitelist;
};

} // namespace Norvander::Browse
