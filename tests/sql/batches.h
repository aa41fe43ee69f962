#pragma once
// Filling a test or benchmark database with many generated rows.
#include "sql/connection.h"
#include "sql/rows.h"

#include <functional>
#include <string>

namespace SqlTest
{

/// Runs `head` followed by the value lists of `count` rows, 500 rows per statement.
inline void insert(Norvander::Sql::Connection &db, const std::string &head, int count,
                   const std::function<std::string(int)> &values)
{
    for (int first = 0; first < count; first += 500)
    {
        std::string text = head;
        for (int i = first; i < count && i < first + 500; ++i)
            text += (i == first ? "(" : ", (") + values(i) + ")";
        Norvander::Sql::Rows rows(&db, text);
    }
}

} // namespace SqlTest
