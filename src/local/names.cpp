#include "local/names.h"

#include "database/queries.h"
#include "sql/rows.h"

#include <stdexcept>

namespace Local
{

Names::Names(Norvander::Sql::Connection *connection)
{
    for (auto row : Norvander::Sql::Rows(connection, Database::q_select_mta_names))
    {
        _hash.add(row);
        try
        {
            Norvander::Dns::IpAddress address(row["ip"].str().c_str(), false);
            auto name = row["name"];
            _names.emplace(address, Norvander::Mime::DomainPart(name.data() == nullptr ? "" : name.data(), name.size()));
        }
        catch (const std::exception &)
        {
            // a bad row names nothing; the address keeps the system's own name
        }
    }
}

} // namespace Local
