#include "local/iprangegroups.h"

#include "local/deliveryqueries.h"

namespace Local
{

// Out of line: a binary that also links a placeholder record of this name fails to link.
IpRangeGroups::~IpRangeGroups() = default;

IpRangeGroups::IpRangeGroups(Norvander::Sql::Connection &connection)
    : TextGroups(connection, Database::q_select_ip_range_groups)
{
}

} // namespace Local
