/*
 * Reads the DNS settings and forces numbers into their limits instead of refusing them, so a value
 * out of range does not stop the start-up.
 */
#include "config/resolver.h"

#include "config/proxy.h"

#include <algorithm>
#include <cstdlib>

namespace Config
{

namespace
{

// clamp() would let a "nan" through
double bound(double value, double low, double high)
{
    // Comparing with NaN is false, which selects low. For "dns-interval", 0 gives 0.1 and 100
    // gives 60.
    return value >= low ? std::min(value, high) : low;
}

uint32_t seconds(const std::string &text)
{
    // Clamping comes before the cast, or -1 would wrap to the maximum.
    return static_cast<uint32_t>(std::clamp(strtoll(text.c_str(), nullptr, 10), 0LL, 4294967295LL));
}

} // namespace

Resolver::Resolver(const Proxy &proxy)
    : _nameservers(addresses(proxy, "dns-nameserver", "")),
      _interval(bound(proxy.number("dns-interval", "5"), 0.1, 60.0)),
      _timeout(bound(proxy.number("dns-timeout", "5"), 0.1, 300.0)),
      _attempts(std::clamp(proxy.integer("dns-attempts", "2"), 1L, 50L)),
      _capacity(std::clamp(proxy.integer("dns-capacity", "128"), 1L, 5000L)),
      _sockets(std::max(1L, proxy.integer("dns-sockets", "4"))), _rotate(proxy.boolean("dns-rotate", "")),
      _bufferSize(proxy.size("dns-buffersize", "1MB")), _minTtl(seconds(proxy.get("dns-min-ttl")))
{
}

} // namespace Config
