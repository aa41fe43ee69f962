#pragma once
#include "database/hash.h"
#include "local/suppression.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Norvander::Sql
{
class Connection;
}

namespace Local
{

/**
 * The enabled rows of `suppressions`, in row order, with an index by domain:
 * every new message is checked against them, so `find` answers in one hash
 * lookup what walking the rows in order and stopping at the first match gives.
 */
class Suppressions
{
public:
    /// Rows that cannot be read are left out silently; a database error throws.
    explicit Suppressions(Norvander::Sql::Connection *connection);
    Suppressions(const Suppressions &) = delete;
    Suppressions &operator=(const Suppressions &) = delete;
    virtual ~Suppressions() = default;

    const std::vector<Suppression> &suppressions() const { return _suppressions; }
    const Database::Hash &hash() const { return _hash; }

    /// The first suppression in row order that matches the recipient, or null.
    const Suppression *find(const Norvander::Dns::Hostname &domain, const char *local, size_t size) const;

private:
    // ASCII case folding, as the comparison of the domains does
    struct Fold
    {
        size_t operator()(std::string_view text) const;
        bool operator()(std::string_view one, std::string_view other) const;
    };

    std::vector<Suppression> _suppressions;
    Database::Hash _hash;
    // ASCII domain (viewing the domains of _suppressions) to positions in ascending order
    std::unordered_map<std::string_view, std::vector<uint32_t>, Fold, Fold> _index;
};

} // namespace Local
