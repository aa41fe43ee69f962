#pragma once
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
