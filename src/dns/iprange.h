#pragma once
#include "dns/ipmask.h"
#include "dns/resolver/ip.h"

#include <cstddef>

namespace Norvander::Dns
{

/// A network written as address/prefix (host bits kept as written), or one address.
class IpRange
{
public:
    /// A bad address throws as DNS::Ip does; a bad prefix never throws.
    IpRange(const char *text, size_t length);
    virtual ~IpRange() = default;

    const DNS::Ip &address() const { return _address; }
    const IpMask &mask() const { return _mask; }

    /// False for another version; else whether both addresses agree on the prefix.
    bool contains(const DNS::Ip &ip) const;

private:
    DNS::Ip _address;
    IpMask _mask;
};

} // namespace Norvander::Dns
