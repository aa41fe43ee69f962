#include "local/mxpatterngroup.h"

#include "dns/organization.h"
#include "local/deliveryqueries.h"
#include "local/textgroup.h"

namespace Local
{

MxPatternGroup::MxPatternGroup(Norvander::Sql::Connection &connection, const Norvander::Sql::Row &row)
    : _id(static_cast<unsigned long>(row["id"])), _name(row["name"].str())
{
    TextGroup::load(connection, Database::q_select_mx_group_patterns, _id, "pattern", _hash, _patterns,
                    [](std::string pattern) {
                        try
                        {
                            // a bare public suffix, or a name under no rule, would match far too much
                            Norvander::Dns::Organization organization(pattern.c_str());
                            return pattern;
                        }
                        catch (const std::exception &)
                        {
                            return std::string();
                        }
                    });
}

} // namespace Local
