#pragma once
#include "database/hash.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "foundation/json/value.h"
#include "local/source.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Config
{
class Identifier;
}
namespace Norvander::Sql
{
class Connection;
class Row;
} // namespace Norvander::Sql

namespace Local
{

class DeliveryState;

/// One enabled error rule: deliveries of its scope end with its forced result instead of being sent.
class Error
{
public:
    /// Throws the address parser's exception for a bad `localip`, and "source <pool_id> could
    /// not be parsed as pool ID" for a pool text that is not the exact form of an int.
    explicit Error(const Norvander::Sql::Row &row);
    virtual ~Error() = default;

    uint64_t id;
    /// Pool -1 when none (an empty `pool_id` too), 0 for the default pool; address wins.
    Source source;
    /// As stored; empty: every domain.
    std::string domain;
    /// Empty: every message of the scope.
    std::string tag;
    /// An integer: the SMTP reply code.
    Norvander::JSON::Value code;
    /// A string: the enhanced status code.
    Norvander::JSON::Value extended;
    /// A string: the reply text.
    Norvander::JSON::Value description;
    /// Whether the row belongs to server 0, which every server reads.
    bool cluster;
    uint64_t occurrences;
};

/**
 * The enabled error rules of this server and of server 0, each filed under exactly one
 * scope (or none, when its domain is no host name). Within one key the rules keep row
 * order. A set owns its rules and is never copied, so the indexes point into it.
 */
class Errors
{
public:
    /// How rules leave the group; the delivery state implements it.
    class Extractor
    {
    public:
        /// Once per rule, main loop only.
        virtual void process(const std::string &tag, const Error &rule) = 0;
        virtual ~Extractor() = default;
    };

    /// Throws when a rule cannot be built: no partial rule set is made.
    Errors(Norvander::Sql::Connection &connection, const Config::Identifier &identifier);
    Errors(const Errors &) = delete;
    Errors &operator=(const Errors &) = delete;
    virtual ~Errors();

    /// Server-wide rules.
    void extract(Extractor *extractor) const;
    void extract(int pool, Extractor *extractor) const;
    void extract(const Norvander::Dns::IpAddress &ip, Extractor *extractor) const;
    void extract(const Norvander::Dns::Hostname &domain, Extractor *extractor) const;
    void extract(int pool, const Norvander::Dns::Hostname &domain, Extractor *extractor) const;
    void extract(const Norvander::Dns::IpAddress &ip, const Norvander::Dns::Hostname &domain,
                 Extractor *extractor) const;

    /// Whether a rule of any domain-bearing scope names the domain (letter case ignored).
    bool contains(const Norvander::Dns::Hostname &domain) const;

    /// Makes the domains, and the MTA and pool objects for them, exist that rules wait for. Main loop only.
    void activate(DeliveryState *state) const;

    /// Every rule in row order, filed or not.
    const std::list<Error> &rules() const { return _rules; }
    /// Over the enabled rows.
    const Database::Hash &hash() const { return _hash; }

private:
    using PoolDomain = std::pair<int, Norvander::Dns::Hostname>;
    using IpDomain = std::pair<Norvander::Dns::IpAddress, Norvander::Dns::Hostname>;

    void add(const Error *rule);
    void add(int pool, const Error *rule);
    void add(const Norvander::Dns::IpAddress &ip, const Error *rule);
    void add(const Norvander::Dns::Hostname &domain, const Error *rule);
    void add(int pool, const Norvander::Dns::Hostname &domain, const Error *rule);
    void add(const Norvander::Dns::IpAddress &ip, const Norvander::Dns::Hostname &domain, const Error *rule);

    /// Files the newest rule under its scope.
    void file(const Error &rule);

    // Declared first, so that it outlives the indexes into it.
    std::list<Error> _rules;
    std::vector<const Error *> _server;
    std::multimap<int, const Error *> _pools;
    std::multimap<Norvander::Dns::IpAddress, const Error *> _ips;
    std::multimap<Norvander::Dns::Hostname, const Error *> _domains;
    std::multimap<PoolDomain, const Error *> _poolDomains;
    std::multimap<IpDomain, const Error *> _ipDomains;
    Database::Hash _hash;
};

} // namespace Local
