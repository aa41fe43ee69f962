#pragma once
#include "database/hash.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"

#include <map>

namespace Norvander::Sql
{
class Connection;
}

namespace Local
{

/**
 * Fixed addresses for host names (`dns`), used instead of the mail exchangers
 * of a listed domain. A name may have several addresses, kept in row order.
 */
class DNS
{
public:
    /// Rows whose name or numeric address does not parse are left out silently.
    explicit DNS(Norvander::Sql::Connection *connection);
    DNS(const DNS &) = delete;
    DNS &operator=(const DNS &) = delete;
    virtual ~DNS() = default;

    const std::multimap<Norvander::Dns::Hostname, Norvander::Dns::IpAddress> &entries() const { return _entries; }
    /// Over every row read, those left out included.
    const Database::Hash &hash() const { return _hash; }

private:
    std::multimap<Norvander::Dns::Hostname, Norvander::Dns::IpAddress> _entries;
    Database::Hash _hash;
};

} // namespace Local
