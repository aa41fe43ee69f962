// The monitor feed of the sending MTAs and the pools, until they land:
// the pools' catch-ups recorded, per-second reports and new connections' catch-ups silent.
#include "status/base/tag.h"
#include "status/doubles/journal.h"
#include "status/mta.h"
#include "status/pool.h"
#include "status/pools.h"

#include "dns/resolver/ip.h"

#include <string>

namespace Status
{

void Mta::onConnected(Watcher *) {}
void Mta::onConnected(Watcher *, const Tag &) {}
void Mta::onOutdated(Watcher *, long, bool) {}
void Mta::onOutdated(Watcher *, const Tag &, long, bool) {}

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
