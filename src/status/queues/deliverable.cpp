#include "status/queues/deliverable.h"

#include "email/message.h"
#include "status/domains/domain.h"

namespace Email
{

namespace
{
// Only the count is touched, never the domain's dynamic type, so this code needs no type information of the domain
// (which would tie every user of a queued message to the whole delivery state).
__attribute__((no_sanitize("vptr"))) void attach(Status::Domain *domain)
{
    if (domain != nullptr) domain->attach();
}

__attribute__((no_sanitize("vptr"))) void detach(Status::Domain *domain)
{
    if (domain != nullptr) domain->detach();
}
} // namespace

Norvander::JSON::Value Deliverable::tags() const
{
    return _message->tags();
}

Deliverable::Deliverable(const std::shared_ptr<Message> &message, Status::Domain *domain)
    : _message(message), _domain(domain)
{
    attach(_domain);
}

Deliverable::Deliverable(const Deliverable &other) : _message(other._message), _domain(other._domain)
{
    attach(_domain);
}

// a move hands the count over with the domain: the source is left empty and counts nothing
Deliverable::Deliverable(Deliverable &&other) noexcept : _message(std::move(other._message)), _domain(other._domain)
{
    other._domain = nullptr;
}

Deliverable &Deliverable::operator=(const Deliverable &other)
{
    if (this == &other) return *this;
    attach(other._domain);
    detach(_domain);
    _message = other._message;
    _domain = other._domain;
    return *this;
}

Deliverable &Deliverable::operator=(Deliverable &&other) noexcept
{
    if (this == &other) return *this;
    detach(_domain);
    _message = std::move(other._message);
    _domain = other._domain;
    other._domain = nullptr;
    return *this;
}

Deliverable::~Deliverable()
{
    detach(_domain);
}

} // namespace Email
