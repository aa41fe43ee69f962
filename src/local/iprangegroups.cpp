#include "local/iprangegroups.h"

#include "local/deliveryqueries.h"
#include "local/textgroup.h"

namespace Local
{

IpRangeGroups::IpRangeGroups(Norvander::Sql::Connection &connection)
{
    TextGroup::groups(connection, Database::q_select_ip_range_groups, _groups, _hash);
}

} // namespace Local
