// The domain-group registry's matchers, until the domain groups land: they exist but make no groups.
#include "status/domaingroups.h"

namespace Status
{

MxPatternGroup::~MxPatternGroup() = default;
IpRangeGroup::~IpRangeGroup() = default;

DomainGroupMatcher::DomainGroupMatcher(Root *root) : _root(root) {}
DomainGroupMatcher::~DomainGroupMatcher() = default;

DomainGroup *DomainGroupMatcher::create(const Norvander::Dns::Hostname &, const Identifier::ExpirableDomain &)
{
    return nullptr;
}

size_t DomainGroupMatcher::cleanup(unsigned long)
{
    return 0;
}

MxPatternMatcher::MxPatternMatcher(Root *root) : DomainGroupMatcher(root) {}
MxPatternMatcher::~MxPatternMatcher() = default;

bool MxPatternMatcher::belongs(DomainGroup *, const Domain *) const
{
    return false;
}

void MxPatternMatcher::catchup(const Watcher *, DomainGroup *) const {}

DomainGroup *MxPatternMatcher::create(const Norvander::Dns::Hostname &, const Identifier::ExpirableDomain &)
{
    return nullptr;
}

void MxPatternMatcher::remove(DomainGroup *) {}

DomainGroup *MxPatternMatcher::match(const Norvander::Dns::Hostname &, Identifier::ExpirableDomain &, bool)
{
    return nullptr;
}

IpRangeMatcher::IpRangeMatcher(Root *root) : DomainGroupMatcher(root) {}
IpRangeMatcher::~IpRangeMatcher() = default;

bool IpRangeMatcher::belongs(DomainGroup *, const Domain *) const
{
    return false;
}

DomainGroup *IpRangeMatcher::create(const Norvander::Dns::Hostname &, const Identifier::ExpirableDomain &)
{
    return nullptr;
}

void IpRangeMatcher::remove(DomainGroup *) {}

DomainGroup *IpRangeMatcher::match(const Norvander::Dns::Hostname &, Identifier::ExpirableDomain &, bool)
{
    return nullptr;
}

MxIpMatcher::MxIpMatcher(Root *root) : DomainGroupMatcher(root) {}
MxIpMatcher::~MxIpMatcher() = default;

bool MxIpMatcher::belongs(DomainGroup *, const Domain *) const
{
    return false;
}

DomainGroup *MxIpMatcher::create(const Norvander::Dns::Hostname &, const Identifier::ExpirableDomain &)
{
    return nullptr;
}

void MxIpMatcher::remove(DomainGroup *) {}

DomainGroup *MxIpMatcher::match(const Norvander::Dns::Hostname &, Identifier::ExpirableDomain &, bool)
{
    return nullptr;
}

DomainGroupMatchers::DomainGroupMatchers(Root *root)
    : patterns(root), ranges(root), identities(root), order{&patterns, &ranges, &identities}
{
}

DomainGroupMatchers::~DomainGroupMatchers() = default;

} // namespace Status
