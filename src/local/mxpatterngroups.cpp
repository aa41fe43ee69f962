#include "local/mxpatterngroups.h"

#include "local/deliveryqueries.h"

namespace Local
{

// Out of line: a binary that also links a placeholder record of this name fails to link.
MxPatternGroups::~MxPatternGroups() = default;

MxPatternGroups::MxPatternGroups(Norvander::Sql::Connection &connection)
    : TextGroups(connection, Database::q_select_mx_pattern_groups)
{
}

} // namespace Local
