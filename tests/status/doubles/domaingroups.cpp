// The domain groups, until they land: none are made; the root's calls recorded.
#include "status/domaingroups.h"
#include "status/base/tag.h"
#include "status/doubles/journal.h"

namespace Status
{

DomainGroups::DomainGroups(Root *root) : _root(root), _matchers(root) {}

DomainGroups::~DomainGroups() = default;

void DomainGroups::notify(const Events::Message &) const {}

void DomainGroups::notify(const Tag &, const Events::Message &) const {}

bool DomainGroups::monitored(bool) const
{
    return false;
}

void DomainGroups::refresh(const Responses::Settings &)
{
    Doubles::record("domaingroups.refresh(responses)");
}

void DomainGroups::release(bool all)
{
    Doubles::record(std::string("domaingroups.release(") + (all ? "true" : "false") + ")");
}

void DomainGroups::release(const Tag &tag)
{
    Doubles::record("domaingroups.release(" + std::string(tag.bytes()) + ")");
}

void DomainGroups::catchup(const Watcher *, bool aliases) const
{
    Doubles::record(std::string("domaingroups.catchup(") + (aliases ? "aliases" : "") + ")");
}

void DomainGroups::catchup(const Watcher *, const Tag &tag, bool aliases) const
{
    Doubles::record("domaingroups.catchup(" + std::string(tag.bytes()) + (aliases ? ", aliases" : "") + ")");
}

} // namespace Status
