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
 * One MX pattern group: mail-exchanger host names whose labels in front of their
 * registrable domain may hold shell wildcards. The delivery state compiles and
 * matches them; the group only keeps the patterns that have a registrable domain.
 */
class MxPatternGroup
{
public:
    /// From a `mx_pattern_groups` row; throws when the pattern query fails.
    MxPatternGroup(Norvander::Sql::Connection &connection, const Norvander::Sql::Row &row);
    virtual ~MxPatternGroup() = default;

    uint64_t id() const { return _id; }
    const std::string &name() const { return _name; }
    /// As written, byte-wise ordered, each once.
    const std::set<std::string> &patterns() const { return _patterns; }
    /// Over every pattern row, also the ones left out.
    const Database::Hash &hash() const { return _hash; }

private:
    uint64_t _id;
    std::string _name;
    std::set<std::string> _patterns;
    Database::Hash _hash;
};

} // namespace Local
