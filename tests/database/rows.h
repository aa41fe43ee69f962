#pragma once
// The rows of a query as texts, for the tests that check what reached a settings table.
#include "sql/connection.h"
#include "sql/rows.h"

#include <string>
#include <vector>

namespace DatabaseTest
{

/// Every row of a result, its fields joined by "|".
inline std::vector<std::string> rows(const Norvander::Sql::Rows &rows)
{
    std::vector<std::string> result;
    for (auto row : rows)
    {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i)
            line += (i ? "|" : "") + row[i].str();
        result.push_back(line);
    }
    return result;
}

/// Every row of the query, its fields joined by "|".
inline std::vector<std::string> rows(Norvander::Sql::Connection *connection, const std::string &query)
{
    return rows(Norvander::Sql::Rows(connection, query));
}

} // namespace DatabaseTest
