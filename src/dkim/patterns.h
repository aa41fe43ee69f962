#pragma once
#include <boost/regex.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Norvander::Sql
{
class Connection;
class Row;
} // namespace Norvander::Sql

namespace DKIM
{

class Key;
class Keys;

/// One way in which a key is chosen for a From domain; points to a key of the same settings.
class Pattern
{
public:
    enum Kind
    {
        exact = 1,
        regex = 2,
        fnmatch = 3,
        substr = 4,
        global = 5
    };

    /// A key's own domain.
    explicit Pattern(const Key &key);
    /// A dkim_patterns row; throws when its key is missing or its expression does not compile.
    Pattern(const Keys &keys, const Norvander::Sql::Row &row);
    virtual ~Pattern() = default;

    /// Whether the domain (UTF-8 form) matches; an expression that gives up matches nothing.
    bool match(const char *domain) const;

    const Key *key;
    Kind kind;
    std::string text;

private:
    std::shared_ptr<const boost::regex> _regex;
};

/// The keys' own domains by ascending id, then the dkim_patterns rows as the database returns them.
class Patterns
{
public:
    /// Rows that make no pattern are left out silently: their keys may just have failed their checks.
    Patterns(const Keys &keys, Norvander::Sql::Connection *connection);
    virtual ~Patterns() = default;

    const std::vector<Pattern> &all() const { return _patterns; }

private:
    std::vector<Pattern> _patterns;
};

} // namespace DKIM
