#include "local/dns.h"

#include "database/queries.h"
#include "sql/rows.h"

#include <stdexcept>

namespace Local
{

DNS::DNS(Norvander::Sql::Connection *connection)
{
    for (auto row : Norvander::Sql::Rows(connection, Database::q_select_dns))
    {
        _hash.add(row);
        try
        {
            Norvander::Dns::Hostname name(row["hostname"].str().c_str(), false);
            Norvander::Dns::IpAddress address(row["ip"].str().c_str(), false);
            // a multimap inserts after the equal names already there
            _entries.emplace(std::move(name), address);
        }
        catch (const std::exception &)
        {
            // a bad row overrides nothing
        }
    }
}

} // namespace Local
