#pragma once
#include "database/hash.h"
#include "local/externalmta.h"

#include <memory>
#include <vector>

namespace Norvander::Sql
{
class Connection;
}
namespace Config
{
class Identifier;
}

namespace Local
{

/**
 * The usable external MTAs of this server (`external_mtas`), in row order.
 * The constructor resolves the proxies' host names on a private loop of its
 * own and returns when every lookup has ended, so the entries hold numeric
 * addresses only; it blocks the loader for as long as the slowest lookup.
 */
class ExternalMtas
{
public:
    /// Rows that cannot be used are logged and left out; a database error throws.
    ExternalMtas(Norvander::Sql::Connection *connection, const Config::Identifier &identifier);
    ExternalMtas(const ExternalMtas &) = delete;
    ExternalMtas &operator=(const ExternalMtas &) = delete;
    virtual ~ExternalMtas() = default;

    const std::vector<std::shared_ptr<ExternalMta>> &mtas() const { return _mtas; }
    std::vector<std::shared_ptr<ExternalMta>>::const_iterator begin() const { return _mtas.begin(); }
    std::vector<std::shared_ptr<ExternalMta>>::const_iterator end() const { return _mtas.end(); }
    /// Over the enabled rows.
    const Database::Hash &hash() const { return _hash; }

    bool contains(const Norvander::Dns::IpAddress &address) const { return get(address) != nullptr; }
    /// The first entry whose range holds the address; empty when none does.
    std::shared_ptr<ExternalMta> get(const Norvander::Dns::IpAddress &address) const;

private:
    std::vector<std::shared_ptr<ExternalMta>> _mtas;
    Database::Hash _hash;
};

} // namespace Local
