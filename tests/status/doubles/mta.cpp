// The per-second reports of a sending MTA, until they land: silent.
#include "status/base/tag.h"
#include "status/mta.h"

namespace Status
{

void Mta::onOutdated(Watcher *, long, bool) {}
void Mta::onOutdated(Watcher *, const Tag &, long, bool) {}

} // namespace Status
