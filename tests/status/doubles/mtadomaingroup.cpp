// What an MTA's pair with a domain group does in later steps, until they land: no monitor connection or counters
// (the list's catch-up is recorded).
#include "status/mtadomaingroup.h"
#include "status/domaingroup.h"
#include "status/root.h"
#include "status/doubles/journal.h"

namespace Status
{

void MtaDomainGroup::onConnected(Watcher *) {}
void MtaDomainGroup::onConnected(Watcher *, const Tag &) {}
void MtaDomainGroup::onOutdated(Watcher *, long, bool) {}
void MtaDomainGroup::onOutdated(Watcher *, const Tag &, long, bool) {}

void MtaDomainGroups::catchup(Watcher *, bool parts) const
{
    Doubles::record(std::string("mtadomaingroups.catchup(") + (parts ? "parts" : "") + ")");
}

void MtaDomainGroups::catchup(Watcher *, const Tag &tag, bool parts) const
{
    Doubles::record("mtadomaingroups.catchup(" + std::string(tag.bytes()) + (parts ? ", parts" : "") + ")");
}

} // namespace Status
