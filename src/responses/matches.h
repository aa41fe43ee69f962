#pragma once
/*
 * `Responses::Matches`: what the delivery state and the SMTP client carry from an
 * answer to the moment its failure is recorded (the rules themselves: settings.h).
 */
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace Norvander::JSON
{
class Value;
}

namespace Database
{
class Saver;
}

namespace Email
{
class NextAttempt;
}

namespace Result
{
class Base;
}

namespace Responses
{

class Pattern;

/**
 * The patterns that matched one answer, in matching order. Made empty and filled
 * by whoever matches (on the connection's worker), then shared read-only: it keeps
 * its patterns alive after newer settings replaced them, and several threads may
 * apply it at once.
 */
class Matches
{
public:
    Matches() = default;
    virtual ~Matches() = default;

    void add(std::shared_ptr<const Pattern> pattern) { _patterns.push_back(std::move(pattern)); }
    const std::vector<std::shared_ptr<const Pattern>> &patterns() const { return _patterns; }
    bool empty() const { return _patterns.empty(); }
    size_t size() const { return _patterns.size(); }

    /// Every action of every pattern, in order, on a message that inherits a kept failure.
    virtual void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
                       Norvander::JSON::Value &message) const;
    /// The same, on the message that got the answer; the actions may also edit the failure's JSON.
    virtual void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
                       Norvander::JSON::Value &message, Norvander::JSON::Value &result) const;

private:
    std::vector<std::shared_ptr<const Pattern>> _patterns;
};

} // namespace Responses
