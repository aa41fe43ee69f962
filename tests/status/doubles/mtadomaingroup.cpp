// What an MTA's pair with a domain group does in later steps, until they land: no counters.
#include "status/mtadomaingroup.h"
#include "status/domaingroup.h"
#include "status/root.h"
#include "status/doubles/journal.h"

namespace Status
{

void MtaDomainGroup::onOutdated(Watcher *, long, bool) {}
void MtaDomainGroup::onOutdated(Watcher *, const Tag &, long, bool) {}

} // namespace Status
