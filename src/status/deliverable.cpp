/*
 * Keeps a domain's count of the deliverables that name it exact, by attaching on construction and
 * copy, detaching on destruction and overwrite, and handing the count over on a move; a
 * deliverable without a domain counts nowhere.
 */
#include "status/deliverable.h"
#include "status/domain.h"

namespace Email
{

Deliverable::Deliverable(const std::shared_ptr<Message> &message, Status::Domain *domain)
    : _message(message), _domain(domain)
{
    if (_domain != nullptr) _domain->attach();
}

Deliverable::Deliverable(const Deliverable &other) : _message(other._message), _domain(other._domain)
{
    if (_domain != nullptr) _domain->attach();
}

// a move hands the count over with the domain: the source is left empty and counts nothing
Deliverable::Deliverable(Deliverable &&other) noexcept
    : _message(std::move(other._message)), _domain(other._domain)
{
    other._domain = nullptr;
}

Deliverable &Deliverable::operator=(const Deliverable &other)
{
    if (this == &other) return *this;
    // Attaching comes before detaching, so when both sides share a domain its count goes from 2 to
    // 3 and back to 2, without a dip to 1 in between.
    if (other._domain != nullptr) other._domain->attach();
    if (_domain != nullptr) _domain->detach();
    _message = other._message;
    _domain = other._domain;
    return *this;
}

Deliverable &Deliverable::operator=(Deliverable &&other) noexcept
{
    // A self-move would otherwise detach and then clear its own domain.
    if (this == &other) return *this;
    if (_domain != nullptr) _domain->detach();
    _message = std::move(other._message);
    _domain = other._domain;
    other._domain = nullptr;
    return *this;
}

Deliverable::~Deliverable()
{
    if (_domain != nullptr) _domain->detach();
}

} // namespace Email
