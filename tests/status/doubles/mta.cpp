// The monitor feed of a sending MTA, until it lands: a new monitor's catch-up and the per-second reports silent.
#include "status/base/tag.h"
#include "status/mta.h"

namespace Status
{

void Mta::onConnected(Watcher *) {}
void Mta::onConnected(Watcher *, const Tag &) {}
void Mta::onOutdated(Watcher *, long, bool) {}
void Mta::onOutdated(Watcher *, const Tag &, long, bool) {}

} // namespace Status
