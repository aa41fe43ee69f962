#pragma once
/*
 * Settings groups built on the loader thread and immutable afterwards (namespaces `Local`, `Notifications`):
 * `Suppressions` (enabled rows in row order, `find` through an open-addressing index by lower-cased ASCII domain
 * and by address that returns the row of the ordered walk of `Suppression::match`), `Tokens` (REST bearer token to
 * user, the later row wins), `Names` (local IP to `Mime::DomainPart`, the first row wins), `DNS` (host name to
 * addresses, row order kept), `Addresses` (local-delivery rules `Address`: exact, fnmatch, substr, Boost.Regex; a
 * rule with a queue declares and binds it on the load's `Database::Rabbit`, unconfirmed), `ExternalMtas` (NAT and
 * proxy identities per server; `ExternalMta` resolves its proxy's host name on a private `ThreadLoop` and
 * `Dns::Resolver` run to completion inside the constructor), `Notifications::Settings` (`Key`: the first valid
 * stored VAPID pair or a fresh one, `Subscriptions`); every query reads "order by id".
 *
 * It links: database, sql, config, amqp, dns, mime, webpush, openssl, foundation_event, foundation_json,
 * foundation_logging, global, Boost.Regex.
 */
#include "database/hash.h"
#include "local/suppression.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Norvander::Sql
{
class Connection;
}

namespace Local
{

/**
 * The enabled rows of `suppressions`, in row order, with an index by domain:
 * every new message is checked against them, so `find` answers with two probes
 * of a hash table what walking the rows in order and stopping at the first
 * match gives.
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
    // One entry of the index: the hash of a whole domain or of an address, and the
    // earliest position in _suppressions with that key; an empty slot has no position.
    struct Slot
    {
        uint64_t hash = 0;
        uint32_t position = none;
    };
    static constexpr uint32_t none = UINT32_MAX;

    /// The position of the earliest row with this key (a whole domain when local is null), or none.
    uint32_t lookup(uint64_t hash, std::string_view domain, const char *local, size_t size) const;

    std::vector<Suppression> _suppressions;
    Database::Hash _hash;
    // Open addressing, at most half full: a recipient's answer is the earlier of its
    // whole domain's row and its address's row, found in two probes that mostly touch
    // one slot each.
    std::vector<Slot> _slots;
    uint64_t _mask = 0;
};

} // namespace Local
