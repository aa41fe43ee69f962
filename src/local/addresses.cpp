/*
 * Loads the local-delivery rules in query order, and building each rule may also declare its queue
 * on the broker.
 */
#include "local/addresses.h"

#include "database/queries.h"
#include "sql/rows.h"

namespace Local
{

Addresses::Addresses(Norvander::Sql::Connection &connection, Database::Rabbit &rabbit)
{
    for (auto row : Norvander::Sql::Rows(&connection, Database::q_select_locals))
        _addresses.emplace_back(row, rabbit);
}

} // namespace Local
