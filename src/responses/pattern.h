#pragma once
#include "dns/hostname.h"
#include "local/source.h"

#include <boost/regex.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvander::Dns
{
class IpAddress;
}

namespace Norvander::Sql
{
class Connection;
class Row;
} // namespace Norvander::Sql

namespace Responses
{

class Action;
class Settings;

/**
 * One response rule: a test of the answer text, limited to a recipient domain and to a sending IP or the IPs of
 * a pool, with the actions it runs when it matched. Built on the loader thread, then read-only: any thread may
 * match, also while others do.
 */
class Pattern
{
public:
    enum Type
    {
        none = 0,
        exact = 1,
        regex = 2,
        fnmatch = 3,
        substr = 4,
    };

    /// A `response_patterns` row with its links, whose actions the settings hold already; throws on a bad row,
    /// a failing links query included.
    Pattern(const Settings &settings, Norvander::Sql::Connection *connection, const Norvander::Sql::Row &row);
    virtual ~Pattern() = default;

    /// The text alone, without scope: the console's test.
    bool match(const char *text) const;
    /**
     * An answer received on the sending IP `local`, an MTA of the pool `pool` (-1: of none). A pattern bound to
     * an address takes only that address (same version and bytes); one bound to a pool only that pool's MTAs.
     */
    bool match(const Norvander::Dns::IpAddress &local, const char *text, int pool) const;

    /// Priority ascending, then id ascending.
    bool operator<(const Pattern &other) const;

    uint32_t id() const { return _id; }
    /// Empty: every domain.
    const Norvander::Dns::Hostname &domain() const { return _domain; }
    const Local::Source &source() const { return _source; }
    const std::string &name() const { return _name; }
    Type type() const { return _type; }
    const std::string &pattern() const { return _pattern; }
    int32_t priority() const { return _priority; }
    /// Matching stops after this pattern when it matched.
    bool final() const { return _final; }
    /// In link order.
    const std::vector<std::shared_ptr<Action>> &actions() const { return _actions; }

private:
    uint32_t _id;
    Norvander::Dns::Hostname _domain;
    Local::Source _source;
    std::string _name;
    Type _type;
    std::string _pattern;
    int32_t _priority;
    bool _final;
    /// Only for type regex.
    boost::regex _regex;
    std::vector<std::shared_ptr<Action>> _actions;
};

/// The order of the settings' patterns.
bool less(const std::shared_ptr<Pattern> &a, const std::shared_ptr<Pattern> &b);

} // namespace Responses
