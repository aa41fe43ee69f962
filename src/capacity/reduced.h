#pragma once
/*
 * Flood responses: remote replies that mean "slow down". The SMTP client asks
 * `ReducedSettings::match` for every reply that is not the expected success, on its
 * worker thread; the main loop then lowers the sending pair's limits to the matched
 * response's setting for a while.
 */
#include "capacity/setting.h"
#include "foundation/json/value.h"

#include <boost/regex.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Capacity
{

/// One row of `flood_responses`.
class Reduced : public Setting
{
public:
    enum Type : int
    {
        regex_type = 1,
        fnmatch_type = 2,
        substr_type = 3,
    };

    /// Throws "invalid pattern type" for a type other than "regex", "fnmatch" or
    /// "substr", and the expression's error when a "regex" pattern does not compile.
    explicit Reduced(const Norvander::Sql::Row &row) : Reduced(row, Columns(row)) {}
    Reduced(const Norvander::Sql::Row &row, const Columns &columns);
    ~Reduced() override = default;

    /// Whether a remote reply is what this response is for.
    bool matches(const char *text) const;

    uint32_t id;
    int type;
    std::string pattern;
    /// Only for the "regex" type: Perl syntax, without regard to case, matching the whole text.
    std::optional<boost::regex> regex;
    /// Seconds the sending pair stops after a hit.
    int64_t pause;
    /// Seconds the reduced limits stay in force after the pause.
    int64_t duration;
    std::string name;
};

/// The flood responses in load order.
class ReducedSettings
{
public:
    ReducedSettings() = default;
    ReducedSettings(ReducedSettings &&) = default;
    virtual ~ReducedSettings() = default;

    /// The first response whose pattern matches, null when none does. Any thread.
    const Reduced *match(const char *text) const;
    /// The response with this id, null when none has it.
    const Reduced *find(uint32_t id) const;

    std::vector<std::unique_ptr<Reduced>> responses;
};

/// One flood-response hit inside an SMTP connection.
class Match
{
public:
    Match() = default;
    /// From the reply that matched: its code from the first three characters, its text after the fourth.
    Match(uint32_t id, const char *reply);
    virtual ~Match() = default;

    uint32_t id = 0;
    int code = 0;
    Norvander::JSON::Value text;
};

} // namespace Capacity
