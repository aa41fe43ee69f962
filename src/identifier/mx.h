#pragma once
/*
 * The identity of a resolved destination (namespace `Identifier`, plain values, one thread): `MxServer` (host and
 * rank), `NormalizedMxs` (the MX answer with preferences turned into ranks, invalid exchanges skipped yet taking
 * their tier, sorted; case-blind), its in-memory `Hash` (FNV-1a over ranks and the standard string hash of the
 * lower-cased names; never stored), `MX` (list and hash, ordered by hash first), `ExpirableIp` and `Ips` (each
 * address once with the rank, preference and host of its best-ranked mail host, the later expiry; merge, fitting
 * merge, earliest expiry; the override addresses of a name for an hour), `ExpirableDomain` (the pair the
 * domain-group registry compares). The override addresses come as a plain address list, which the override
 * table's `Local::RemoteIps` is, so that the identity never reaches up to the settings groups.
 *
 * It links: dns.
 */
#include "identifier/hash.h"
#include "identifier/normalizedmxs.h"

namespace Identifier
{

/// The MX identity of a destination: its normalised list and the hash that orders and speeds up comparisons.
class MX
{
public:
    MX() = default;
    explicit MX(NormalizedMxs mxs) : _mxs(std::move(mxs)), _hash(_mxs) {}
    virtual ~MX() = default;
    MX(const MX &) = default;
    MX(MX &&) noexcept = default;
    MX &operator=(const MX &) = default;
    MX &operator=(MX &&) noexcept = default;

    const NormalizedMxs &mxs() const { return _mxs; }
    const Hash &hash() const { return _hash; }

    bool operator==(const MX &other) const;
    /// By hash first, then by list.
    bool operator<(const MX &other) const;

private:
    NormalizedMxs _mxs;
    Hash _hash;
};

} // namespace Identifier
