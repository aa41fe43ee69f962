// The response rules that matched a reply, until the response rules land: their actions do nothing here.
#include "responses/matches.h"

namespace Responses
{

void Matches::apply(Database::Saver *, const Result::Base &, Email::NextAttempt &, Norvander::JSON::Value &) const {}

void Matches::apply(Database::Saver *, const Result::Base &, Email::NextAttempt &, Norvander::JSON::Value &,
                    Norvander::JSON::Value &) const
{
}

} // namespace Responses
