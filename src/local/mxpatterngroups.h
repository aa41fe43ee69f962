#pragma once
#include "local/mxpatterngroup.h"

namespace Local
{

/// The MX pattern groups of `mx_pattern_groups` and `mx_patterns`.
class MxPatternGroups : public TextGroups<MxPatternGroup>
{
public:
    explicit MxPatternGroups(Norvander::Sql::Connection &connection);
    ~MxPatternGroups() override;
};

} // namespace Local
