#pragma once
#include "dns/hostname.h"

namespace Norvander::Dns
{

/// The organisational (registrable) domain of a name, as a host name (see publicsuffixes.h).
class Organization : public Hostname
{
public:
    /**
     * Throws std::runtime_error "null domain" for no name and "No organization
     * found" for a name that is itself a public suffix or lies under no rule;
     * the failures of the host-name conversion pass on. The domain keeps the
     * letter case of the given name.
     */
    explicit Organization(const char *name);

    Organization(const Organization &) = default;
    Organization(Organization &&) noexcept = default;
    Organization &operator=(const Organization &) = default;
    Organization &operator=(Organization &&) noexcept = default;
};

} // namespace Norvander::Dns
