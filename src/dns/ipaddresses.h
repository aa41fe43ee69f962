#pragma once
#include "dns/ipaddress.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace DNS
{
class Response;
}

namespace Norvander::Dns
{

class ARecords;
class AaaaRecords;
class Context;

/**
 * The addresses of one host with their times to live, in the order they were
 * added: the blocking lookup's result and that of the asynchronous address
 * jobs. A plain value.
 */
class IpAddresses
{
public:
    IpAddresses() = default;
    /**
     * Blocking: a literal is taken as it is (TTL 0, whatever the version); else
     * A for version 4, AAAA for 6, A then AAAA for any other value. Throws the
     * Exception of the failing query; with both versions a name with only one
     * kind of address is no failure.
     */
    IpAddresses(Context &context, const char *name, int version);
    virtual ~IpAddresses() = default;

    /// The smallest TTL, 0 for an empty list.
    unsigned ttl() const;
    unsigned ttl(size_t index) const { return _ttls[index]; }

    void append(const DNS::Ip &address, unsigned ttl);
    void append(const ARecords &records);
    void append(const AaaaRecords &records);
    /// The A and AAAA answers; stops at the first answer that cannot be read, never throws.
    void append(const DNS::Response &response);

    size_t size() const { return _addresses.size(); }
    bool empty() const { return _addresses.empty(); }
    const IpAddress &operator[](size_t index) const { return _addresses[index]; }
    std::vector<IpAddress>::const_iterator begin() const { return _addresses.begin(); }
    std::vector<IpAddress>::const_iterator end() const { return _addresses.end(); }

private:
    std::vector<IpAddress> _addresses;
    std::vector<uint32_t> _ttls;
};

} // namespace Norvander::Dns
