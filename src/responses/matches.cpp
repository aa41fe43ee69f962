/*
 * Runs the actions of the matched patterns, pattern by pattern in the order they were added. Every
 * action gets the same message and next attempt by reference, so a later one works on what earlier
 * ones left.
 */
#include "responses/matches.h"

#include "responses/action.h"
#include "responses/pattern.h"

namespace Responses
{

void Matches::apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
                    Norvander::JSON::Value &message) const
{
    for (const auto &pattern : _patterns)
        for (const auto &action : pattern->actions())
            action->apply(saver, failure, next, message);
}

void Matches::apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
                    Norvander::JSON::Value &message, Norvander::JSON::Value &result) const
{
    // With no patterns the loop does nothing and the failure's JSON stays untouched.
    for (const auto &pattern : _patterns)
        for (const auto &action : pattern->actions())
            action->apply(saver, failure, next, message, result);
}

} // namespace Responses
