#include "local/externalmta.h"

#include "dns/hostname.h"
#include "dns/ipaddresses.h"
#include "dns/resolver.h"
#include "foundation/logging/log.h"
#include "global/log.h"

#include <stdexcept>

namespace Local
{

namespace
{

bool any(const ::DNS::Ip &address)
{
    for (size_t i = 0; i < address.size(); ++i)
        if (address.data()[i] != 0) return false;
    return true;
}

} // namespace

ExternalMta::ExternalMta(uint64_t id, Norvander::Dns::Resolver *resolver, const Norvander::Dns::IpRange &range,
                         Protocol protocol, const Norvander::Dns::IpAddress &bind, const std::string &connect,
                         uint16_t port)
    : _id(id), _range(range), _bind(bind), _port(port), _protocol(protocol)
{
    if (port == 0) throw std::runtime_error("Invalid port for External MTA");
    ::DNS::Ip network = range.address();
    network &= Norvander::Dns::IpAddress(range.mask());
    if (any(network)) throw std::runtime_error("No valid remote IP for External MTA");
    if (connect.empty()) return;
    try
    {
        _connect = Norvander::Dns::IpAddress(connect.c_str(), false);
        return;
    }
    catch (const std::runtime_error &)
    {
        // not an address: a host name, looked up below
    }
    Norvander::Dns::Hostname name(connect.c_str(), true);
    int version = static_cast<int>(range.address().version());
    if (!any(bind) && static_cast<int>(bind.version()) != version)
        throw std::runtime_error("ip address has version that is not supported");
    resolver->ips(name.ascii(), version, resolver->bits(), this);
}

bool ExternalMta::valid() const
{
    return _protocol == nat || !any(_connect);
}

void ExternalMta::onResolved(const char *, Norvander::Dns::IpAddresses &&ips)
{
    if (!ips.empty()) _connect = ips[0];
}

void ExternalMta::onError(const char *, Norvander::Dns::Error, const char *message)
{
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::critical)
        << "Error resolving hostname: " << (message == nullptr ? "" : message);
}

} // namespace Local
