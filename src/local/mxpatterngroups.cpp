#include "local/mxpatterngroups.h"

#include "local/deliveryqueries.h"
#include "local/textgroup.h"

namespace Local
{

MxPatternGroups::MxPatternGroups(Norvander::Sql::Connection &connection)
{
    TextGroup::groups(connection, Database::q_select_mx_pattern_groups, _groups, _hash);
}

} // namespace Local
