// The warm-up schedule of an MTA's pair with a domain group, until it lands: never in force, nothing to save.
#include "status/schedule.h"

namespace Status
{

Schedule::Schedule(const Capacity::Settings &, MtaDomainGroup *owner) : _owner(owner) {}

void Schedule::refresh(const Capacity::Settings &) {}

void Schedule::save(Database::Saver *) {}

} // namespace Status
