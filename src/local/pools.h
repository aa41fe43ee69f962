#pragma once
/*
 * The settings groups of namespace `Local` that shape delivery, each built once on the loader thread from an
 * `Sql::Connection` and then only read by any thread, with the `Database::Hash` of the rows it read (every query
 * "order by id", so that the first match and the hashes hold on every engine): `Pools`/`Pool` (pools and their
 * local IPs; `Pool::check`, the rule for pool names, also used by the console's forms), `Source` and `Target` (the
 * sending side and destination that settings name), `Pauses`/`Pause`/`Paused` (the live pauses of this server and
 * of the cluster, read with a 64-bit `now`; `everything`, `traverseToTags` to a `Pauses::Extractor`),
 * `Errors`/`Error` (enabled error rules filed under one of six scopes; `extract` to an `Errors::Extractor`,
 * `contains`), `MxPatternGroups`/`MxPatternGroup` (patterns with a registrable domain) and
 * `IpRangeGroups`/`IpRangeGroup` (canonical range texts); `Pause::activate` and `Errors::activate` run on the main
 * loop against `DeliveryState`, the calls they make of the delivery state's root.
 *
 * It links: database, dns, sql, config, foundation_json, foundation_logging, global.
 */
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
