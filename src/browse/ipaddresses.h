#pragma once
#include "dns/iprange.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Norvander::Browse
{

/// Port of an address list entry: digits only, 1 to 65535; throws "invalid port number".
uint16_t parse_port(const char *text, size_t length);

/// A list of IP ranges with optional ports (0: any), as the client's address filter reads it.
class IpAddresses
{
public:
    IpAddresses() = default;
    /// Entries separated by ";" or ","; throws on an empty entry, a bad address, prefix or port.
    IpAddresses(const char *text, size_t length);
    virtual ~IpAddresses() = default;

    /// Whether an entry covers the address at that port.
    bool contains(const DNS::Ip &address, uint16_t port) const;
    /// Adds the other list's entries after these.
    void append(const IpAddresses &other)
    {
        _entries.insert(_entries.end(), other._entries.begin(), other._entries.end());
    }
    bool empty() const { return _entries.empty(); }
    size_t size() const { return _entries.size(); }
    const std::vector<std::pair<Dns::IpRange, uint16_t>> &entries() const { return _entries; }

private:
    std::vector<std::pair<Dns::IpRange, uint16_t>> _entries;
};

} // namespace Norvander::Browse
