// A destination domain, until the domains land: the doubles make none, so only what destroying the container needs.
#include "status/domain.h"

namespace Status
{

Domain::~Domain() = default;

void Domain::onResolved(Identifier::MX &&, Identifier::Ips &&) {}
void Domain::onError(std::vector<DomainJob::Error> &&) {}
void Domain::onError(const char *, Norvander::Dns::Error, const char *) {}
void Domain::onExpired() {}

} // namespace Status
