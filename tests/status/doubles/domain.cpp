// A destination domain, until the domains land: a bare one that resolves nothing, for the count of deliverables,
// and what destroying the container needs.
#include "status/domain.h"

namespace Status
{

Domain::Domain(Root *root, Norvander::Dns::Hostname name, bool smarthost)
    : _root(root), _name(std::move(name)), _smarthost(smarthost)
{
}

Domain::~Domain() = default;

void Domain::onResolved(Identifier::MX &&, Identifier::Ips &&) {}
void Domain::onError(std::vector<DomainJob::Error> &&) {}
void Domain::onError(const char *, Norvander::Dns::Error, const char *) {}
void Domain::onExpired() {}

} // namespace Status
