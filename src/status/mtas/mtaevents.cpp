// The introduction of a sending MTA, apart from the events of its pairs so that a binary that only introduces MTAs
// and pools does not pull in the pairs and their connections.
#include "status/mtas/mtaevents.h"

#include "status/mtas/mta.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/owner.h"

namespace Events
{

using Norvander::JSON::Value;

Mta::Mta(const Status::Mta *mta) : Message("mta")
{
    auto facts = mta->info();
    identify(_json, mta);
    _json.set("name", Value(facts->hostname().utf8()));
    _json.set("pool_id", Value(mta->mtapool() != nullptr ? mta->mtapool()->id() : uint64_t(0)));
    _json.set("state", Value(outcome(facts->state())));
}

Mta::~Mta() = default;

} // namespace Events
