#include "status/base/deliverable.h"

#include "email/message.h"

namespace Email
{

namespace
{
__attribute__((no_sanitize("vptr"))) void attach(Status::Destination *domain)
{
    if (domain != nullptr) domain->attach();
}

__attribute__((no_sanitize("vptr"))) void detach(Status::Destination *domain)
{
    if (domain != nullptr) domain->detach();
}
} // namespace

Norvander::JSON::Value Deliverable::tags() const
{
    return _message->tags();
}

Deliverable::Deliverable(const std::shared_ptr<Message> &message, Status::Destination *domain)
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
