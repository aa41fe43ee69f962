#include "status/pools/poolevents.h"

#include "status/pools/pool.h"

namespace Events
{

Pool::Pool(const Status::Pool *pool) : Message("pool")
{
    identify(_json, pool);
    _json.set("name", Norvander::JSON::Value(pool->name()));
}

Pool::~Pool() = default;

} // namespace Events
