// The "capacity" event of the pairs with domain groups, until it lands: its name alone.
#include "status/events.h"

namespace Events
{

Capacity::Capacity(const Status::MtaDomainGroup *, const ::Capacity::Settings &, const ::Capacity::Setting &,
                   const Status::Reduced &)
    : Message("capacity")
{
}

Capacity::Capacity(const Status::PoolDomainGroup *, const ::Capacity::Settings &, const ::Capacity::Setting &)
    : Message("capacity")
{
}

} // namespace Events
