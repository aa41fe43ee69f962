#pragma once
#include "database/hash.h"
#include "local/pool.h"

#include <string>
#include <vector>

namespace Local
{

/**
 * The IP pools of the `pools` and `pool_ips` tables. Ids and names are not checked for
 * uniqueness: every lookup gives the first match in row order. Id 0 is the delivery
 * state's own pool "default", which has no row and is never found here.
 */
class Pools
{
public:
    /// Rows whose pool cannot be built are skipped; a failing pools query throws.
    explicit Pools(Norvander::Sql::Connection &connection);
    virtual ~Pools();

    /// Null for 0, negative and unknown ids.
    const Pool *pool(int id) const;
    /// Byte-wise, case-sensitive; null when none.
    const Pool *pool(const std::string &name) const;
    /// The name of `pool(id)`; an empty text when none.
    const std::string &name(int id) const;
    /// The id of the first pool of that name; -1 for null or an unknown name.
    int id(const char *name) const;

    const std::vector<Pool> &pools() const { return _pools; }
    /// Every pools row read, skipped ones too, each loaded pool's hash after its row.
    const Database::Hash &hash() const { return _hash; }

private:
    std::vector<Pool> _pools;
    Database::Hash _hash;
};

} // namespace Local
