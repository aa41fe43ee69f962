#pragma once
#include <cstdint>

class LocalIps;

namespace Config
{

class Proxy;

/**
 * This instance's number in the cluster, always 1 to 2147483647: settings rows
 * with server 0 belong to every instance, and the SQL layer refuses integers
 * above the signed 32-bit range.
 *
 * From "server-id"; 0 (the default) derives one that stays the same over
 * restarts as long as the machine keeps its address and the console its ports:
 * the 32-bit FNV-1a hash over the lowest local address that is not loopback
 * (its version byte, then its 4 or 16 bytes; nothing when the machine has
 * none) followed by every port of "www-port" and then "www-secure-port" (two
 * bytes each, high byte first), cut to 31 bits, and 1 when that leaves 0. The
 * ports take part so that two instances on one machine differ.
 */
class Identifier
{
public:
    /// Refuses a server-id outside 0..2147483647.
    Identifier(const Proxy &proxy, const LocalIps &ips);
    virtual ~Identifier() = default;

    int32_t value() const { return _value; }
    operator int32_t() const { return _value; }

private:
    int32_t _value;
};

} // namespace Config
