#include "database/hash.h"

#include "sql/cell.h"
#include "sql/row.h"

namespace Database
{

void Hash::add(const char *data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
    {
        // widened as a signed char: 0x80 to 0xFF set the upper 56 bits as well
        _value ^= static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(data[i])));
        _value *= prime;
    }
}

void Hash::add(const Norvander::Sql::Cell &cell)
{
    add(cell.data(), cell.size());
}

void Hash::add(const Norvander::Sql::Row &row)
{
    ++_count;
    for (size_t column = 0; column < row.size(); ++column)
        add(row[column]);
}

void Hash::add(const Hash &other)
{
    _count += other._count;
    _value = (_value ^ other._value) * prime;
}

} // namespace Database
