/*
 * Builds a stored capacity from one row; the base constructor runs first and fills sources, from
 * which id is taken.
 */
#include "capacity/stored.h"

#include "sql/row.h"

namespace Capacity
{

Stored::Stored(const Norvander::Sql::Row &row, const Columns &columns)
    : Setting(row, columns), id(sources.front()),
      precedence(static_cast<uint32_t>(static_cast<unsigned long>(row["precedence"]))), name(row["name"].str())
{
}

} // namespace Capacity
