// What a domain group tells a newly connected monitor, until its watching side lands: nothing.
#include "status/domaingroup.h"

namespace Status
{

void DomainGroup::catchup(const Watcher *, bool) const {}
void DomainGroup::catchup(const Watcher *, const Tag &, bool) const {}

} // namespace Status
