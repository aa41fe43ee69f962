#pragma once
#include "database/hash.h"
#include "local/iprangegroup.h"

#include <vector>

namespace Local
{

/// The IP range groups of `ip_range_groups` and `ip_ranges`.
class IpRangeGroups
{
public:
    /// A group whose ranges cannot be read is left out; a failing group query throws.
    explicit IpRangeGroups(Norvander::Sql::Connection &connection);
    virtual ~IpRangeGroups() = default;

    /// In row order.
    const std::vector<IpRangeGroup> &groups() const { return _groups; }
    /// Every group row, each loaded group's hash after its row.
    const Database::Hash &hash() const { return _hash; }

private:
    std::vector<IpRangeGroup> _groups;
    Database::Hash _hash;
};

} // namespace Local
