/*
 * Loads the enabled error rules that apply to this server and files each under exactly one scope
 * at most: the whole server, a pool, a local IP, a domain, or a pool or IP combined with a domain.
 * The rules live in one container, and the scope indexes only point into it. Extraction hands the
 * rules of one scope to a caller's extractor, and activation announces the domains and pairs that
 * rules name to the delivery state.
 */
#include "local/errors.h"

#include "config/identifier.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "local/deliveryqueries.h"
#include "local/deliverystate.h"
#include "sql/connection.h"
#include "sql/row.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <strings.h>

#include <optional>

namespace Local
{

namespace
{

template <typename Map, typename Key> void each(const Map &map, const Key &key, Errors::Extractor *extractor)
{
    auto [begin, end] = map.equal_range(key);
    for (auto it = begin; it != end; ++it)
        extractor->process(it->second->tag, *it->second);
}

bool same(const Norvander::Dns::Hostname &a, const Norvander::Dns::Hostname &b)
{
    return strcasecmp(a.ascii() == nullptr ? "" : a.ascii(), b.ascii() == nullptr ? "" : b.ascii()) == 0;
}

} // namespace

// Server 0 in the row marks a rule for the whole cluster; otherwise the rule belongs to a single
// server.
Error::Error(const Norvander::Sql::Row &row)
    : id(static_cast<unsigned long>(row["id"])), source(row["pool_id"].str(), row["localip"].str()),
      domain(row["domain"].str()), tag(row["tag"].str()), code(static_cast<int32_t>(static_cast<int>(row["code"]))),
      extended(row["extended"].str()), description(row["description"].str()),
      cluster(static_cast<long>(row["server"]) == 0), occurrences(static_cast<unsigned long>(row["occurrences"]))
{
}

// Out of line: a binary that also links a placeholder record of this name fails to link.
Errors::~Errors() = default;

Errors::Errors(Norvander::Sql::Connection &connection, const Config::Identifier &identifier)
{
    Norvander::Sql::Statement statement(&connection, Database::q_select_errors);
    // Fills the only placeholder, so the rows are those of server 0 and of this identifier.
    statement << identifier.value();
    for (const auto &row : Norvander::Sql::Rows(statement))
    {
        // Disabled rows leave no trace, not even in the hash.
        if (!static_cast<bool>(row["enabled"])) continue;
        // Hashed before filing, so a rule whose domain does not parse still changes the hash and
        // stays in _rules, though no scope refers to it.
        _hash.add(row);
        _rules.emplace_back(row);
        // The indexes keep this address, so the container must not move its elements when later
        // rows are appended.
        file(_rules.back());
    }
}

void Errors::file(const Error &rule)
{
    // An empty pool_id is no pool for the scope as for the rule's own source: both
    // read the rule's source, so a stored null never lands under the default pool.
    std::optional<Norvander::Dns::Hostname> domain;
    if (!rule.domain.empty())
    {
        try
        {
            domain.emplace(rule.domain.c_str(), false);
        }
        catch (const std::exception &)
        {
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
                << "failed to parse forced error: hostname " << rule.domain << " could not be parsed, skipping.";
            // Filing the rule without its domain would widen it to its whole pool, IP or server,
            // so it gets no scope at all.
            return;
        }
    }
    const Source &source = rule.source;
    // The address is tested first: a source that reports both an address and a pool is filed by
    // address alone.
    if (source.hasAddress())
    {
        if (domain)
            add(source.ip, *domain, &rule);
        else
            add(source.ip, &rule);
    }
    else if (source.hasPool())
    {
        if (domain)
            add(source.pool, *domain, &rule);
        else
            add(source.pool, &rule);
    }
    else if (domain)
        add(*domain, &rule);
    else
        add(&rule);
}

void Errors::add(const Error *rule)
{
    _server.push_back(rule);
}

// A multimap inserts after the equal keys, which keeps row order within a key.
void Errors::add(int pool, const Error *rule)
{
    _pools.emplace(pool, rule);
}

void Errors::add(const Norvander::Dns::IpAddress &ip, const Error *rule)
{
    _ips.emplace(ip, rule);
}

void Errors::add(const Norvander::Dns::Hostname &domain, const Error *rule)
{
    _domains.emplace(domain, rule);
}

void Errors::add(int pool, const Norvander::Dns::Hostname &domain, const Error *rule)
{
    _poolDomains.emplace(PoolDomain(pool, domain), rule);
}

void Errors::add(const Norvander::Dns::IpAddress &ip, const Norvander::Dns::Hostname &domain, const Error *rule)
{
    _ipDomains.emplace(IpDomain(ip, domain), rule);
}

// Yields only the rules with neither source nor domain. No overload falls back to a wider scope,
// so a caller that wants several scopes has to ask for each.
void Errors::extract(Extractor *extractor) const
{
    for (const Error *rule : _server)
        extractor->process(rule->tag, *rule);
}

void Errors::extract(int pool, Extractor *extractor) const
{
    each(_pools, pool, extractor);
}

void Errors::extract(const Norvander::Dns::IpAddress &ip, Extractor *extractor) const
{
    each(_ips, ip, extractor);
}

void Errors::extract(const Norvander::Dns::Hostname &domain, Extractor *extractor) const
{
    each(_domains, domain, extractor);
}

void Errors::extract(int pool, const Norvander::Dns::Hostname &domain, Extractor *extractor) const
{
    // Matches the exact pair; rules for the pool alone or the domain alone are not included.
    each(_poolDomains, PoolDomain(pool, domain), extractor);
}

void Errors::extract(const Norvander::Dns::IpAddress &ip, const Norvander::Dns::Hostname &domain,
                     Extractor *extractor) const
{
    each(_ipDomains, IpDomain(ip, domain), extractor);
}

// Scans the three indexes whose keys hold a domain, so the cost grows with the number of such
// rules. Rules without a domain never count.
bool Errors::contains(const Norvander::Dns::Hostname &domain) const
{
    for (const auto &[name, rule] : _domains)
        if (same(name, domain)) return true;
    for (const auto &[key, rule] : _poolDomains)
        if (same(key.second, domain)) return true;
    for (const auto &[key, rule] : _ipDomains)
        if (same(key.second, domain)) return true;
    return false;
}

// Walks entries rather than distinct keys: three rules for one domain make three identical calls,
// so the receiver must tolerate repeats. Rules for the server, a pool or an IP without a domain
// trigger nothing here.
void Errors::activate(DeliveryState *state) const
{
    for (const auto &[name, rule] : _domains)
        state->domain(name);
    for (const auto &[key, rule] : _ipDomains)
        state->enforce(key.first, key.second);
    for (const auto &[key, rule] : _poolDomains)
        state->enforce(key.first, key.second);
}

} // namespace Local
