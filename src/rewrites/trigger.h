#pragma once
#include "database/hash.h"
#include "dns/hostname.h"
#include "local/source.h"
#include "rewrites/action.h"
#include "rewrites/condition.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Local
{
class Pools;
}

namespace Rewrites
{

/**
 * One enabled rewrite rule: filters (a tag, a pool or a sending IP, a recipient domain, a time window), conditions
 * that must all hold, and the actions applied in order. Built by the settings loader and immutable from then on;
 * read by several threads at once.
 */
class Trigger
{
public:
    /**
     * Loads the conditions and actions of trigger `id`. Throws for an `ip` that is no numeric address, a domain the
     * host-name rules refuse, a condition row that cannot be built (logged) and a failing query. An action row that
     * cannot be built is logged and left out.
     */
    Trigger(Norvander::Sql::Connection *connection, const Local::Pools &pools, int id, const std::string &tag, int pool,
            const std::string &ip, const std::string &domain, long begin, long until, bool final);
    virtual ~Trigger() = default;

    /// Every filter but the domain, then the conditions.
    bool matches(const std::shared_ptr<Email::Message> &message) const;
    /// The domain too: the smarthost's host (else the recipient's domain), or a name of the domain group.
    bool matches(const std::set<Norvander::Dns::Hostname> &domains,
                 const std::shared_ptr<Email::Message> &message) const;
    /// The actions whose own window holds at the consumption time; the OR of their results.
    bool apply(const std::shared_ptr<Email::Message> &message) const;

    /// Neither a domain nor a condition that needs the loaded body: it can run as soon as a message is consumed.
    bool simple() const { return _simple; }
    bool final() const { return _final; }
    const Norvander::Dns::Hostname &domain() const { return _domain; }
    const Conditions &conditions() const { return _conditions; }
    const std::vector<std::shared_ptr<const Action>> &actions() const { return _actions; }
    /// The action rows that were built; condition rows are not part of it.
    const Database::Hash &fingerprint() const { return _fingerprint; }

private:
    std::string _tag;
    Local::Source _source;
    std::string _pool;
    Norvander::Dns::Hostname _domain;
    Conditions _conditions;
    std::vector<std::shared_ptr<const Action>> _actions;
    int64_t _begin;
    int64_t _until;
    bool _final;
    bool _simple;
    Database::Hash _fingerprint;
};

} // namespace Rewrites
