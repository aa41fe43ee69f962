// The "capacity" event of the domain groups and their pairs, until it lands: its name alone.
#include "status/events.h"

namespace Events
{

Capacity::Capacity(const Status::DomainGroup *, const ::Capacity::Settings &, const ::Capacity::Setting &)
    : Message("capacity")
{
}

Capacity::Capacity(const Status::MtaDomainGroup *, const ::Capacity::Settings &, const ::Capacity::Setting &,
                   const Status::Reduced &)
    : Message("capacity")
{
}

Capacity::Capacity(const Status::PoolDomainGroup *, const ::Capacity::Settings &, const ::Capacity::Setting &)
    : Message("capacity")
{
}

Capacity::~Capacity() = default;

} // namespace Events
