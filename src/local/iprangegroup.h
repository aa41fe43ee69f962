#pragma once
#include "database/hash.h"

#include <cstdint>
#include <set>
#include <string>

namespace Norvander::Sql
{
class Connection;
class Row;
} // namespace Norvander::Sql

namespace Local
{

/**
 * One IP range group: address ranges kept as canonical texts, the address as
 * inet_ntop prints it (host bits kept as written), then "/" and the prefix when it
 * is shorter than the address. The delivery state parses and matches them.
 */
class IpRangeGroup
{
public:
    /// From an `ip_range_groups` row; throws when the range query fails. A range that is no
    /// address is logged as a warning and left out.
    IpRangeGroup(Norvander::Sql::Connection &connection, const Norvander::Sql::Row &row);
    virtual ~IpRangeGroup() = default;

    uint64_t id() const { return _id; }
    const std::string &name() const { return _name; }
    /// Canonical texts, byte-wise ordered, each once.
    const std::set<std::string> &ranges() const { return _ranges; }
    /// Over every range row, also the ones left out.
    const Database::Hash &hash() const { return _hash; }

private:
    uint64_t _id;
    std::string _name;
    std::set<std::string> _ranges;
    Database::Hash _hash;
};

} // namespace Local
