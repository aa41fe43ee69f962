#pragma once
#include <boost/regex_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Norvander::Sql
{
class Row;
}
namespace Database
{
class Rabbit;
}

namespace Local
{

/// A rule that makes matching incoming recipients local (a row of `locals`).
class Address
{
public:
    enum Type : uint8_t
    {
        exact = 0,
        fnmatch = 1,
        substr = 2,
        regex = 3,
    };

    /**
     * Reads the rule and, when its row asks for a queue, hands the declaration
     * of that queue (and its binding to the configured exchange) to the load's
     * broker connection without waiting for an answer. Throws the regex
     * library's error for an invalid expression.
     */
    Address(const Norvander::Sql::Row &row, Database::Rabbit &rabbit);
    Address(const Address &) = default;
    Address(Address &&) noexcept = default;
    Address &operator=(const Address &) = default;
    Address &operator=(Address &&) noexcept = default;
    virtual ~Address() = default;

    int32_t id() const { return _id; }
    Type type() const { return _type; }
    const std::string &incoming() const { return _incoming; }
    /// The routing key, and the name of the queue, of mail for matching recipients.
    const std::string &routingkey() const { return _routingkey; }

    /// The whole address in its UTF-8 form (local part, "@", domain).
    bool matches(const char *text) const;

private:
    int32_t _id;
    Type _type;
    // compiled once per load, shared by every copy of the rule
    std::shared_ptr<const boost::regex> _regex;
    std::string _incoming;
    std::string _routingkey;
};

} // namespace Local
