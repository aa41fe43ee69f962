#pragma once
#include "browse/ipaddresses.h"

#include <string>

namespace Config
{

class Proxy;

/// Downloads of documents' resources: the cache, its lifetime, the User-Agent, address filters and proxy.
class Download
{
public:
    explicit Download(const Proxy &proxy);
    virtual ~Download() = default;

    /// Key-value address of the cache; empty: no cache.
    const std::string &cache() const { return _cache; }
    /// Longest lifetime of a cached response, seconds.
    long ttl() const { return _ttl; }
    const std::string &userAgent() const { return _userAgent; }
    /// Refused ranges, and the exceptions to them. Document downloads also always refuse the internal ranges
    /// (loopback, private, link-local, multicast, ...) unless the white list admits them.
    const Norvander::Browse::IpAddresses &blacklist() const { return _blacklist; }
    const Norvander::Browse::IpAddresses &whitelist() const { return _whitelist; }
    /// Empty: direct. Behind a proxy the filters still see the address that a document's host resolves to here, and
    /// the proxy is asked for that very address; the proxy's own address is not filtered.
    const std::string &proxy() const { return _proxy; }

private:
    std::string _cache;
    long _ttl;
    std::string _userAgent;
    Norvander::Browse::IpAddresses _blacklist;
    Norvander::Browse::IpAddresses _whitelist;
    std::string _proxy;
};

} // namespace Config
