// The warm-up schedule of an MTA's pair with a domain group, until it lands: never in force.
#include "status/schedule.h"

namespace Status
{

Schedule::Schedule(const Capacity::Settings &, MtaDomainGroup *owner) : _owner(owner) {}

void Schedule::refresh(const Capacity::Settings &) {}

} // namespace Status
