// The MX patterns of the operator's groups, until they land: the doubles make none.
#include "status/domaingroups.h"

namespace Status
{

MxPattern::~MxPattern() = default;

} // namespace Status
