#include "local/mxpatterngroup.h"

#include "dns/organization.h"
#include "local/deliveryqueries.h"

#include <exception>

namespace Local
{

namespace
{

std::optional<std::string> accept(const TextGroup &, const std::string &pattern)
{
    try
    {
        // a bare public suffix, or a name under no rule, would match far too much
        Norvander::Dns::Organization organization(pattern.c_str());
        return pattern;
    }
    catch (const std::exception &)
    {
        return std::nullopt;
    }
}

} // namespace

MxPatternGroup::MxPatternGroup(Norvander::Sql::Connection &connection, const Norvander::Sql::Row &row)
    : TextGroup(connection, row, Database::q_select_mx_group_patterns, "pattern", accept)
{
}

} // namespace Local
