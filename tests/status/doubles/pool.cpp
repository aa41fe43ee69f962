// The monitor feed of the pools, until it lands: the pools' catch-ups recorded, per-second reports and new
// monitors' catch-ups silent.
#include "status/base/tag.h"
#include "status/doubles/journal.h"
#include "status/pool.h"
#include "status/pools.h"

#include <string>

namespace Status
{

void Pool::onConnected(Watcher *) {}
void Pool::onConnected(Watcher *, const Tag &) {}
void Pool::onOutdated(Watcher *, long, bool) {}
void Pool::onOutdated(Watcher *, const Tag &, long, bool) {}

void Pools::catchup(Watcher *, bool parts)
{
    Doubles::record(std::string("pools.catchup(") + (parts ? "parts" : "") + ")");
}

void Pools::catchup(Watcher *, const Tag &tag, bool parts)
{
    Doubles::record("pools.catchup(" + std::string(tag.bytes()) + (parts ? ", parts" : "") + ")");
}

} // namespace Status
