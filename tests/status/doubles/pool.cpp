// The per-second reports of the pools, until they land: silent.
#include "status/pool.h"

namespace Status
{

void Pool::onOutdated(Watcher *, long, bool) {}
void Pool::onOutdated(Watcher *, const Tag &, long, bool) {}

} // namespace Status
