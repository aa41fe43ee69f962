#include "capacity/stored.h"

#include "sql/row.h"

namespace Capacity
{

Stored::Stored(const Norvander::Sql::Row &row)
    : Setting(row), id(static_cast<uint32_t>(static_cast<unsigned long>(row["id"]))),
      precedence(static_cast<uint32_t>(static_cast<unsigned long>(row["precedence"]))), name(row["name"].str())
{
}

} // namespace Capacity
