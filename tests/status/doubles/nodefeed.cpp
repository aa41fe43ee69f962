// The monitor feed of the sending MTAs and the pools, until they land:
// per-second reports and new connections' catch-ups silent.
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

void Pool::onOutdated(Watcher *, long, bool) {}
void Pool::onOutdated(Watcher *, const Tag &, long, bool) {}

} // namespace Status
