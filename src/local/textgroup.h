#pragma once
// The loading scheme that MX-pattern and IP-range groups share: a table of groups and
// a table of texts per group, each group keeping the distinct texts it accepts.
#include "database/hash.h"
#include "sql/connection.h"
#include "sql/row.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <cstdint>
#include <exception>
#include <set>
#include <string>
#include <vector>

namespace Local::TextGroup
{

/// Reads the rows of one group (`query` with the group's id) and hands each text to
/// `accept`, which gives the text to keep or throws to leave it out.
template <typename Accept>
void load(Norvander::Sql::Connection &connection, const char *query, uint64_t id, const char *column,
          Database::Hash &hash, std::set<std::string> &texts, Accept accept)
{
    Norvander::Sql::Statement statement(&connection, query);
    // Beyond the signed 32-bit range the statement is refused and the group left out.
    statement << static_cast<unsigned long>(id);
    for (const auto &row : Norvander::Sql::Rows(statement))
    {
        hash.add(row);
        if (auto kept = accept(row[column].str()); !kept.empty()) texts.insert(std::move(kept));
    }
}

/// Every group of the `query`: a group that cannot be built is left out, silently,
/// while its row still counts in the hash.
template <typename Group>
void groups(Norvander::Sql::Connection &connection, const char *query, std::vector<Group> &groups,
            Database::Hash &hash)
{
    for (const auto &row : Norvander::Sql::Rows(&connection, query))
    {
        hash.add(row);
        try
        {
            groups.emplace_back(connection, row);
            hash.add(groups.back().hash());
        }
        catch (...)
        {
        }
    }
}

} // namespace Local::TextGroup
