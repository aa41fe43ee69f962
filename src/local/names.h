#pragma once
#include "database/hash.h"
#include "dns/ipaddress.h"
#include "mime/domainpart.h"

#include <map>

namespace Norvander::Sql
{
class Connection;
}

namespace Local
{

/// The host name each local IP address presents itself with (`mtanames`).
class Names
{
public:
    /// The first row of an address wins; rows that do not parse are left out silently.
    explicit Names(Norvander::Sql::Connection *connection);
    Names(const Names &) = delete;
    Names &operator=(const Names &) = delete;
    virtual ~Names() = default;

    const std::map<Norvander::Dns::IpAddress, Norvander::Mime::DomainPart> &names() const { return _names; }
    /// Over every row read, those left out included.
    const Database::Hash &hash() const { return _hash; }

private:
    std::map<Norvander::Dns::IpAddress, Norvander::Mime::DomainPart> _names;
    Database::Hash _hash;
};

} // namespace Local
