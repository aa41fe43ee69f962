#include "local/tokens.h"

#include "database/queries.h"
#include "sql/rows.h"

namespace Local
{

Tokens::Tokens(Norvander::Sql::Connection *connection)
{
    for (auto row : Norvander::Sql::Rows(connection, Database::q_select_rest_tokens))
        if (static_cast<bool>(row["enabled"])) _tokens[row["token"].str()] = row["name"].str();
}

} // namespace Local
