#include "local/pools.h"

#include "local/deliveryqueries.h"
#include "sql/connection.h"
#include "sql/rows.h"

#include <cstring>

namespace Local
{

// Out of line: a binary that also links a placeholder record of this name fails to link.
Pools::~Pools() = default;

Pools::Pools(Norvander::Sql::Connection &connection)
{
    for (const auto &row : Norvander::Sql::Rows(&connection, Database::q_select_pools))
    {
        _hash.add(row);
        try
        {
            // The id column is a signed int; widening keeps the bits of a negative one.
            int id = row["id"];
            _pools.emplace_back(connection, static_cast<uint64_t>(static_cast<int64_t>(id)), row["name"].str());
            _hash.add(_pools.back().hash());
        }
        catch (const std::exception &)
        {
            // a row that names no valid pool is left out, but still counts in the hash
        }
    }
}

const Pool *Pools::pool(int id) const
{
    if (id <= 0) return nullptr;
    for (const auto &pool : _pools)
        if (pool.id() == static_cast<uint64_t>(id)) return &pool;
    return nullptr;
}

const Pool *Pools::pool(const std::string &name) const
{
    for (const auto &pool : _pools)
        if (pool.name() == name) return &pool;
    return nullptr;
}

const std::string &Pools::name(int id) const
{
    static const std::string none;
    const Pool *found = pool(id);
    return found == nullptr ? none : found->name();
}

int Pools::id(const char *name) const
{
    if (name == nullptr) return -1;
    for (const auto &pool : _pools)
        if (pool.name() == name) return static_cast<int>(pool.id());
    return -1;
}

} // namespace Local
