#pragma once
#include "dns/handler.h"
#include "dns/ipaddress.h"
#include "dns/iprange.h"

#include <cstdint>
#include <string>

namespace Norvander::Dns
{
class Resolver;
}

namespace Local
{

/**
 * A sending identity whose connections leave from another host: a NAT
 * address, or a SOCKS, HTTP CONNECT or PROXY-header proxy. Built on the loader
 * thread, where the lookup of a proxy's host name reports to it while the
 * group loads; never changed once the group is published.
 */
class ExternalMta : public Norvander::Dns::Handler
{
public:
    enum Protocol : uint8_t
    {
        nat = 0,
        socks = 1,
        http = 2,
        haproxy = 3,
    };

    /**
     * Throws "Invalid port for External MTA", "No valid remote IP for External
     * MTA", the host name's IdnException, or "ip address has version that is
     * not supported". A connect text that is no address starts its lookup on
     * the resolver, which must run until it reports.
     */
    ExternalMta(uint64_t id, Norvander::Dns::Resolver *resolver, const Norvander::Dns::IpRange &range,
                Protocol protocol, const Norvander::Dns::IpAddress &bind, const std::string &connect, uint16_t port);
    ~ExternalMta() override = default;

    uint64_t id() const { return _id; }
    const Norvander::Dns::IpRange &range() const { return _range; }
    /// 0.0.0.0 for no binding.
    const Norvander::Dns::IpAddress &bind() const { return _bind; }
    /// 0.0.0.0 when there is nothing to connect to (a NAT address, or a lookup that failed).
    const Norvander::Dns::IpAddress &connect() const { return _connect; }
    uint16_t port() const { return _port; }
    Protocol protocol() const { return _protocol; }

    /// NAT needs nothing more; a proxy needs an address to connect to.
    bool valid() const;
    /// Whether the address lies in the range.
    bool contains(const Norvander::Dns::IpAddress &address) const { return _range.contains(address); }

    void onResolved(const char *name, Norvander::Dns::IpAddresses &&ips) override;
    void onError(const char *name, Norvander::Dns::Error error, const char *message) override;
    using Norvander::Dns::Handler::onError;
    using Norvander::Dns::Handler::onResolved;

private:
    uint64_t _id;
    Norvander::Dns::IpRange _range;
    Norvander::Dns::IpAddress _bind;
    Norvander::Dns::IpAddress _connect;
    uint16_t _port;
    Protocol _protocol;
};

} // namespace Local
