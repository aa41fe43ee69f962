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
            std::string text = row["name"].str();
            Norvander::Mime::DomainPart name(text.data(), text.size());
            // the parser stops where a domain ends: "mail.example junk" must not present itself as "mail.example"
            if (name.size != text.size()) continue;
            _names.emplace(address, std::move(name));
        }
        catch (const std::exception &)
        {
            // a bad row names nothing; the address keeps the system's own name
        }
    }
}

} // namespace Local
