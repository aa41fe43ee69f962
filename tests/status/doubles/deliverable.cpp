// The queued reference to a message, until the destination domains land: it holds the message and counts
// nothing for its domain.
#include "status/deliverable.h"

namespace Email
{

Deliverable::Deliverable(const std::shared_ptr<Message> &message, Status::Domain *domain)
    : _message(message), _domain(domain)
{
}

Deliverable::Deliverable(const Deliverable &other) = default;
Deliverable::Deliverable(Deliverable &&other) noexcept = default;
Deliverable &Deliverable::operator=(const Deliverable &other) = default;
Deliverable &Deliverable::operator=(Deliverable &&other) noexcept = default;
Deliverable::~Deliverable() = default;

} // namespace Email
