// What a pool's pair with a remote IP does in later steps, until they land: no counters.
#include "status/poolip.h"

namespace Status
{

void PoolIp::onOutdated(Watcher *, long, bool) {}
void PoolIp::onOutdated(Watcher *, const Tag &, long, bool) {}

} // namespace Status
