#pragma once
#include "dns/ipaddress.h"

#include <string>

namespace Local
{

/// True for 0.0.0.0 and ::.
bool any(const Norvander::Dns::IpAddress &ip);

/**
 * A sending side of a setting: a pool id, a local IP address, or nothing. Settings
 * may fill both fields; the address then wins everywhere.
 */
class Source
{
public:
    Source() = default;
    /**
     * One column holding a pool id or an address: the exact "%d" form of an int is a
     * pool id (so "-1" and "" are empty), anything else must be a numeric address and
     * throws `Norvander::Dns::GaiException` otherwise.
     */
    explicit Source(const std::string &text);
    /**
     * Separate pool and address texts: an address other than the any address wins;
     * otherwise a non-empty pool text must be the exact "%d" form of an int, else
     * std::runtime_error "source <pool> could not be parsed as pool ID". A bad address
     * throws the parser's exception.
     */
    Source(const std::string &pool, const std::string &address);
    virtual ~Source() = default;

    bool hasAddress() const { return !any(ip); }
    bool hasPool() const { return pool != -1; }
    bool empty() const { return !hasAddress() && !hasPool(); }

    /// -1: no pool; 0 is the default pool.
    int pool = -1;
    /// The any address: no address.
    Norvander::Dns::IpAddress ip;
};

} // namespace Local
