// The "capacity" event of the domain groups, until it lands: its name alone.
#include "status/events.h"

namespace Events
{

Capacity::Capacity(const Status::DomainGroup *, const ::Capacity::Settings &, const ::Capacity::Setting &)
    : Message("capacity")
{
}

} // namespace Events
