// The response patterns of a domain group and the MX patterns of the operator's groups, until they land: the
// doubles make none.
#include "status/patterns.h"
#include "status/domaingroups.h"

namespace Status
{

Patterns::Patterns(Root *, DomainGroup *group) : _group(group) {}
Patterns::~Patterns() = default;
MxPattern::~MxPattern() = default;

} // namespace Status
