#pragma once
#include "dns/resolver/ip.h"

#include <cstddef>

namespace DNS
{

/// The in-addr.arpa or ip6.arpa name of an address, or such a name read back.
class Reverse
{
public:
    explicit Reverse(const Ip &ip);
    /// Throws "address is too long to contain an IPv4 address" or "address is not in reverse notation".
    explicit Reverse(const char *name);
    virtual ~Reverse() = default;

    operator const char *() const { return _buffer; }
    size_t size() const;
    /// 4 for in-addr.arpa, 6 for ip6.arpa, 0 otherwise.
    unsigned version() const;
    Ip ip() const;

private:
    char _buffer[128];
};

} // namespace DNS
