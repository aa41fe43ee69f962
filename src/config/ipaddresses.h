#pragma once
#include "dns/ipaddress.h"

#include <string>
#include <vector>

/**
 * Numeric addresses from a configuration text: pieces split at "," and ";",
 * empty pieces skipped, duplicates kept, in text order. A piece that is not a
 * numeric address throws the address type's Norvander::Dns::GaiException; on
 * a failed assignment the pieces before it stay.
 */
class IpAddresses : public std::vector<Norvander::Dns::IpAddress>
{
public:
    IpAddresses() = default;
    explicit IpAddresses(const std::string &text) { operator=(text); }
    IpAddresses &operator=(const std::string &text);
    virtual ~IpAddresses() = default;
};

namespace Config
{
class Proxy;
/// The addresses of a key; an error names the key.
IpAddresses addresses(const Proxy &proxy, const char *name, const char *fallback);
} // namespace Config
