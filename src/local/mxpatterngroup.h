#pragma once
#include "local/textgroup.h"

namespace Local
{

/**
 * One MX pattern group: mail-exchanger host names whose labels in front of their
 * registrable domain may hold shell wildcards. The delivery state compiles and
 * matches them; the group only keeps the patterns that have a registrable domain.
 */
class MxPatternGroup : public TextGroup
{
public:
    /// From a `mx_pattern_groups` row; throws when the pattern query fails.
    MxPatternGroup(Norvander::Sql::Connection &connection, const Norvander::Sql::Row &row);
    ~MxPatternGroup() override = default;

    /// As written, byte-wise ordered, each once.
    const std::set<std::string> &patterns() const { return texts(); }
};

} // namespace Local
