#include "local/iprangegroups.h"

#include "local/deliveryqueries.h"

namespace Local
{

IpRangeGroups::IpRangeGroups(Norvander::Sql::Connection &connection)
    : TextGroups(connection, Database::q_select_ip_range_groups)
{
}

} // namespace Local
