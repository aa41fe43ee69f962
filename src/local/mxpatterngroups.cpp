#include "local/mxpatterngroups.h"

#include "local/deliveryqueries.h"

namespace Local
{

MxPatternGroups::MxPatternGroups(Norvander::Sql::Connection &connection)
    : TextGroups(connection, Database::q_select_mx_pattern_groups)
{
}

} // namespace Local
