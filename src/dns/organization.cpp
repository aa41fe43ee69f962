/*
 * Cuts a name down to its organisational domain before the Hostname base is built from it, and
 * throws when there is none.
 */
#include "dns/organization.h"

#include "dns/publicsuffixes.h"

#include <stdexcept>

namespace Norvander::Dns
{

namespace
{

const char *registrable(const char *name)
{
    if (name == nullptr) throw std::runtime_error("null domain");
    const char *domain = PublicSuffixes::instance().organization(name);
    if (domain == nullptr) throw std::runtime_error("No organization found");
    return domain;
}

} // namespace

Organization::Organization(const char *name) : Hostname(registrable(name), false) {}

} // namespace Norvander::Dns
