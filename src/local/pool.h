#pragma once
#include "database/hash.h"
#include "dns/ipaddress.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvander::Sql
{
class Connection;
}

namespace Local
{

/// One IP pool: a named set of local sending addresses.
class Pool
{
public:
    /**
     * Checks the name and reads the pool's addresses from `pool_ips`, skipping those that
     * are no numeric address. Throws "pool name cannot be empty", "invalid character in
     * pool name", or the database's error.
     */
    Pool(Norvander::Sql::Connection &connection, uint64_t id, std::string name);
    virtual ~Pool() = default;

    /// Throws "pool name cannot be empty" or "invalid character in pool name" unless `name` may name a pool.
    static void check(const std::string &name);

    uint64_t id() const { return _id; }
    /// Only ASCII letters, digits, '_' and '-', never empty.
    const std::string &name() const { return _name; }
    /// In row order.
    const std::vector<Norvander::Dns::IpAddress> &ips() const { return _ips; }
    /// Over every `pool_ips` row read, also the skipped ones.
    const Database::Hash &hash() const { return _hash; }

private:
    uint64_t _id;
    std::string _name;
    std::vector<Norvander::Dns::IpAddress> _ips;
    Database::Hash _hash;
};

} // namespace Local
