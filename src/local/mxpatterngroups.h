#pragma once
#include "database/hash.h"
#include "local/mxpatterngroup.h"

#include <vector>

namespace Local
{

/// The MX pattern groups of `mx_pattern_groups` and `mx_patterns`.
class MxPatternGroups
{
public:
    /// A group whose patterns cannot be read is left out; a failing group query throws.
    explicit MxPatternGroups(Norvander::Sql::Connection &connection);
    virtual ~MxPatternGroups() = default;

    /// In row order.
    const std::vector<MxPatternGroup> &groups() const { return _groups; }
    /// Every group row, each loaded group's hash after its row.
    const Database::Hash &hash() const { return _hash; }

private:
    std::vector<MxPatternGroup> _groups;
    Database::Hash _hash;
};

} // namespace Local
